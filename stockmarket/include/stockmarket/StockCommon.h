#pragma once
// The reference data of the market: stock, plate and index lists, the K-line
// package meta data and the trading calendar.
// Reached through GetStockCommon() (stockmarket/StockMarket.h).
//
// The lists are handed out as copies: a refresh may replace them at any time
// on another thread.
#include <boost/function.hpp>
#include <vector>

#include "stockmarket/MarketTypes.h"

class IStockCommon {
 public:
  virtual ~IStockCommon() = default;
  // Loads the lists; `done` hears whether every loader succeeded in time.
  virtual void Init(boost::function<void(bool)> done) = 0;
  // 1 all A shares, 2 Shanghai A, 3 Shenzhen A, 4 GEM, 5 SME; others all A.
  virtual std::vector<BaseInfoItem> GetStocks(stock::StockType type) = 0;
  // 2 concept plates, others industry plates.
  virtual std::vector<BaseInfoItem> GetPlates(stock::PlateType type) = 0;
  // 2 Shenzhen indexes, others Shanghai indexes.
  virtual std::vector<BaseInfoItem> GetIndexes(stock::IndexType type) = 0;
  virtual KLinePackageInfo GetKLinePackageInfo(const wchar_t* symbol, int period, int rights) = 0;
};
