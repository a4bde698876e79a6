// The chart panes, offscreen, each beside a bare QCustomPlot doing the same
// drawing:
// - a replot of a K-line chart of 10 000 fixture bars (K-line plot with the
//   MA overlay, a MAVOL and a MACD pane on one hub) at the default window and
//   zoomed out to all bars, against three bare QCustomPlots of the same sizes
//   drawing the same candles, bars and lines over the same range;
// - a crosshair move over that chart (mouse to hub, crosshair items, labels,
//   info block, replot) against an empty replot of the main plot's item
//   layer, and of the item layers of the three panes it redraws;
// - a minute chart refresh of 242 points (a poll's delivery through
//   controller and container to a replotted TCustomPlot with volume and
//   ratio panes) against a bare QCustomPlot drawing the same three panes,
//   lines, fill and bars from the same points;
//   "core_pct" is its share of one core at one refresh every 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "BenchRatio.h"

#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/TCustomPlot.h"

namespace {

constexpr int kBars = 10000;
constexpr int kWidth = 1200, kMainHeight = 420, kPaneHeight = 150;

void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Daily bars on the calendar from 1990, a slow wave with some noise.
StockKLineData FixtureBars(int count) {
  StockKLineData data;
  data.symbol = L"sh600000";
  data.period = 1;
  data.rights = 1;
  const QDate first(1990, 1, 2);
  double close = 20;
  for (int i = 0; i < count; ++i) {
    const QDate d = first.addDays(i);
    KLineItem bar;
    bar.date = d.year() * 10000 + d.month() * 100 + d.day();
    bar.preclose = close;
    bar.open = close;
    close = std::max(1.0, close + 0.3 * std::sin(i / 17.0) + 0.05 * ((i * 7919) % 11 - 5));
    bar.last = close;
    bar.high = std::max(bar.open, bar.last) + 0.1;
    bar.low = std::min(bar.open, bar.last) - 0.1;
    bar.vol = 1000000 + (i * 104729) % 900000;
    bar.amt = bar.vol * close;
    bar.tr = 0.5;
    data.bars.push_back(bar);
  }
  return data;
}

class FixtureKController : public stock::IKLineController {
 public:
  FixtureKController() {
    container.SetSymbol(L"sh600000");
    container.SetPeriod(1);
    container.Update(FixtureBars(kBars));
  }
  void Attach(stock::IKLineObserve* o) override {
    IKLineController::Attach(o);
    o->OnUpdate(&container);
  }
  std::wstring GetSymbol() override { return L"sh600000"; }
  void SetSymbol(const wchar_t*) override {}
  void SetPeriod(int) override {}
  void SetRights(int) override {}
  void Request() override {}
  stock::KLineDataContainerImpl container;
};

// The K-line chart: main plot and two panes on one hub.
class KChart : public QWidget, public ILineWidget {
 public:
  KChart() {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    group_ = std::make_unique<QCPMarginGroup>(nullptr);
    plot = new KCustomPlot(&controller_, this, group_.get());
    plot->setFixedHeight(kMainHeight);
    plot->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel | kItemKCurrentLine | kItemKInfoBlock);
    layout->addWidget(plot);
    for (int i = 0; i < 2; ++i) {  // MAVOL and MACD, set below
      auto* pane = new KQuotaPlot({}, &controller_, this, group_.get());
      pane->setFixedHeight(kPaneHeight);
      pane->ShowLayerItems(kItemCrossLine | kItemKCrossLineLabel);
      layout->addWidget(pane);
      panes.push_back(pane);
    }
    resize(kWidth, kMainHeight + 2 * kPaneHeight);
    show();
    Settle();
    plot->SetQuota(stock::kQuotaMA);
    panes[0]->SetQuota(stock::kQuotaMAVOL);
    panes[1]->SetQuota(stock::kQuotaMACD);
    Settle();
  }
  ~KChart() override {
    for (KQuotaPlot* p : panes) delete p;
    delete plot;
  }
  ChartSync* GetChartSync() override { return &hub_; }
  void ZoomOut() { plot->KeyAxis()->SetRange(-kBars + 0.5, 0.5); }
  void ReplotAll() {
    plot->replot(QCustomPlot::rpImmediateRefresh);
    for (KQuotaPlot* p : panes) p->replot(QCustomPlot::rpImmediateRefresh);
  }

  KCustomPlot* plot = nullptr;
  std::vector<KQuotaPlot*> panes;

 private:
  FixtureKController controller_;
  ChartSync hub_{1};
  std::unique_ptr<QCPMarginGroup> group_;
};

