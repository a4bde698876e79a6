#pragma once
#include <mutex>

#include "PolledList.h"
#include "stockmarket/Ranking.h"

// A stock segment's ranking; with the five-minute flag, by the change of the
// last five minutes (the server sends its whole list, cut here to the rows
// wanted).  Rows are marked against the previous reply, exactly.
class CStockRanking : public stock::PolledList<IStockRanking, RankingTarget, StockMarketSummaries> {
 public:
  CStockRanking(int stockType, bool fiveMinuteChange);
  ~CStockRanking() override;


 protected:
  bool Wanted(const RankingTarget& key) override { return key.sortKey != 0; }
  std::wstring Url(const RankingTarget& key) override;
  const wchar_t* Operation() const override;
  bool Read(const QJsonObject& root, const RankingTarget& key, StockMarketSummaries* rows) override;

 private:
  const int stock_type_;
  const bool five_minute_change_;
  std::mutex list_mutex_;
  StockMarketSummaries previous_;  // under list_mutex_
};

class CPlateRanking : public stock::PolledList<IPlateRanking, RankingTarget, PlateMarketSummaries> {
 public:
  explicit CPlateRanking(int plateType);
  ~CPlateRanking() override;


 protected:
  bool Wanted(const RankingTarget& key) override { return key.sortKey != 0; }
  std::wstring Url(const RankingTarget& key) override;
  const wchar_t* Operation() const override;
  bool Read(const QJsonObject& root, const RankingTarget& key, PlateMarketSummaries* rows) override;

 private:
  const int plate_type_;
};

namespace stock {
// Each row against the first unused previous row of its code; exact.
void MarkRankingTrends(const StockMarketSummaries& previous, StockMarketSummaries* rows);
}  // namespace stock
