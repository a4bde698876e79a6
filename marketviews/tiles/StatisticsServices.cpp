/*
 * Picks the frame's four statistics sources for the tiles and adds a function that looks up the
 * latest traded date at each call.
 */
#include "marketviews/tiles/StatisticsServices.h"

#include "common/MarketStatus.h"

namespace stock {

StatisticsServices StatisticsServicesOf(const shell::Services& frame) {
  StatisticsServices s;
  s.strength = frame.strength;
  s.distribution = frame.distribution;
  s.marginTrade = frame.marginTrade;
  s.purchase = frame.purchase;
  s.latestTradingDay = [] { return stock::GetLatestTradedDate(); };
  return s;
}

}  // namespace stock
