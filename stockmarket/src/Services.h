#pragma once
// The slots behind the factories of StockMarket.h.  A factory is one line, e.g.
//   extern "C" IStockKLine* GetStockKLine() {
//     return stock::PollingInstance<CStockKLine>(stock::ServiceSlot::StockKLine);
//   }
#include <functional>

#include "stockmarket/TimerSubject.h"

namespace stock {

// In the order in which DestroyStockMarket deletes the objects.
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
  Count
};

// The ranking instances, one map per flag combination, in teardown order.
enum class RankingMap {
  Stock,                  // GetStockRanking(type, false, false)
  StockFiveMinute,        // (type, true, false)
  Plate,                  // GetPlateRanking(type, false)
  StockPool,              // (type, false, true)
  StockPoolFiveMinute,    // (type, true, true)
  PlatePool,              // GetPlateRanking(type, true)
  Count
};

RankingMap StockRankingMap(bool five_minute_change, bool pool);
RankingMap PlateRankingMap(bool pool);

typedef void (*Destroy)(void* object);

// The slot's object, made with `create` when the slot is empty.  Creation is
// serialised per slot; `destroy` is kept for the teardown, and `quiesce`
// (polling subjects) runs on every object before the first one is deleted.
void* AcquireService(ServiceSlot slot, const std::function<void*()>& create, Destroy destroy,
                     Destroy quiesce = nullptr);
// The same for the instance of `type` in a ranking map.
void* AcquireRanking(RankingMap map, int type, const std::function<void*()>& create, Destroy destroy,
                     Destroy quiesce = nullptr);
// Deletes every object in teardown order; the slots are emptied first, so a
// destructor waiting for its own thread never blocks a factory call there.
void DestroyServices();

template <class Impl>
void DeleteAs(void* object) {
  delete static_cast<Impl*>(object);
}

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
  return static_cast<Impl*>(AcquireService(slot, [] { return static_cast<void*>(new Impl); }, &DeleteAs<Impl>));
}

// A polling subject: its worker starts once it is complete (StartPolling).
template <class Impl>
Impl* PollingInstance(ServiceSlot slot) {
  return static_cast<Impl*>(
      AcquireService(slot, [] { return static_cast<void*>(StartPolling<Impl>()); }, &DeleteAs<Impl>, &QuiesceAs<Impl>));
}

// The polling ranking instance of `type` in `map`, made with `args`, e.g.
//   RankingInstance<CStockRanking>(StockRankingMap(five, pool), type, type, five)
template <class Impl, class... Args>
Impl* RankingInstance(RankingMap map, int type, Args... args) {
  return static_cast<Impl*>(AcquireRanking(
      map, type, [args...] { return static_cast<void*>(StartPolling<Impl>(args...)); }, &DeleteAs<Impl>,
      &QuiesceAs<Impl>));
}

}  // namespace stock
