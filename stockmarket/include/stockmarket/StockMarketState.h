#pragma once
// The market phase as a text with its time, computed from the server clock
// and the trading calendar; no request.  Every observer holds the empty key,
// so a resume right after a computation is served from the cache.
#include <string>

#include "stockmarket/TimerSubject.h"

struct StockMarketState {
  std::wstring text;
  // Server seconds since 1970 of the instant that belongs to the phase.
  unsigned int time = 0;
  int valid = 0;  // 1 in every delivered record
};

typedef IUpdate1<StockMarketState> IStockMarketStateObserver;

class IStockMarketState : public ITimerSubject<IStockMarketStateObserver, std::wstring, StockMarketState> {};
