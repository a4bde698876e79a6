#pragma once
// Reading quote objects of the market replies into StockMarketItem, the rules
// that hide values by market phase and trading status, and the trend marks
// against a previous quote.
#include <string>
#include <unordered_map>
#include <vector>

#include <QJsonObject>

#include "common/MarketStatus.h"
#include "stockmarket/StockMarketItem.h"

namespace stock {
namespace quote {

// Two decimals, with the service's small upward bias (10.05 * 1.1 gives
// 11.06000001).
double RoundPrice2(double value);

// Numbers of the replies: anything but a number reads as 0; integers are
// truncated toward zero and saturate instead of wrapping out of range.
std::uint64_t ToUInt64(double value);
std::uint32_t ToUInt32(double value);
std::int32_t ToInt32(double value);

// One quote object of a single-symbol reply into `item`, whose type is set.
void ReadQuote(const QJsonObject& object, StockMarketItem* item);
// The single-quote rules, for the phase of the moment.
void ApplyQuoteDisplayRules(MarketStatus phase, StockMarketItem* item);
// Marks `now` against `before` of the same symbol; other symbols get none.
void MarkQuoteTrends(const StockMarketItem& before, StockMarketItem* now);

// One row of the watch-list's quotes: symbol ("bk" or "code") with its
// type, name, status and the figures without the order book; b1p, s1p,
// high, low and open hide for a stock that is suspended or not listed.
StockMarketItem ReadWatchRow(const QJsonObject& object);

// One row of a stock table ("/pc/rt/get") or of a plate table.
StockMarketItem ReadStockRow(const QJsonObject& object);
StockMarketItem ReadPlateRow(const QJsonObject& object);
// The table rules: zero values of a stock that is not trading hide, and in
// the pre-open and auction phases everything but the latest price hides.
void ApplyListDisplayRules(MarketStatus phase, StockMarketItem* item);
// Calls mark(row, old) for each row and the first unused row of `previous`
// with its symbol; one previous row matches at most one new row.
template <class Row, class Mark>
void MatchBySymbol(const std::vector<Row>& previous, std::vector<Row>* rows, Mark mark) {
  if (previous.empty()) return;
  std::unordered_map<std::wstring, std::vector<std::size_t>> unused;
  unused.reserve(previous.size());
  for (std::size_t i = previous.size(); i-- > 0;) unused[previous[i].symbol].push_back(i);
  for (Row& row : *rows) {
    auto it = unused.find(row.symbol);
    if (it == unused.end() || it->second.empty()) continue;
    const Row& old = previous[it->second.back()];
    it->second.pop_back();
    mark(row, old);
  }
}

// Each row against the first unused row of `previous` with its symbol.
void MarkListTrends(const std::vector<StockMarketItem>& previous, std::vector<StockMarketItem>* rows);

// 1 risen by more than 0.001, -1 fallen by more than 0.001, else 0.
std::int16_t PriceTrend(double now, double before);
// Exact comparison.
template <class T>
std::int16_t ExactTrend(T now, T before) {
  return now > before ? 1 : (now < before ? -1 : 0);
}

}  // namespace quote
}  // namespace stock
