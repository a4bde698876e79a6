/*
 * Reads the replies of two polled rankings, stocks and plates, whose segment or plate type is
 * fixed at construction while sorting and row count come with each key. Stock rows are cut to the
 * count wanted, marked against the rows kept from the previous reply, and then kept in their place
 * under list_mutex_. Plate rows are copied over as sent, with no marks and no state between
 * replies.
 */
#include "RankingImpl.h"

#include <algorithm>
#include <unordered_map>

#include <QJsonArray>
#include <QJsonObject>

#include "MarketReply.h"
#include "MarketUrls.h"
#include "QuoteRules.h"
#include "RankedMarketImpl.h"

namespace {
const wchar_t kFetchStockRanking[] = L"StockRanking::FetchStockRanking";
const wchar_t kFetchPlateRanking[] = L"PlateRanking::FetchPlateRanking";
}  // namespace

namespace stock {

void MarkRankingTrends(const StockMarketSummaries& previous, StockMarketSummaries* rows) {
  if (previous.empty()) return;
  std::unordered_map<std::wstring, std::vector<std::size_t>> unused;
  // Filled from the back so that back() is the earliest unused row. For previous codes A, B, A the
  // list of A is {2, 0}: the first new A is compared with row 0, the second with row 2, and a
  // third finds the list empty and keeps its trends as they were.
  for (std::size_t i = previous.size(); i-- > 0;) unused[previous[i].code].push_back(i);
  for (StockMarketSummary& row : *rows) {
    auto it = unused.find(row.code);
    if (it == unused.end() || it->second.empty()) continue;
    const StockMarketSummary& old = previous[it->second.back()];
    it->second.pop_back();
    // No tolerance here: 10.0005 after 10.0 gives 1, where quote::PriceTrend with its 0.001 margin
    // would give 0.
    auto trend = [](double now, double before) -> std::int16_t { return now > before ? 1 : (now == before ? 0 : -1); };
    row.last.trend = trend(row.last.value, old.last.value);
    row.change.trend = trend(row.change.value, old.change.value);
    row.diff.trend = trend(row.diff.value, old.diff.value);
    row.tr.trend = trend(row.tr.value, old.tr.value);
  }
}

}  // namespace stock

CStockRanking::CStockRanking(int stockType, bool fiveMinuteChange)
    : stock_type_(stockType), five_minute_change_(fiveMinuteChange) {}

// Cut before previous_ and list_mutex_ are destroyed, as Read uses both while handling a reply.
CStockRanking::~CStockRanking() { ReplyLifeline()->Cut(); }

std::wstring CStockRanking::Url(const RankingTarget& key) {
  // The five-minute URL carries no row count, which is why Read has to limit the rows itself.
  return five_minute_change_ ? stock::url::StockFiveMinuteChange(stock_type_, key.sortKey, key.sortType)
                             : stock::url::StockRank(stock_type_, key.sortKey, key.sortType, key.num);
}

const wchar_t* CStockRanking::Operation() const { return kFetchStockRanking; }

bool CStockRanking::Read(const QJsonObject& root, const RankingTarget& key, StockMarketSummaries* rows) {
  const QJsonArray array = root.value(QStringLiteral("data")).toArray();
  // A negative count asks for no rows.
  const int rows_wanted = std::min(std::max(key.num, 0), static_cast<int>(array.size()));
  // The count also bounds the index below: num 10 with 3 elements reads 3, num 10 with 200 reads
  // 10, and num -1 reads none.
  rows->reserve(static_cast<std::size_t>(rows_wanted));
  for (int i = 0; i < rows_wanted; ++i) rows->push_back(stock::ReadSummary(array.at(i).toObject()));
  std::lock_guard<std::mutex> lock(list_mutex_);
  stock::MarkRankingTrends(previous_, rows);
  // Only the rows left after the cut are kept, so a stock that enters the wanted rows with the
  // next reply has no mark at first.
  previous_ = *rows;
  return true;
}

CPlateRanking::CPlateRanking(int plateType) : plate_type_(plateType) {}

CPlateRanking::~CPlateRanking() { ReplyLifeline()->Cut(); }

std::wstring CPlateRanking::Url(const RankingTarget& key) {
  // The count goes to the server; Read below takes every row that comes back.
  return stock::url::PlateRank(plate_type_, key.sortKey, key.sortType, key.num);
}

const wchar_t* CPlateRanking::Operation() const { return kFetchPlateRanking; }

bool CPlateRanking::Read(const QJsonObject& root, const RankingTarget&, PlateMarketSummaries* rows) {
  for (const QJsonValue& element : root.value(QStringLiteral("data")).toArray()) {
    const QJsonObject object = element.toObject();
    PlateMarketSummary row;
    row.code = reply::Text(object.value(QStringLiteral("bk")));
    row.name = reply::Text(object.value(QStringLiteral("name")));
    row.change = reply::Double(object.value(QStringLiteral("change")));
    row.bpin = reply::Double(object.value(QStringLiteral("bpin")));
    // Converted through ToInt32, so a fraction is dropped and a value out of range saturates.
    row.cud = stock::quote::ToInt32(reply::Double(object.value(QStringLiteral("cud"))));
    row.lead = reply::Text(object.value(QStringLiteral("lead")));
    row.lead_change = reply::Double(object.value(QStringLiteral("lead_change")));
    rows->push_back(std::move(row));
  }
  return true;
}
