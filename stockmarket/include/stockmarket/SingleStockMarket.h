#pragma once
// The full quote of single symbols, with the five-level book for stocks.  Key:
// the symbol.  Changing an observer's symbol first delivers an empty record
// of the new symbol, so the view clears at once.
#include <string>

#include "stockmarket/StockMarketItem.h"
#include "stockmarket/TimerSubject.h"

typedef IUpdate1<StockMarketItem> IStockMarketItemObserver;

class ISingleStockMarket : public ITimerSubject<IStockMarketItemObserver, std::wstring, StockMarketItem> {};
