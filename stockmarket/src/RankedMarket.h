#pragma once
#include <cstdint>
#include <map>
#include <mutex>

#include <QJsonObject>

#include "base/Lifeline.h"
#include "stockmarket/RankedMarket.h"

namespace stock {
// The newest of the calls that each start a request: a reply is current when
// its call lies less than 1 ms from the newest one.
class NewestCall {
 public:
  std::int64_t Start();
  bool IsCurrent(std::int64_t call_time);

 private:
  std::mutex mutex_;
  std::int64_t latest_ = 0;
};
}  // namespace stock

// A stock segment's table; rows are marked against the previous table reply.
class CStockMarket : public IStockMarket {
 public:
  CStockMarket();
  ~CStockMarket() override;

  void Fetch() override;
  int GetInterval() override;
  void FetchStockItems(int stockType, int sortKey, int sortType, const StockItemsDone& done) override;

  void FetchStockMarkets(int start, int end, int sortKey, int sortType, int stockType);

 private:
  void OnTable(bool ok, const char* data, unsigned long long size, const StockRangeRankingTarget& key);

  std::mutex list_mutex_;
  StockMarketItems previous_;  // under list_mutex_
  stock::NewestCall listing_;
};

// The industry or concept plates' table; no display rules, no trend marks.
class CPlateMarket : public IPlateMarket {
 public:
  CPlateMarket();
  ~CPlateMarket() override;

  void Fetch() override;
  int GetInterval() override;
  void FetchPlateItems(int plateType, int sortKey, int sortType, const StockItemsDone& done) override;

  void FetchPlateMarkets(int start, int end, int sortKey, int sortType, int plateType);

 private:
  void OnTable(bool ok, const char* data, unsigned long long size, const PlateRangeRankingTarget& key);

  stock::NewestCall listing_;
};

// The members of one plate.  Each key's newest request is the one answered;
// an overtaken reply of the same key is dropped.
class CPlateStockMarket : public IPlateStockMarket {
 public:
  CPlateStockMarket();
  ~CPlateStockMarket() override;

  void Fetch() override;
  int GetInterval() override;
  void FetchStockMarkets(const wchar_t* plateCode, int start, int end, int sortKey, int sortType) override;

 private:
  void OnMembers(bool ok, const char* data, unsigned long long size, const PlateStockRankingTarget& key,
                 std::int64_t request_time);

  std::mutex list_mutex_;
  std::map<PlateStockRankingTarget, std::int64_t> latest_request_;  // under list_mutex_
};

namespace stock {
// The rows of a stock table reply ("data") with the table rules of `phase`,
// one phase for the whole reply.
StockMarketItems ReadStockTable(const QJsonObject& root, MarketStatus phase);
// One element of a reply into a short quote row; every value present.
StockMarketSummary ReadSummary(const QJsonObject& object);
}  // namespace stock