void BM_KLineChartReplot(benchmark::State& state) {
  KChart chart;
  if (state.range(0)) chart.ZoomOut();
  Settle();
  for (auto _ : state) chart.ReplotAll();
  state.counters["keys"] = chart.plot->KeyAxis()->range().size();
}

// The same chart drawn by bare QCustomPlots: three plots of the same sizes on
// one margin group, each with a grid and labelled value axes on both sides;
// candles and the four MA lines, up and down volume bars with the three MAVOL
// lines, MACD's up and down impulses with DIF and DEA; same data and range.
class BareKChart : public QWidget {
 public:
  explicit BareKChart(const QCPRange& keys) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    stock::KLineDataContainer& data = source_.container;

    QCustomPlot* main = AddPlot(layout, kMainHeight, keys, true);
    auto* candles = new QCPFinancial(main->xAxis, main->yAxis);
    candles->setData(data.GetCandles());
    candles->setChartStyle(QCPFinancial::csCandlestick);
    candles->setWidthType(QCPFinancial::wtPlotCoords);
    candles->setWidth(0.75);
    candles->setTwoColored(true);
    AddLines(main, data.GetMA(), QCPGraph::lsLine);
    candles->rescaleValueAxis(false, true);
    main->yAxis->setRange(main->yAxis->range().expanded(ValueRange(data.GetMA(), keys)));

    QCustomPlot* volume = AddPlot(layout, kPaneHeight, keys, false);
    const QColor colours[2] = {QColor(255, 55, 88), QColor(8, 243, 179)};
    const QSharedPointer<QCPBarsDataContainer> bars[2] = {data.GetUpVolumeBars(), data.GetDownVolumeBars()};
    for (int i = 0; i < 2; ++i) {
      auto* plottable = new QCPBars(volume->xAxis, volume->yAxis);
      plottable->setPen(Qt::NoPen);
      plottable->setBrush(colours[i]);
      plottable->setData(bars[i]);
    }
    std::vector<stock::QuotaSeries> mavol = data.GetMAVOL();
    volume->yAxis->setRange(ValueRange(mavol, keys));  // VOL included
    mavol.erase(mavol.begin());                         // VOL is the bars
    AddLines(volume, mavol, QCPGraph::lsLine);

    QCustomPlot* macd = AddPlot(layout, kPaneHeight, keys, false);
    std::vector<stock::QuotaSeries> lines = data.GetMACD();
    macd->yAxis->setRange(ValueRange(lines, keys));
    stock::QuotaSeries up{"UP", QSharedPointer<QCPGraphDataContainer>::create()};
    stock::QuotaSeries down{"DOWN", QSharedPointer<QCPGraphDataContainer>::create()};
    for (const QCPGraphData& point : *lines.back().data) (point.value > 0 ? up : down).data->add(point);
    lines.pop_back();  // MACD is the impulses
    AddLines(macd, {up, down}, QCPGraph::lsImpulse);
    AddLines(macd, lines, QCPGraph::lsLine);

    for (QCustomPlot* plot : plots_) plot->yAxis2->setRange(plot->yAxis->range());
    resize(kWidth, kMainHeight + 2 * kPaneHeight);
    show();
    Settle();
  }
  void ReplotAll() {
    for (QCustomPlot* plot : plots_) plot->replot(QCustomPlot::rpImmediateRefresh);
  }

 private:
  QCustomPlot* AddPlot(QVBoxLayout* layout, int height, const QCPRange& keys, bool key_labels) {
    auto* plot = new QCustomPlot(this);
    plot->setFixedHeight(height);
    plot->setPlottingHint(QCP::phFastPolylines, true);
    plot->setAutoAddPlottableToLegend(false);  // the chart has no legend in its layout
    plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, &group_);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(true);
    plot->xAxis->setTickLabels(key_labels);
    plot->xAxis->setRange(keys);
    layout->addWidget(plot);
    plots_.push_back(plot);
    return plot;
  }
  static void AddLines(QCustomPlot* plot, const std::vector<stock::QuotaSeries>& series, QCPGraph::LineStyle style) {
    for (const stock::QuotaSeries& s : series) {
      QCPGraph* graph = plot->addGraph();
      graph->setLineStyle(style);
      graph->setPen(QPen(QColor(255, 138, 25), style == QCPGraph::lsLine ? 1.5 : 1));
      graph->setData(s.data);
    }
  }
  static QCPRange ValueRange(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys) {
    QCPRange all;
    bool any = false;
    for (const stock::QuotaSeries& s : series) {
      bool found = false;
      const QCPRange r = s.data->valueRange(found, QCP::sdBoth, keys);
      if (!found) continue;
      all = any ? all.expanded(r) : r;
      any = true;
    }
    return all;
  }

  FixtureKController source_;
  QCPMarginGroup group_{nullptr};
  std::vector<QCustomPlot*> plots_;
};

