#pragma once
// The K-line subject: the bars of one symbol, period and adjustment, joined
// from downloaded history packages, the query service's latest days and
// today's bar.  Every delivery goes to every observer; an observer keeps the
// ones for its own symbol, period and adjustment.  Reached through
// GetStockKLine() (stockmarket/StockMarket.h).
#include <string>

#include "stockmarket/KLineTypes.h"
#include "stockmarket/TimerSubject.h"

class IStockKLine : public ITimerSubject<IUpdate1<StockKLineData>, std::wstring, StockKLineData> {
 public:
  // Delivers the newest `count` bars (at least 1) of the symbol, today's bar
  // included: first an empty record, then the bars from the reply's thread.
  virtual void FetchKLine(const wchar_t* symbol, int period, int rights, int count) = 0;
};
