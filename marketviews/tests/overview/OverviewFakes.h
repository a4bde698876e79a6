#pragma once
// Fakes of the market data subjects the overview tiles watch: they count
// fetches and hand records to their observers on the caller's thread, as the
// service's worker would.
#include <QCoreApplication>

#include <atomic>

#include "stockmarket/IndexMarket.h"
#include "stockmarket/MarketBreadth.h"

namespace overviewtest {

// Runs what is already queued for the GUI thread.
inline void RunOverviewPosts() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

class FakeIndexMarket : public IIndexMarket {
 public:
  void Fetch() override { ++fetches; }
  std::atomic<int> fetches{0};
};

class FakeMoneyEffect : public IMoneyEffect {
 public:
  void Fetch() override { ++fetches; }
  // The record of one observer's key, as the service delivers it.
  void Deliver(const MoneyEffectItems& items) { Notify(items); }
  unsigned long KeyOf(IUpdate1<MoneyEffectItems>* observer) {
    unsigned long key = ~0ul;
    GetKey(observer, &key);
    return key;
  }
  std::atomic<int> fetches{0};
};

inline IndexMarketSummary Summary(const wchar_t* code, double last, double change, double diff, int null_mask = 0) {
  IndexMarketSummary s;
  s.code = code;
  s.last = last;
  s.change = change;
  s.diff = diff;
  s.null_mask = null_mask;
  return s;
}

}  // namespace overviewtest