void BM_BareFinancialReplot(benchmark::State& state) {
  const QCPRange keys = state.range(0) ? QCPRange(-kBars + 0.5, 0.5) : QCPRange(-((kWidth - 80) / 8) - 0.5, 0.5);
  BareKChart chart(keys);
  for (auto _ : state) chart.ReplotAll();
  state.counters["keys"] = keys.size();
}

void BM_CrosshairMove(benchmark::State& state) {
  KChart chart;
  KCustomPlot* plot = chart.plot;
  const QRect r = plot->Rect()->rect();
  int i = 0;
  for (auto _ : state) {
    const int x = r.left() + 5 + (i++ * 37) % (r.width() - 10);
    QMouseEvent move(QEvent::MouseMove, QPointF(x, r.center().y()), plot->mapToGlobal(QPoint(x, r.center().y())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
  }
  // Milliseconds per move: the run's seconds over (moves / 1000).
  state.counters["ms"] =
      benchmark::Counter(state.iterations() / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EmptyLayerReplot(benchmark::State& state) {
  KChart chart;
  CustomLayer* layer = chart.plot->GetItemLayer();
  for (auto _ : state) layer->replot();
}

// The same for the item layers of all three panes, which a move redraws
// (its vertical line crosses each of them): the peer of the same panes.
void BM_EmptyPaneLayersReplot(benchmark::State& state) {
  KChart chart;
  std::vector<CustomLayer*> layers{chart.plot->GetItemLayer()};
  for (KQuotaPlot* pane : chart.panes) layers.push_back(pane->GetItemLayer());
  for (auto _ : state)
    for (CustomLayer* layer : layers) layer->replot();
}

// A minute-line subject fed by the benchmark.
class FeedMLine : public IStockMLine {
 public:
  int FetchMLine(const wchar_t*, int, int) override { return 0; }
  void FetchMLineOfDay(const wchar_t*, int, const boost::function<void(const MLineDay&)>&) override {}
  void Feed(const StockMLineData& data) { Notify(data); }
};

MLineDay MinuteDay(int count, double shift) {
  MLineDay day;
  day.date = 20240105;
  day.preclose = 10;
  std::vector<int> times;
  for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m) times.push_back(m / 60 * 100 + m % 60);
  for (int m = 13 * 60; m <= 15 * 60; ++m) times.push_back(m / 60 * 100 + m % 60);
  for (int i = 0; i < count; ++i) {
    MLineItem minute;
    minute.time = times[i];
    minute.price = 10 + 0.3 * std::sin(i / 20.0 + shift);
    minute.average = 10 + 0.1 * std::sin(i / 40.0);
    minute.change = minute.price - 10;
    minute.change_ratio = minute.change * 10;
    minute.volume = 1000 + (i * 7919) % 5000;
    minute.amount = minute.volume * minute.price;
    minute.rising = i % 3 != 0;
    minute.qrr = 1 + 0.5 * std::cos(i / 30.0);
    day.minutes.push_back(minute);
  }
  return day;
}

class TChart : public QWidget, public ILineWidget {
 public:
  TChart() : controller(&subject) {
    controller.SetSymbol(L"sh600000");
    controller.SetMode(1);
    plot = new TCustomPlot(&controller, this, false);
    plot->SetSubPanes(12);
    plot->ShowLayerItems(kItemTCrossLine | kItemTCrossLineLabel | kItemTCurrentLine);
    plot->setGeometry(0, 0, kWidth, kMainHeight + 2 * kPaneHeight);
    resize(kWidth, kMainHeight + 2 * kPaneHeight);
    show();
    Settle();
  }
  ~TChart() override { delete plot; }
  ChartSync* GetChartSync() override { return &hub_; }
  void Refresh(double shift) {
    StockMLineData data;
    data.symbol = L"sh600000";
    data.days.push_back(MinuteDay(242, shift));
    subject.Feed(data);
    Settle();
  }

  FeedMLine subject;
  stock::TLineController controller{GetStockMLine()};
  TCustomPlot* plot = nullptr;

 private:
  ChartSync hub_{0};
};

void BM_MinuteChartRefresh(benchmark::State& state) {
  TChart chart;
  double shift = 0;
  for (auto _ : state) chart.Refresh(shift += 0.1);
  // Percent of one core at one refresh every 3 s: seconds per refresh / 3 * 100.
  state.counters["core_pct"] =
      benchmark::Counter(state.iterations() * 0.03, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The minute chart drawn by a bare QCustomPlot: the same three panes of the
// same heights (3:1:1), the price line with its gradient fill and the average
// line over value axes labelled on both sides, up and down volume bars, the
// volume ratio line; the same points, pens and brushes, set and replotted
// each refresh.
void BM_BareMinuteReplot(benchmark::State& state) {
  QCustomPlot plot;
  plot.resize(kWidth, kMainHeight + 2 * kPaneHeight);
  plot.plotLayout()->clear();
  auto* group = new QCPMarginGroup(&plot);
  auto add_rect = [&](int row, bool right) {
    auto* rect = new QCPAxisRect(&plot);
    rect->axis(QCPAxis::atRight)->setVisible(right);
    rect->axis(QCPAxis::atRight)->setTickLabels(right);
    rect->axis(QCPAxis::atBottom)->setTickLabels(row == 2);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    plot.plotLayout()->addElement(row, 0, rect);
    plot.plotLayout()->setRowStretchFactor(row, row == 0 ? 3 : 1);
    return rect;
  };
  QCPAxisRect* rects[3] = {add_rect(0, true), add_rect(1, false), add_rect(2, false)};
  auto add_graph = [&](QCPAxisRect* rect, const QColor& colour) {
    QCPGraph* graph = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setPen(QPen(colour, 1.5));
    return graph;
  };
  QCPGraph* price = add_graph(rects[0], QColor(21, 109, 255));
  QLinearGradient fill(0, 0, 0, 1);
  fill.setCoordinateMode(QGradient::StretchToDeviceMode);
  fill.setColorAt(0, QColor(21, 109, 255, 100));
  fill.setColorAt(0.7, QColor(21, 109, 255, 10));
  fill.setColorAt(1, QColor(21, 109, 255, 0));
  price->setBrush(QBrush(fill));
  QCPGraph* average = add_graph(rects[0], QColor(230, 127, 27));
  QCPGraph* ratio = add_graph(rects[2], QColor(255, 138, 25));
  QCPBars* bars[2];
  const QColor colours[2] = {QColor(255, 55, 88), QColor(8, 243, 179)};
  for (int i = 0; i < 2; ++i) {
    bars[i] = new QCPBars(rects[1]->axis(QCPAxis::atBottom), rects[1]->axis(QCPAxis::atLeft));
    bars[i]->setPen(Qt::NoPen);
    bars[i]->setBrush(colours[i]);
  }
  plot.show();
  Settle();
  double shift = 0;
  for (auto _ : state) {
    const MLineDay day = MinuteDay(242, shift += 0.1);
    QVector<double> keys, prices, averages, ratios, up_keys, up, down_keys, down;
    for (size_t i = 0; i < day.minutes.size(); ++i) {
      const MLineItem& m = day.minutes[i];
      const double key = static_cast<double>(i) - 241;
      keys << key;
      prices << m.price;
      averages << m.average;
      ratios << m.qrr;
      (m.rising ? up_keys : down_keys) << key;
      (m.rising ? up : down) << static_cast<double>(m.volume / 100);
    }
    price->setData(keys, prices, true);
    average->setData(keys, averages, true);
    ratio->setData(keys, ratios, true);
    bars[0]->setData(up_keys, up, true);
    bars[1]->setData(down_keys, down, true);
    for (QCPAxisRect* rect : rects) rect->axis(QCPAxis::atBottom)->setRange(-241.5, 0.5);
    price->rescaleValueAxis();
    average->rescaleValueAxis(true);
    rects[0]->axis(QCPAxis::atRight)->setRange(rects[0]->axis(QCPAxis::atLeft)->range());
    bars[0]->rescaleValueAxis();
    bars[1]->rescaleValueAxis(true);
    ratio->rescaleValueAxis();
    plot.replot(QCustomPlot::rpImmediateRefresh);
  }
}

BENCHMARK(BM_KLineChartReplot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFinancialReplot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosshairMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyLayerReplot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyPaneLayersReplot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinuteChartRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMinuteReplot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The K-line plot's crosshair trace is debug output: not part of the cost.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv,
                              {{"BM_KLineChartReplot", "BM_BareFinancialReplot"},
                               {"BM_CrosshairMove", "BM_EmptyLayerReplot"},
                               {"BM_CrosshairMove", "BM_EmptyPaneLayersReplot"},
                               {"BM_MinuteChartRefresh", "BM_BareMinuteReplot"}});
}
