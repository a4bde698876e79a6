#pragma once
#include <mutex>

#include "base/Lifeline.h"
#include "stockmarket/Ranking.h"

// A stock segment's ranking; with the five-minute flag, by the change of the
// last five minutes (the server sends its whole list, cut here to the rows
// wanted).  Rows are marked against the previous reply, exactly.
class CStockRanking : public IStockRanking {
 public:
  CStockRanking(int stockType, bool fiveMinuteChange);
  ~CStockRanking() override;

  void Fetch() override;
  int GetInterval() override;

  void FetchStockRanking(int sortKey, int sortType, int num);

 private:
  void OnReply(bool ok, const char* data, unsigned long long size, const RankingTarget& key);

  const int stock_type_;
  const bool five_minute_change_;
  std::mutex list_mutex_;
  StockMarketSummaries previous_;  // under list_mutex_
};

class CPlateRanking : public IPlateRanking {
 public:
  explicit CPlateRanking(int plateType);
  ~CPlateRanking() override;

  void Fetch() override;
  int GetInterval() override;

  void FetchPlateRanking(int sortKey, int sortType, int num);

 private:
  void OnReply(bool ok, const char* data, unsigned long long size, const RankingTarget& key);

  const int plate_type_;
};

namespace stock {
// Each row against the first unused previous row of its code; exact.
void MarkRankingTrends(const StockMarketSummaries& previous, StockMarketSummaries* rows);
}  // namespace stock
