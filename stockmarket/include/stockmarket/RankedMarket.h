#pragma once
// Sorted, paged quote tables: a stock segment, the industry or concept
// plates, the members of one plate.  An observer's key names the list, the
// sort and the row range; every distinct active key costs one request per
// poll.  The segment and plate tables also answer a one-off code-and-name
// listing in a chosen order; only the newest listing call is answered.
#include <boost/function.hpp>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "stockmarket/MarketTypes.h"
#include "stockmarket/StockMarketItem.h"
#include "stockmarket/TimerSubject.h"

struct StockRangeRankingTarget {
  std::int32_t stockType = 0;  // stock::StockType
  std::int32_t sortKey = 0;    // StockSortKey
  std::int32_t sortType = 2;   // SortDirection
  std::int32_t start = 0;      // the row range, passed to the server unchanged
  std::int32_t end = 30;

  auto Tie() const { return std::tie(stockType, sortKey, sortType, start, end); }
  bool operator==(const StockRangeRankingTarget& o) const { return Tie() == o.Tie(); }
  bool operator<(const StockRangeRankingTarget& o) const { return Tie() < o.Tie(); }
};

struct PlateRangeRankingTarget {
  std::int32_t plateType = 0;  // stock::PlateType
  std::int32_t sortKey = 0;    // PlateSortKey
  std::int32_t sortType = 2;
  std::int32_t start = 0;
  std::int32_t end = 30;

  auto Tie() const { return std::tie(plateType, sortKey, sortType, start, end); }
  bool operator==(const PlateRangeRankingTarget& o) const { return Tie() == o.Tie(); }
  bool operator<(const PlateRangeRankingTarget& o) const { return Tie() < o.Tie(); }
};

struct PlateStockRankingTarget {
  std::wstring plateCode;
  std::int32_t sortKey = 0;  // PlateSortKey: members sort with the plate keys
  std::int32_t sortType = 2;
  std::int32_t start = 0;
  std::int32_t end = 30;

  auto Tie() const { return std::tie(plateCode, sortKey, sortType, start, end); }
  bool operator==(const PlateStockRankingTarget& o) const { return Tie() == o.Tie(); }
  bool operator<(const PlateStockRankingTarget& o) const { return Tie() < o.Tie(); }
};

// A short quote row (plate members, stock rankings).
struct StockMarketSummary {
  std::wstring code;
  std::wstring name;
  TrendField<double> last;
  TrendField<double> change;
  TrendField<double> diff;
  TrendField<double> tr;
};

struct PlateStockMarketData {
  std::int32_t total_num = 0;  // members of the plate, as the server counts them
  std::vector<StockMarketSummary> items;
};

typedef std::vector<StockMarketItem> StockMarketItems;
typedef IUpdate1<StockMarketItems> IStockMarketItemsObserver;
typedef IUpdate1<PlateStockMarketData> IPlateStockMarketObserver;
typedef boost::function<void(const std::vector<StockItem>&)> StockItemsDone;

class IStockMarket : public ITimerSubject<IStockMarketItemsObserver, StockRangeRankingTarget, StockMarketItems> {
 public:
  // The whole segment's codes and names in the given order; `done` runs on a
  // transport thread, with an empty list when the request failed.
  virtual void FetchStockItems(int stockType, int sortKey, int sortType, const StockItemsDone& done) = 0;
};

class IPlateMarket : public ITimerSubject<IStockMarketItemsObserver, PlateRangeRankingTarget, StockMarketItems> {
 public:
  virtual void FetchPlateItems(int plateType, int sortKey, int sortType, const StockItemsDone& done) = 0;
};

class IPlateStockMarket
    : public ITimerSubject<IPlateStockMarketObserver, PlateStockRankingTarget, PlateStockMarketData> {
 public:
  // `plateCode` must not be null.
  virtual void FetchStockMarkets(const wchar_t* plateCode, int start, int end, int sortKey, int sortType) = 0;
};
