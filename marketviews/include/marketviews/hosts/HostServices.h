#pragma once
// The services the chart hosts and their announcement marks call, in one
// struct of functions: each is looked up when needed (null after teardown).
// ChartHostServicesOf() takes the frame's; tests hand in fakes.
#include <functional>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"

class IUserOptionalStock;
class IStockLandMine;
class ICurrentStock;

namespace stock {

struct CHARVELLA_EXPORT ChartHostServices {
  std::function<IUserOptionalStock*()> watchList = [] { return static_cast<IUserOptionalStock*>(nullptr); };
  std::function<IStockLandMine*()> landMines = [] { return static_cast<IStockLandMine*>(nullptr); };
  std::function<ICurrentStock*()> currentStock = [] { return static_cast<ICurrentStock*>(nullptr); };
  // The latest trading day, yyyymmdd (China time).
  std::function<unsigned long()> latestTradingDate = [] { return 0ul; };
  // For the announcement window the marks open.
  InfoServices info;
};

CHARVELLA_EXPORT ChartHostServices ChartHostServicesOf(const shell::Services& frame);

}  // namespace stock
