// One poll of a stock table: a 5 000-row "/pc/rt/get" reply parsed, read into
// quote rows with the table's display rules, marked against the previous
// poll's rows and kept as the next poll's base, as the table subject does.
// The baseline is the bare QJsonDocument::fromJson of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "BenchRatio.h"
#include "QuoteRules.h"
#include "RankedMarketImpl.h"

namespace {

// Sets the rows in a reply, the count the poll checks for and the items per pass. Row codes and
// the int products in TableReply are sized for it: 4999 * 104729 is about 524 million, within a
// 32-bit int.
constexpr int kRows = 5000;

// A table reply whose prices move with `tick`; every member a table row has.
QByteArray TableReply(int tick) {
  QJsonArray rows;
  for (int i = 0; i < kRows; ++i) {
    // 7919 shares no factor with 5000, so each row gets its own close from 5.00 to 54.99; row 1
    // gets 5 + 2919 / 100 = 34.19.
    const double preclose = 5.0 + (i * 7919 % 5000) / 100.0;
    // Stays within -10% and +9.99% of the close. A tick shifts the remainder by 31, or 0.31 points
    // until it wraps: row 0 goes from 4.50 at tick 0 to 4.5155 at tick 1.
    const double last = preclose * (1.0 + ((i * 104729 + tick * 31) % 2000 - 1000) / 10000.0);
    const double vol = 100.0 * (1000 + (i * 613 + tick * 17) % 90000);
    char code[16];
    std::snprintf(code, sizeof code, "%s%06d", i % 2 ? "sz" : "sh", 600000 + i);
    QJsonObject q{{"code", code},
                  {"name", QStringLiteral("华兴银行")},
                  {"last", last},
                  {"preclose", preclose},
                  {"open", preclose * 1.002},
                  {"high", last * 1.01},
                  {"low", last * 0.99},
                  {"diff", last - preclose},
                  {"change", (last - preclose) / preclose * 100.0},
                  {"amp", 2.0},
                  {"vol", vol},
                  {"amt", vol * last},
                  {"tr", vol / 1.0e8},
                  {"qrr", 1.1},
                  {"cr", 12.5},
                  {"status", "L"},
                  {"time", 1781575200.0},
                  {"pe", 18.3},
                  {"pb", 2.1},
                  {"tso", 1.0e9},
                  {"shares", 6.0e8},
                  {"mc", last * 1.0e9},
                  {"cmc", last * 6.0e8}};
    // Bids step down and asks step up by 0.01 a level, so the book never crosses.
    for (int level = 1; level <= 5; ++level) {
      const QString n = QString::number(level);
      q.insert("b" + n + "p", last - 0.01 * level);
      q.insert("s" + n + "p", last + 0.01 * level);
      q.insert("b" + n + "v", 100.0 * (level + i % 50));
      q.insert("s" + n + "v", 100.0 * (level + i % 70));
    }
    rows.append(q);
  }
  return QJsonDocument(QJsonObject{{"errno", 0}, {"errmsg", ""}, {"data", rows}}).toJson(QJsonDocument::Compact);
}

void BM_TablePoll(benchmark::State& state) {
  const QByteArray body = TableReply(1);
  // Tick 0's rows are the base of the first pass only; later passes mark against the rows the pass
  // before kept.
  StockMarketItems previous =
      stock::ReadStockTable(QJsonDocument::fromJson(TableReply(0)).object(), stock::kMorningTrading);
  for (auto _ : state) {
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    StockMarketItems rows = stock::ReadStockTable(root, stock::kMorningTrading);
    stock::quote::MarkListTrends(previous, &rows);
    // A reply that fails to parse yields an empty object; without this check, lost rows would pass
    // for a fast poll.
    if (rows.size() != kRows) state.SkipWithError("rows lost");
    // Keeping the base is part of a poll, so its cost is timed.
    previous = rows;
    benchmark::DoNotOptimize(previous.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_JsonParseOfTable(benchmark::State& state) {
  const QByteArray body = TableReply(1);
  for (auto _ : state) {
    // Declared inside the loop, so freeing the parsed document is timed too.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    benchmark::DoNotOptimize(document.isObject());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_TablePoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseOfTable)->Unit(benchmark::kMillisecond);

// These strings must match the registered function names.
int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_TablePoll", "BM_JsonParseOfTable"}}); }
