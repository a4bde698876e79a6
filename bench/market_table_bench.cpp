// One refresh of a live stock table, offscreen: a type-1
// StockMarketPlateTableWidget over a 5 000-row segment (20 columns, 3 frozen,
// the flashing delegate) takes one poll's reply for its window through the
// model's observer (copy, post, merge, dataChanged) and repaints, beside a
// QStandardItemModel in a plain QTableView setting the same values and
// repainting.  Run with the window's rows only cached, and with all rows
// cached.  Each prints its share of one core at one refresh every 3 s.
//
// The segment's size comes from the reference data: this program supplies
// its own GetStockCommon (the executable's definition is the one the
// libraries bind to) listing 5 000 stocks.  Nothing is fetched: the subject's
// own polls go to a loopback port where nothing listens.
#include <benchmark/benchmark.h>

#include <time.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "BenchRatio.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "stockmarket/StockCommon.h"
#include "widgets/table/CustomTableView.h"

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 20;
constexpr double kRefreshSeconds = 3.0;

class BenchStockCommon : public IStockCommon {
 public:
  BenchStockCommon() {
    for (int i = 0; i < kRows; ++i) {
      BaseInfoItem item;
      item.code = Symbol(i);
      item.name = L"股票" + std::to_wstring(i);
      stocks_.push_back(item);
    }
  }
  static std::wstring Symbol(int i) {
    std::wstring digits = std::to_wstring(600000 + i);
    return L"sh" + digits;
  }
  void Init(boost::function<void(bool)> done) override {
    if (done) done(true);
  }
  std::vector<BaseInfoItem> GetStocks(stock::StockType) override { return stocks_; }
  std::vector<BaseInfoItem> GetPlates(stock::PlateType) override { return {}; }
  std::vector<BaseInfoItem> GetIndexes(stock::IndexType) override { return {}; }
  KLinePackageInfo GetKLinePackageInfo(const wchar_t*, int, int) override { return {}; }

 private:
  std::vector<BaseInfoItem> stocks_;
};

// Quotes of rows [start, end); `tick` moves the prices so cells flash.
StockMarketItems Quotes(int start, int end, int tick) {
  StockMarketItems items;
  for (int r = start; r < end; ++r) {
    StockMarketItem item;
    item.type = stock::kStockSymbol;
    item.symbol = BenchStockCommon::Symbol(r);
    item.name = L"股票" + std::to_wstring(r);
    const double move = ((r + tick) % 7 - 3) * 0.01;
    item.last.Set(10 + r * 0.001 + move);
    item.last.trend = static_cast<std::int16_t>(move > 0 ? 1 : move < 0 ? -1 : 0);
    item.change.Set(move * 10);
    item.diff.Set(move);
    item.b1p.Set(10 + move);
    item.s1p.Set(10.01 + move);
    item.tr.Set(1.5);
    item.amt.Set(1.0e8 + r);
    item.vol.Set(100000 + r);
    items.push_back(item);
  }
  return items;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void ReportShare(benchmark::State& state, double cpu) {
  const double perRefresh = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = perRefresh * 1000;
  state.counters["core_pct_at_3s"] = perRefresh / kRefreshSeconds * 100;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void BM_MarketTableRefresh(benchmark::State& state) {
  const bool allCached = state.range(0) != 0;
  StockMarketPlateTableWidget widget(shell::DataServiceFactories(), StockMarketPlateTableWidget::kStockTable, nullptr);
  widget.resize(1280, 800);
  widget.SetStockType(stock::kShanghaiAShares);
  widget.show();
  Settle();
  auto* model = static_cast<HSStockMarketModel*>(widget.Table()->model());
  const int visible = widget.Table()->viewport()->height() / widget.Table()->GetDefaultRowHeight() + 1;
  if (allCached) {
    for (int start = 0; start < kRows; start += visible) {
      const int end = std::min(kRows, start + visible);
      model->UpdateSectionModel(start, end - 1);
      model->OnUpdate(Quotes(start, end, 0));
      QCoreApplication::sendPostedEvents();
    }
  }
  model->UpdateSectionModel(0, visible - 1);
  int tick = 0;
  double cpu = 0;
  for (auto _ : state) {
    const StockMarketItems reply = Quotes(0, visible, ++tick);
    const double begin = CpuSeconds();
    model->OnUpdate(reply);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(widget.grab());
    cpu += CpuSeconds() - begin;
  }
  ReportShare(state, cpu);
  state.counters["cached_rows"] = model->CachedRows();
}

void BM_PlainTableRefresh(benchmark::State& state) {
  QStandardItemModel model(kRows, kColumns);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) model.setItem(r, c, new QStandardItem("-"));
  QTableView view;
  view.verticalHeader()->setDefaultSectionSize(32);
  view.verticalHeader()->hide();
  view.setModel(&model);
  view.resize(1276, 800);
  view.show();
  Settle();
  const int visible = view.viewport()->height() / 32 + 1;
  int tick = 0;
  double cpu = 0;
  for (auto _ : state) {
    const StockMarketItems reply = Quotes(0, visible, ++tick);
    const double begin = CpuSeconds();
    for (int r = 0; r < visible; ++r) {
      const StockMarketItem& q = reply[r];
      const QColor colour = q.change.value > 0 ? QColor("#ff3758") : q.change.value < 0 ? QColor("#08f3b3") : QColor("#cccccc");
      const double values[] = {q.last.value, q.diff.value, q.change.value, q.b1p.value, q.s1p.value, q.tr.value,
                               q.amt.value,  static_cast<double>(q.vol.value)};
      model.setData(model.index(r, 0), r + 1, Qt::DisplayRole);
      model.setData(model.index(r, 1), QString::fromStdWString(q.symbol).mid(2), Qt::DisplayRole);
      model.setData(model.index(r, 2), QString::fromStdWString(q.name), Qt::DisplayRole);
      for (int c = 3; c < kColumns; ++c) {
        const QModelIndex cell = model.index(r, c);
        model.setData(cell, QString::number(values[(c - 3) % 8], 'f', 2), Qt::DisplayRole);
        model.setData(cell, colour, Qt::ForegroundRole);
      }
    }
    // As the subject's loop: the posted events (the shown view's repaint
    // among them) are delivered before the grab.
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(view.grab());
    cpu += CpuSeconds() - begin;
  }
  ReportShare(state, cpu);
}

BENCHMARK(BM_MarketTableRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

// The reference data the table's model sizes its segment by.
extern "C" IStockCommon* GetStockCommon() {
  static BenchStockCommon common;
  return &common;
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* host : {"QUORVANE_API_HOST", "QUORVANE_TEST_API_HOST", "QUORVANE_QUERY_HOST"})
    qputenv(host, "http://127.0.0.1:9");
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv, {{"BM_MarketTableRefresh", "BM_PlainTableRefresh"}});
}
