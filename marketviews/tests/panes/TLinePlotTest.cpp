#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "ChartFakes.h"
#include "ChartHosts.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"

namespace {

using namespace charttest;

class RecordingTController : public FakeTController {
 public:
  void SetOption(int option) override { options.push_back(option); }
  void ChangeDays(int delta) override { days.push_back(delta); }
  std::vector<int> options;
  std::vector<int> days;
};

// A day whose average runs below its price: prices 10.00 + i/1000,
// averages 9.95 + i/2000.
MLineDay SplitDay() {
  MLineDay day = MinuteDay(20240517);
  for (size_t i = 0; i < day.minutes.size(); ++i) day.minutes[i].average = 9.95 + i / 2000.0;
  return day;
}

struct TPlotChart {
  TPlotChart() : host(0) {
    controller.container.Update({SplitDay()});
    host.resize(620, 400);
    plot = new TCustomPlot(&controller, &host, true);
    plot->setGeometry(0, 0, 620, 400);
  }
  void Wheel(int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(300, 100), plot->mapToGlobal(QPoint(300, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &e);
  }
  RecordingTController controller;
  TestHost host;
  TCustomPlot* plot;
};

int RowOf(QCustomPlot* plot, QCPAxisRect* rect) {
  QCPLayoutGrid* grid = plot->plotLayout();
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->element(row, 0) == rect) return row;
  return -1;
}

TEST(MinutePlot, SubPanesComeAndGoBelowThePriceChart) {
  TPlotChart chart;
  TCustomPlot* p = chart.plot;
  p->SetSubPanes(12);
  ASSERT_NE(p->VolumeRect(), nullptr);
  ASSERT_NE(p->RatioRect(), nullptr);
  QCPLayoutGrid* grid = p->plotLayout();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(RowOf(p, p->MainRect()), 0);
  EXPECT_EQ(RowOf(p, p->VolumeRect()), 1);
  EXPECT_EQ(RowOf(p, p->RatioRect()), 2);
  EXPECT_EQ(grid->rowStretchFactors(), (QList<double>{3, 1, 1}));
  EXPECT_FALSE(p->MainRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_FALSE(p->VolumeRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_TRUE(p->RatioRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_FALSE(p->RisingBars()->data()->isEmpty()) << "new panes show the data at once";
  EXPECT_EQ(p->RisingBars()->brush().color(), QColor(255, 55, 88));
  EXPECT_EQ(p->FallingBars()->brush().color(), QColor(8, 243, 179));
  EXPECT_EQ(p->RatioGraph()->pen().color(), QColor(255, 138, 25));

  p->SetSubPanes(8);
  EXPECT_EQ(p->VolumeRect(), nullptr);
  EXPECT_EQ(p->RisingBars(), nullptr);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(RowOf(p, p->RatioRect()), 1);
  EXPECT_EQ(grid->rowStretchFactors(), (QList<double>{3, 1}));
  EXPECT_TRUE(p->RatioRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_EQ(p->plottableCount(), 3);

  p->SetSubPanes(8);  // unchanged flags change nothing
  EXPECT_EQ(grid->rowCount(), 2);
  p->SetSubPanes(0);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_TRUE(p->MainRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_EQ(chart.controller.options, (std::vector<int>{12, 8, 8, 0}));
}

TEST(MinutePlot, PriceAxesAreSymmetricAboutThePreviousClose) {
  FakeTController controller;
  MLineDay day = MinuteDay(20240517, 51);
  for (size_t i = 0; i < day.minutes.size(); ++i) day.minutes[i].price = day.minutes[i].average = 9.80 + i * 0.01;
  controller.container.Update({day});
  TestHost host(0);
  auto* plot = new TCustomPlot(&controller, &host, false);
  plot->OnUpdate(&controller.container);
  for (QCPAxis* axis : plot->MainRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    EXPECT_NEAR(axis->range().lower, 9.67, 1e-9);
    EXPECT_NEAR(axis->range().upper, 10.33, 1e-9);
  }
}

TEST(MinutePlot, CtrlWheelChangesDaysOncePerQuickSeries) {
  TPlotChart chart;
  ShowAndSettle(&chart.host);
  chart.Wheel(120, Qt::ControlModifier);
  chart.Wheel(120, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !chart.controller.days.empty(); }));
  EXPECT_EQ(chart.controller.days, (std::vector<int>{-1}));

  chart.Wheel(-120, Qt::NoModifier);  // no day change without Ctrl
  chart.Wheel(-120, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return chart.controller.days.size() == 2; }));
  EXPECT_EQ(chart.controller.days, (std::vector<int>{-1, 1}));
}

TEST(MinutePlot, DrawsPriceAndAverageLines) {
  TPlotChart chart;
  chart.plot->SetSubPanes(4);
  ShowAndSettle(&chart.host);
  const QImage image = Grab(chart.plot);
  KeepGrab(image, QStringLiteral("minute_plot"));
  const QRect main = chart.plot->MainRect()->rect();
  EXPECT_GT(CountBlended(image, main, 21, 109, 255), 50);
  EXPECT_GT(CountBlended(image, main, 230, 127, 27), 50);
  EXPECT_GT(CountColour(image, chart.plot->VolumeRect()->rect(), 255, 55, 88, 10), 20);
}

TEST(MinutePlot, ShowResumesHideAndDestructionPause) {
  FakeMLine subject;
  stock::TLineController controller(&subject);
  controller.SetSymbol(L"sh600000");
  TestHost host(0);
  auto* plot = new TCustomPlot(&controller, &host, false);
  EXPECT_TRUE(subject.IsPaused(&controller));
  ShowAndSettle(&host);
  EXPECT_FALSE(subject.IsPaused(&controller));
  host.hide();
  EXPECT_TRUE(subject.IsPaused(&controller));
  host.show();
  ASSERT_FALSE(subject.IsPaused(&controller));
  // A plot destroyed while shown gets no hideEvent; it pauses all the same.
  delete plot;
  EXPECT_TRUE(subject.IsPaused(&controller));
  EXPECT_EQ(host.hub.LayerCount(), 0);
  EXPECT_EQ(host.hub.CrossLineObserverCount(), 0u);
  host.hub.ShowCrossLine(true);
}

}  // namespace

namespace {

// Without a controller the plot makes one on the service's subject and frees
// it with itself, after the items and tickers that observe it.
TEST(MinutePlot, MakesAndFreesItsOwnController) {
  charttest::TestHost host(0);
  auto* plot = new TCustomPlot(nullptr, &host, false, GetStockMLine());
  ASSERT_NE(plot->Controller(), nullptr);
  plot->SetSubPanes(12);
  plot->ShowLayerItems(kItemTCrossLine | kItemTCrossLineLabel | kItemTCurrentLine);
  charttest::ShowAndSettle(&host);
  EXPECT_NE(plot->PriceGraph(), nullptr);
  delete plot;
  EXPECT_EQ(host.hub.LayerCount(), 0);
  host.hub.ShowCrossLine(true);
  DestroyStockMarket();  // its polling stops before the program ends
}

TEST(MinutePlot, PriceLabelsOfAFiveDigitIndexKeepTheirLevel) {
  RecordingTController controller;
  controller.container.Update({MinuteDay(20240517, 242, 10100)});
  TestHost host(0);
  host.resize(620, 400);
  auto* plot = new TCustomPlot(&controller, &host, true);
  plot->setGeometry(0, 0, 620, 400);
  plot->replot();
  QCPAxis* left = plot->MainRect()->axis(QCPAxis::atLeft);
  ASSERT_GT(left->range().lower, 10000);
  QVector<double> ticks;
  QVector<QString> labels;
  left->ticker()->generate(left->range(), QLocale(), 'g', 2, ticks, nullptr, &labels);
  ASSERT_FALSE(labels.isEmpty());
  for (const QString& label : labels) EXPECT_GT(label.toDouble(), 10000) << label.toStdString();
}

}  // namespace
