#pragma once
// The market data services the panorama's statistics, margin and new-share
// tiles call, in one struct.  Members are functions: a service is made on
// first use and is gone (null) after its teardown, so each is looked up when
// it is needed.  StatisticsServicesOf() takes them from the frame's services;
// tests hand in fakes.
#include <functional>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"

class IStrengthRating;
class IStockDistribution;
class IMarginTrade;
class IStockPurchase;

namespace stock {

struct CHARVELLA_EXPORT StatisticsServices {
  std::function<IStrengthRating*()> strength = [] { return static_cast<IStrengthRating*>(nullptr); };
  std::function<IStockDistribution*()> distribution = [] { return static_cast<IStockDistribution*>(nullptr); };
  std::function<IMarginTrade*()> marginTrade = [] { return static_cast<IMarginTrade*>(nullptr); };
  std::function<IStockPurchase*()> purchase = [] { return static_cast<IStockPurchase*>(nullptr); };
  // Today when it is a trading day, else the trading day before, yyyymmdd
  // (China time, by the server clock).
  std::function<unsigned long()> latestTradingDay = [] { return 0ul; };
};

CHARVELLA_EXPORT StatisticsServices StatisticsServicesOf(const shell::Services& frame);

}  // namespace stock
