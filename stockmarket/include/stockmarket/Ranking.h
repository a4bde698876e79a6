#pragma once
// Short rankings: the first rows of a stock segment or of a plate kind sorted
// by one field.  One instance per segment (or plate kind) and flag pair; an
// observer's key is the sort and the number of rows.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "stockmarket/RankedMarket.h"
#include "stockmarket/TimerSubject.h"

struct RankingTarget {
  std::int32_t sortKey = 0;   // StockSortKey or PlateSortKey
  std::int32_t sortType = 2;  // SortDirection
  std::int32_t num = 10;      // rows wanted

  auto Tie() const { return std::tie(sortKey, sortType, num); }
  bool operator==(const RankingTarget& o) const { return Tie() == o.Tie(); }
  bool operator<(const RankingTarget& o) const { return Tie() < o.Tie(); }
};

// One plate of a plate ranking; plain numbers.
struct PlateMarketSummary {
  std::wstring code;
  std::wstring name;
  double change = 0;
  double bpin = 0;
  std::int32_t cud = 0;
  std::wstring lead;
  double lead_change = 0;
};

typedef std::vector<StockMarketSummary> StockMarketSummaries;
typedef std::vector<PlateMarketSummary> PlateMarketSummaries;

class IStockRanking : public ITimerSubject<IUpdate1<StockMarketSummaries>, RankingTarget, StockMarketSummaries> {};
class IPlateRanking : public ITimerSubject<IUpdate1<PlateMarketSummaries>, RankingTarget, PlateMarketSummaries> {};
