/*
 * Turns the ranking flags into registry slots and hands out the one registry, made on the first
 * call; C++ makes that first initialisation of a function-local static thread-safe.
 */
#include "Services.h"

namespace stock {

ServiceSlot StockRankingSlot(bool five_minute_change, bool pool) {
  if (pool) return five_minute_change ? ServiceSlot::RankingStockPoolFiveMinute : ServiceSlot::RankingStockPool;
  return five_minute_change ? ServiceSlot::RankingStockFiveMinute : ServiceSlot::RankingStock;
}

ServiceSlot PlateRankingSlot(bool pool) { return pool ? ServiceSlot::RankingPlatePool : ServiceSlot::RankingPlate; }

Registry& Services() {
  static Registry* const registry = new Registry(L"StockMarket");  // outlives late threads
  return *registry;
}

}  // namespace stock
