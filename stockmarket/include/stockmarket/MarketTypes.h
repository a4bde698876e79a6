#pragma once
// Market enumerations (sent as the server's words, see the request builders)
// and the reference-list records shared by the market subjects.
#include <string>

#include "common/MarketStatus.h"  // stock::IndexType, stock::PlateType, ...

namespace stock {

// Stock list kinds ("stock_type").  The tables hand their kind over as an
// int, and any other kind reads as all A shares: every int is a value of it.
enum StockType : int {
  kAllAShares = 1,       // "cn_a"
  kShanghaiAShares = 2,  // "sh_a"
  kShenzhenAShares = 3,  // "sz_a"
  kGrowthBoard = 4,      // "gem"
  kSmeBoard = 5,         // "sme"
};

}  // namespace stock

// "sort_type"
enum SortDirection { kSortAscending = 1, kSortDescending = 2 };

// K-line period and price adjustment; a K-line request code is
// period * 256 + adjustment.
enum KLinePeriod { kPeriodDay = 1, kPeriodWeek = 2, kPeriodMonth = 3 };
enum KLineRights { kRightsNone = 1, kRightsForward = 2, kRightsBackward = 3 };

// "sort_key" of stock lists.
enum StockSortKey {
  kStockSortCode = 1, kStockSortName, kStockSortLast, kStockSortChange, kStockSortDiff, kStockSortBid1,
  kStockSortAsk1, kStockSortTurnover, kStockSortAmount, kStockSortVolume, kStockSortPe, kStockSortHigh,
  kStockSortLow, kStockSortOpen, kStockSortPreclose, kStockSortAmplitude, kStockSortVolumeRatio,
  kStockSortOrderRatio, kStockSortMarketValue,
};

// "sort_key" of plate lists (6 and 7 are not plate keys).
enum PlateSortKey {
  kPlateSortCode = 1, kPlateSortName = 2, kPlateSortLast = 3, kPlateSortChange = 4, kPlateSortDiff = 5,
  kPlateSortTurnover = 8, kPlateSortAmount, kPlateSortVolume, kPlateSortPe, kPlateSortHigh, kPlateSortLow,
  kPlateSortOpen, kPlateSortPreclose, kPlateSortAmplitude, kPlateSortVolumeRatio, kPlateSortOrderRatio,
  kPlateSortMarketValue, kPlateSortLead, kPlateSortLeadChange, kPlateSortBpin, kPlateSortCud,
};

// One entry of a reference list: a stock or index symbol, or a plate code.
struct BaseInfoItem {
  std::wstring code;
  std::wstring name;
  std::wstring pinyin;
  int kind = 0;
};

// One plate of a stock.
struct StockItem {
  std::wstring code;
  std::wstring name;
};

struct KLinePackageInfo {
  std::wstring version;
  int count = 0;
};
