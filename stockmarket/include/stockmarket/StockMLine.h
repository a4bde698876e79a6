#pragma once
// The minute-line subject: today's minutes and those of past trading days,
// with per-minute volumes and the running average price.  Reached through
// GetStockMLine() (stockmarket/StockMarket.h).
#include <string>

#include <boost/function.hpp>

#include "stockmarket/MLineTypes.h"
#include "stockmarket/TimerSubject.h"

class IStockMLine : public ITimerSubject<IUpdate1<StockMLineData>, std::wstring, StockMLineData> {
 public:
  // Date 0: today and the `days` - 1 trading days before it.  Another date:
  // the `days` trading days before it.  The result reaches the observers.
  virtual int FetchMLine(const wchar_t* symbol, int days, int date) = 0;
  // One past day, handed to `done` only (not on failure).
  virtual void FetchMLineOfDay(const wchar_t* symbol, int date, const boost::function<void(const MLineDay&)>& done) = 0;
};
