#pragma once
// The slots behind the factories of StockMarket.h.  A factory is one line, e.g.
//   extern "C" IStockKLine* GetStockKLine() {
//     return stock::PollingInstance<CStockKLine>(stock::ServiceSlot::StockKLine);
//   }
#include "base/ServiceRegistry.h"
#include "stockmarket/TimerSubject.h"

namespace stock {

// In the order in which DestroyStockMarket deletes the objects; the ranking
// families (one instance per type, in type order) come last.
enum class ServiceSlot {
  StockCommon,
  IndexMarket,
  PlateMarket,
  PlateStockMarket,
  StockMarket,
  OptionalStockMarket,
  SingleStockMarket,
  StockMLine,
  StockKLine,
  StockUnusualEvent,
  StockPurchase,
  MarginTrade,
  StockInOut,
  StrengthRating,
  StockDistribution,
  MoneyEffect,
  RankingStock,               // GetStockRanking(type, false, false)
  RankingStockFiveMinute,     // (type, true, false)
  RankingPlate,               // GetPlateRanking(type, false)
  RankingStockPool,           // (type, false, true)
  RankingStockPoolFiveMinute, // (type, true, true)
  RankingPlatePool,           // GetPlateRanking(type, true)
  Count
};

ServiceSlot StockRankingSlot(bool five_minute_change, bool pool);
ServiceSlot PlateRankingSlot(bool pool);

typedef base::ServiceRegistry<ServiceSlot> Registry;
// Every polling subject stops and ends its replies before any object is
// deleted: a late reply would otherwise reach the reference data after its
// deletion.
Registry& Services();

// Stops a polling subject's worker and ends its replies; it stays usable
// for its destructor.
template <class Impl>
void QuiesceAs(void* object) {
  Impl* subject = static_cast<Impl*>(object);
  subject->StopWorker();
  subject->EndReplies();
}

template <class Impl>
Impl* ServiceInstance(ServiceSlot slot) {
  return Services().Acquire<Impl>(slot);
}

// A polling subject: its worker starts once it is complete (StartPolling).
template <class Impl>
Impl* PollingInstance(ServiceSlot slot) {
  return Services().Acquire<Impl>(slot, 0, [] { return StartPolling<Impl>(); }, &QuiesceAs<Impl>);
}

// The polling ranking instance of `type` in a ranking slot, made with `args`, e.g.
//   RankingInstance<CStockRanking>(StockRankingSlot(five, pool), type, type, five)
template <class Impl, class... Args>
Impl* RankingInstance(ServiceSlot slot, int type, Args... args) {
  return Services().Acquire<Impl>(
      slot, type, [&] { return StartPolling<Impl>(args...); }, &QuiesceAs<Impl>);
}

}  // namespace stock
