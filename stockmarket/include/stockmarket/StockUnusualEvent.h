#pragma once
// The market monitor's unusual moves of a trading day.  Observers are keyed
// by a date (0 or today's date: today); only today is polled, every 30 s
// while the market trades.  Nothing is cached: every resume asks anew.  A
// past day's events come through FetchUnusualEvent with a function object.
#include <boost/function.hpp>
#include <list>
#include <string>

#include "stockmarket/TimerSubject.h"

struct StockUnusualEventItem {
  std::wstring symbol;  // always "SH000001"
  std::wstring time;
  std::wstring content;
};

typedef std::list<StockUnusualEventItem> StockUnusualEventItems;
typedef boost::function<void(const StockUnusualEventItems&)> UnusualEventsDone;

class IStockUnusualEvent : public ITimerSubject<IUpdate1<StockUnusualEventItems>, unsigned long, StockUnusualEventItems> {
 public:
  // One request for the events of `date` (0: today); `done` gets them on a
  // transport thread, an empty list when the request failed.
  virtual void FetchUnusualEvent(unsigned long date, const UnusualEventsDone& done) = 0;
};
