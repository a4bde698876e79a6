#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <QJsonObject>

#include "PolledList.h"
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
class CStockMarket
    : public stock::PolledList<IStockMarket, StockRangeRankingTarget, StockMarketItems> {
 public:
  CStockMarket();
  ~CStockMarket() override;

  void FetchStockItems(int stockType, int sortKey, int sortType, const StockItemsDone& done) override;


 protected:
  bool Wanted(const StockRangeRankingTarget& key) override;
  std::wstring Url(const StockRangeRankingTarget& key) override;
  const wchar_t* Operation() const override;
  bool Read(const QJsonObject& root, const StockRangeRankingTarget& key, StockMarketItems* rows) override;

 private:
  std::mutex list_mutex_;
  StockMarketItems previous_;  // under list_mutex_
  stock::NewestCall listing_;
};

// The industry or concept plates' table; no display rules, no trend marks.
class CPlateMarket : public stock::PolledList<IPlateMarket, PlateRangeRankingTarget, StockMarketItems> {
 public:
  CPlateMarket();
  ~CPlateMarket() override;

  void FetchPlateItems(int plateType, int sortKey, int sortType, const StockItemsDone& done) override;


 protected:
  bool Wanted(const PlateRangeRankingTarget& key) override;
  std::wstring Url(const PlateRangeRankingTarget& key) override;
  const wchar_t* Operation() const override;
  bool Read(const QJsonObject& root, const PlateRangeRankingTarget& key, StockMarketItems* rows) override;

 private:
  stock::NewestCall listing_;
};

// The members of one plate.  Each key's newest request is the one answered;
// an overtaken reply of the same key is dropped.
class CPlateStockMarket
    : public stock::PolledList<IPlateStockMarket, PlateStockRankingTarget, PlateStockMarketData> {
 public:
  CPlateStockMarket();
  ~CPlateStockMarket() override;

  void FetchStockMarkets(const wchar_t* plateCode, int start, int end, int sortKey, int sortType) override;

 protected:
  bool Wanted(const PlateStockRankingTarget& key) override;
  std::wstring Url(const PlateStockRankingTarget& key) override;
  const wchar_t* Operation() const override;
  std::function<bool()> Started(const PlateStockRankingTarget& key) override;
  bool Read(const QJsonObject& root, const PlateStockRankingTarget& key, PlateStockMarketData* members) override;

 private:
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
