// The quick search's filter over 5 000 rows (code, name, pinyin letters),
// sorted as the pop-up sorts them, answering typed prefixes: the time from
// SetFilterContent to the proxy's rows, beside Qt's own proxy filtering
// and sorting the same model (the fair peer) and a linear case-insensitive
// scan of the same strings (the floor).  Goal: at most 16 ms per keystroke.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <vector>

#include "BenchRatio.h"
#include "marketviews/search/StockSearch.h"

namespace {

constexpr int kRows = 5000;
const char* const kPrefixes[] = {"6", "60", "600", "p", "pf", "浦"};

struct Row {
  QString code, name, letters;
};

// Deterministic rows shaped like the reference data.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    const QString syllables = QString::fromUtf8("浦发银行中金岭南工商东方财富上证指数万科华兴源平安招商");
    const QString letters = "PFYHZJLNGSDFCFSZZSWKHXYPAZS";
    std::vector<Row> out;
    unsigned seed = 20240101;
    for (int i = 0; i < kRows; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char* market = i % 3 == 0 ? "SH60" : (i % 3 == 1 ? "SZ00" : "SZ30");
      Row row;
      row.code = QString("%1%2").arg(market).arg(i, 4, 10, QChar('0'));
      for (int c = 0; c < 4; ++c) {
        const int at = (seed >> (c * 5)) % syllables.size();
        row.name += syllables.at(at);
        row.letters += letters.at(at % letters.size());
      }
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

// The rows as the pop-up's source model holds them.
void Fill(QStandardItemModel& source) {
  for (const Row& row : Rows())
    source.appendRow({new QStandardItem(row.code), new QStandardItem(row.name), new QStandardItem(row.letters)});
}

// Times `filter(prefix)` up to the proxy's row count; the filter is cleared
// again untimed.
template <class Proxy, class Filter>
void FilterThrough(benchmark::State& state, Proxy& proxy, Filter filter) {
  const QString prefix = QString::fromUtf8(kPrefixes[state.range(0)]);
  QStandardItemModel source;
  Fill(source);
  proxy.setSourceModel(&source);
  proxy.sort(0, Qt::DescendingOrder);
  int shown = 0;
  for (auto _ : state) {
    filter(prefix);
    shown = proxy.rowCount();
    benchmark::DoNotOptimize(shown);
    state.PauseTiming();
    filter(QString());
    state.ResumeTiming();
  }
  state.counters["rows"] = shown;
  state.SetLabel(prefix.toStdString());
}

void BM_StockFilter(benchmark::State& state) {
  StockSortFilterProxyModel proxy;
  FilterThrough(state, proxy, [&](const QString& text) { proxy.SetFilterContent(text); });
}

// The fair peer: Qt's own proxy over the same model, sorted the same way,
// filtering with its built-in fixed-string match on every column.
void BM_QtProxy(benchmark::State& state) {
  QSortFilterProxyModel proxy;
  proxy.setFilterKeyColumn(-1);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  FilterThrough(state, proxy, [&](const QString& text) { proxy.setFilterFixedString(text); });
}

// The floor: a case-insensitive scan of the same strings, no model.
void BM_LinearScan(benchmark::State& state) {
  const QString prefix = QString::fromUtf8(kPrefixes[state.range(0)]);
  const std::vector<Row>& rows = Rows();
  int shown = 0;
  for (auto _ : state) {
    shown = 0;
    for (const Row& row : rows) {
      if (row.code.contains(prefix, Qt::CaseInsensitive) || row.name.contains(prefix, Qt::CaseInsensitive) ||
          row.letters.contains(prefix, Qt::CaseInsensitive))
        ++shown;
    }
    benchmark::DoNotOptimize(shown);
  }
  state.counters["rows"] = shown;
  state.SetLabel(prefix.toStdString());
}

BENCHMARK(BM_StockFilter)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtProxy)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearScan)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv, {{"BM_StockFilter", "BM_QtProxy"}, {"BM_StockFilter", "BM_LinearScan"}});
}
