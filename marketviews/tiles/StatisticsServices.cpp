#include "marketviews/tiles/StatisticsServices.h"

#include "common/MarketStatus.h"
#include "stockmarket/StockMarket.h"

namespace stock {

StatisticsServices FactoryStatisticsServices() {
  StatisticsServices s;
  s.strength = [] { return GetStrengthRating(); };
  s.distribution = [] { return GetStockDistribution(); };
  s.marginTrade = [] { return GetMarginTrade(); };
  s.purchase = [] { return GetStockPurchase(); };
  s.latestTradingDay = [] { return stock::GetLatestTradedDate(); };
  return s;
}

}  // namespace stock
