// The market replies: the first byte picks the endpoint, the rest is its
// body (two bodies, separated as FuzzInput.h says, where a reply is marked
// against the one before it).  The readers are the ones the subjects call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzInput.h"
#include "KLineRules.h"
#include "MarketBreadthImpl.h"
#include "OnDemandMarketImpl.h"
#include "OptionalStockMarketImpl.h"
#include "QuoteRules.h"
#include "RankedMarketImpl.h"
#include "RankingImpl.h"
#include "StockFlows.h"

namespace {

QJsonObject Root(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
}

// The objects a reply carries: "data" as a list, or "data"."list".
std::vector<QJsonObject> Elements(const QJsonObject& root) {
  std::vector<QJsonObject> out;
  const QJsonValue data = root.value(QStringLiteral("data"));
  const QJsonArray list =
      data.isArray() ? data.toArray() : data.toObject().value(QStringLiteral("list")).toArray();
  for (const QJsonValue& v : list) out.push_back(v.toObject());
  return out;
}

stock::MarketStatus Phase(uint8_t b) { return static_cast<stock::MarketStatus>(1 + b % 7); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t which = data[0];
  const stock::MarketStatus phase = Phase(data[1]);
  const std::vector<std::string> parts = fuzz::SplitParts(data + 2, size - 2, 2);
  const std::string& body = parts.front();
  switch (which % 13) {
    case 0: {
      KLineItem bar;
      stock::ParseTodayKLine(body.data(), body.size(), &bar);
      break;
    }
    case 1:
      stock::ParseQueryKLines(body.data(), body.size());
      break;
    case 2: {  // stock tables, marked against the reply before
      StockMarketItems before = stock::ReadStockTable(Root(body), phase);
      if (parts.size() > 1) {
        StockMarketItems now = stock::ReadStockTable(Root(parts[1]), phase);
        stock::quote::MarkListTrends(before, &now);
      }
      break;
    }
    case 3: {  // plate tables
      std::vector<StockMarketItem> rows;
      for (const QJsonObject& o : Elements(Root(body))) {
        rows.push_back(stock::quote::ReadPlateRow(o));
        stock::quote::ApplyListDisplayRules(phase, &rows.back());
      }
      break;
    }
    case 4: {  // the single quote
      const std::vector<QJsonObject> elements = Elements(Root(body));
      if (elements.empty()) break;
      StockMarketItem before;
      stock::quote::ReadQuote(elements.front(), &before);
      stock::quote::ApplyQuoteDisplayRules(phase, &before);
      if (elements.size() > 1) {
        StockMarketItem now;
        stock::quote::ReadQuote(elements[1], &now);
        stock::quote::MarkQuoteTrends(before, &now);
      }
      break;
    }
    case 5: {  // the watch-list's quotes, sorted and marked
      // Each stock's plate named after its market, for the plate order.
      const auto read = [](const std::string& reply) {
        OptionalMarketItems rows = stock::watch::ReadRows(Root(reply).value(QStringLiteral("data")).toObject());
        for (OptionalMarketItem& row : rows) {
          if (row.type == stock::kStockSymbol) row.plate = row.symbol.substr(0, 2);
        }
        return rows;
      };
      OptionalMarketItems before = read(body);
      SortingTarget target;
      target.sortKey = data[1] % 12;
      target.sortType = data[1] / 12 % 3;
      stock::watch::SortRows(target, &before);
      if (parts.size() > 1) {
        OptionalMarketItems now = read(parts[1]);
        stock::watch::MarkTrends(before, &now);
      }
      break;
    }
    case 6: {  // rankings and plate members
      StockMarketSummaries before;
      for (const QJsonObject& o : Elements(Root(body))) before.push_back(stock::ReadSummary(o));
      if (parts.size() > 1) {
        StockMarketSummaries now;
        for (const QJsonObject& o : Elements(Root(parts[1]))) now.push_back(stock::ReadSummary(o));
        stock::MarkRankingTrends(before, &now);
      }
      break;
    }
    case 7:
      stock::ReadMoneyEffect(Root(body));
      break;
    case 8:
      stock::ReadStrengthRating(Root(body));
      break;
    case 9:
      stock::ReadDistribution(Root(body));
      break;
    case 10:
      stock::ReadUnusualEvents(Root(body));
      stock::ReadInOut(Root(body));
      break;
    case 11:
      stock::ReadMarginTrade(Root(body));
      break;
    case 12:
      stock::ReadPurchases(Root(body));
      break;
  }
  return 0;
}
