#pragma once
// Summaries of the three main indexes (sh000001, sz399001, sz399006) for the
// index tiles and the status bar.  An observer attached after a reply gets
// the stored summaries at once; every reply goes to every observer.
#include <string>
#include <vector>

#include "stockmarket/TimerSubject.h"

struct IndexMarketSummary {
  std::wstring code;
  std::wstring name;
  double last = 0;
  double change = 0;  // percent against the previous close
  double diff = 0;    // points against the previous close
  // Bit 0: "last" was null, bit 1: "change", bit 2: "diff".
  int null_mask = 0;
};

typedef std::vector<IndexMarketSummary> IndexMarketSummaries;
typedef IUpdate1<IndexMarketSummaries> IIndexMarketObserver;

class IIndexMarket : public ITimerSubject<IIndexMarketObserver, std::wstring, IndexMarketSummaries> {};
