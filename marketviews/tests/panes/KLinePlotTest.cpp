/*
 * Checks the K-line plot inside a test host whose hub carries the visible range and the crosshair
 * between charts. Keys count backwards from the newest bar, which sits at 0, so older bars are
 * negative and the default window ends at 0.5. Most tests fill a fake controller directly; the
 * subscription and paging tests put a real controller on a fake subject, to see what the plot
 * makes it request. The default window is applied on the first show, so tests settle the host
 * before they read a range.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QWheelEvent>

#include <memory>

#include "ChartFakes.h"
#include "PaneHosts.h"
#include "testsupport/QtWait.h"

namespace {

using namespace charttest;
using namespace panetest;

// A K-line plot on a host with a hub, over 360 fixture bars.
struct KPlotChart {
  // The bars are in the controller before the plot is built, so the first show already has data.
  // The host is the plot's parent and deletes it.
  explicit KPlotChart(int width = 880, int bars = 360) : host(1) {
    controller.Fill(bars);
    host.resize(width, 300);
    plot = new KCustomPlot(&controller, &host);
    plot->setGeometry(0, 0, width, 300);
  }
  // Sends the wheel event straight to the plot. A delta of 120 is one notch of an ordinary wheel
  // in Qt's units.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers, int x = 400) {
    QWheelEvent e(QPointF(x, 100), plot->mapToGlobal(QPoint(x, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &e);
  }
  QCPRange Range() const { return plot->KeyAxis()->range(); }

  // The order of the members matters: the host is declared after the controller, so it is
  // destroyed first and takes the plot with it while the controller still exists.
  FakeKController controller;
  TestHost host;
  KCustomPlot* plot;
};

TEST(KLinePlot, FirstShowAppliesTheDefaultWindowOfTheWidth) {
  struct Case {
    int width;
    int count;
    double lower;
  };
  // A bar covers half a key on each side. A count of 100 therefore gives -100 - 0.5 = -100.5 on
  // the left, and the newest bar at 0 gives 0.5 on the right, for a window 101 keys wide.
  for (const Case& c : {Case{880, 100, -100.5}, Case{400, 40, -40.5}}) {
    KPlotChart chart(c.width);
    ShowAndSettle(&chart.host);
    EXPECT_EQ(chart.plot->DefaultBarCount(), c.count) << c.width;
    EXPECT_DOUBLE_EQ(chart.Range().lower, c.lower) << c.width;
    EXPECT_DOUBLE_EQ(chart.Range().upper, 0.5) << c.width;
    // The hub and the price axes follow.
    EXPECT_DOUBLE_EQ(chart.host.hub.GetRange().lower, c.lower) << c.width;
    // The bound is 46.1 less 0.1 for each bar of the window: 36.1 for 100 bars and 42.1 for 40.
    // The price axis has to reach below it.
    EXPECT_LT(chart.plot->Rect()->axis(QCPAxis::atLeft)->range().lower, 10.2 + 0.1 * 359 - 0.1 * c.count);
  }
  // Too narrow for more: a window of the newest bar only, [-0.5, 0.5], which
  // the key axis keeps one bar wide.
  KPlotChart narrow(80);
  ShowAndSettle(&narrow.host);
  // The same rule with a count of 0 leaves -0.5 to 0.5, so the range never becomes empty.
  EXPECT_EQ(narrow.plot->DefaultBarCount(), 0);
  EXPECT_DOUBLE_EQ(narrow.Range().lower, -0.5);
  EXPECT_DOUBLE_EQ(narrow.Range().upper, 0.5);
}

TEST(KLinePlot, CtrlWheelZoomsAndFreesTheWindowUntilAutoRangeIsSetAgain) {
  KPlotChart chart;
  ShowAndSettle(&chart.host);
  const QCPRange start = chart.Range();

  chart.Wheel(120, Qt::NoModifier);
  EXPECT_EQ(chart.Range(), start) << "a plain wheel does not zoom";
  EXPECT_TRUE(chart.plot->AutoRange());
  chart.Wheel(120, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(chart.Range(), start) << "nor does Ctrl with another modifier";

  chart.Wheel(120, Qt::ControlModifier);
  const QCPRange zoomed = chart.Range();
  EXPECT_LT(zoomed.size(), start.size());
  // One notch keeps about 85 percent of the window: 101 * 0.85 = 85.85, give or take 2 keys.
  EXPECT_NEAR(zoomed.size(), start.size() * 0.85, 2);
  EXPECT_FALSE(chart.plot->AutoRange());
  EXPECT_EQ(chart.host.hub.GetRange(), zoomed);

  // New data keeps the window while auto-range is off ...
  chart.controller.Fill(361);
  chart.controller.container.GetCandles();
  chart.plot->OnUpdate(&chart.controller.container);
  EXPECT_EQ(chart.Range(), zoomed);
  // ... and jumps back to the newest bars once it is set again.
  chart.plot->SetAutoRange(true);
  chart.plot->OnUpdate(&chart.controller.container);
  // Keys are counted from the newest bar, so the default window has the same numbers with 361 bars
  // as it had with 360.
  EXPECT_EQ(chart.Range(), start);
}

TEST(KLinePlot, ZoomStepCentresOnTheCrosshairAndClearsTheAnchor) {
  KPlotChart chart;
  chart.plot->SetQuota(2048);  // the crosshair reaches the plot only with an overlay
  ShowAndSettle(&chart.host);
  // The position comes through the hub, as it would from another chart. The assertion after it
  // makes sure that the plot took the key before any zooming relies on it.
  chart.host.hub.SetCurrentX(-30, QPoint(-1, -1));
  ASSERT_DOUBLE_EQ(chart.plot->ZoomCentre(), -30);

  // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
  // static list. The list outlives the test and is cleared first in case the test is repeated.
  static QStringList debugLines;
  debugLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg) debugLines << text;
      });
  for (int step = 0; step < 6; ++step) {
    chart.plot->OnZoom(1);
    EXPECT_TRUE(chart.Range().contains(-30)) << step;
    EXPECT_EQ(chart.plot->KeyAxis()->AnchorKey(), kNoPositionKey);
  }
  // Put back before the checks, so that messages from here on go to the earlier handler again.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(debugLines.contains(QStringLiteral("KCustomPlot::OnZoom m_x = -30"))) << debugLines.join('|').toStdString();
  // A loose bound: at 0.85 a step, six steps would leave about 38 of the 101 keys, well under
  // 50.5.
  EXPECT_LT(chart.Range().size(), 101 * 0.5);
  EXPECT_FALSE(chart.plot->AutoRange());
  chart.plot->OnZoom(-1);
  EXPECT_TRUE(chart.Range().contains(-30));
}

TEST(KLinePlot, WithoutOverlayTheCrosshairLeavesZoomCentreAndLegendAlone) {
  KPlotChart chart;
  LegendLog log;
  chart.plot->SetLegendCallback(log.Callback());
  ShowAndSettle(&chart.host);
  chart.host.hub.SetCurrentX(-30, QPoint(-1, -1));
  EXPECT_EQ(chart.plot->ZoomCentre(), 0);
  EXPECT_TRUE(log.legends.empty());

  chart.plot->SetQuota(2048);
  // SetQuota reports a legend by itself, so the log is emptied to leave only what the crosshair
  // causes.
  log.legends.clear();
  chart.host.hub.SetCurrentX(-30, QPoint(-1, -1));
  ASSERT_FALSE(log.legends.empty());
  const QuotaLegend& legend = log.legends.back();
  EXPECT_EQ(legend.title, QStringLiteral("MA(5,10,20,30)"));
  EXPECT_EQ(legend.divisor, 1u);
  ASSERT_EQ(legend.items.size(), 4u);
  // The bar at -30 has 329 older bars among the 360, so even the average over 30 has a value
  // there.
  for (const QuotaLegendItem& item : legend.items) EXPECT_TRUE(item.has_value) << item.name.toStdString();

  // Over the right axis the legend shows the newest visible bar.
  const QPoint over_axis(chart.plot->Rect()->right() + 10, 100);
  // The key is still -30 but the point lies 10 pixels to the right of the plot area. There the
  // position decides, and both hub and legend move to the newest bar, 0.
  chart.host.hub.SetCurrentX(-30, chart.plot->mapToGlobal(over_axis));
  EXPECT_EQ(chart.plot->LegendKey(), chart.host.hub.GetCurrentX());
  EXPECT_EQ(chart.plot->LegendKey(), 0);
}

TEST(KLinePlot, MovingAverageOverlayDrawsFourColouredLines) {
  KPlotChart chart;
  ShowAndSettle(&chart.host);
  chart.plot->SetQuota(2048);
  const QColor colours[4] = {QColor(255, 138, 25), QColor(21, 109, 255), QColor(168, 22, 222), QColor(117, 250, 117)};
  for (int i = 0; i < 4; ++i) {
    QCPGraph* g = chart.plot->MAGraph(i);
    ASSERT_NE(g, nullptr) << i;
    EXPECT_TRUE(g->visible());
    EXPECT_EQ(g->pen().color(), colours[i]) << i;
    EXPECT_DOUBLE_EQ(g->pen().widthF(), 1.5);
    EXPECT_FALSE(g->data()->isEmpty());
  }
  const QImage image = Grab(chart.plot);
  KeepGrab(image, QStringLiteral("kline_ma"));
  const QRect inside = chart.plot->Rect()->rect();
  // The graphs' settings alone do not show that anything was painted, so two of the four colours
  // are also looked for in the grabbed picture.
  EXPECT_GT(CountBlended(image, inside, 21, 109, 255), 20);
  EXPECT_GT(CountBlended(image, inside, 168, 22, 222), 20);

  // Another main flag leaves the lines alone and names no indicator.
  LegendLog log;
  chart.plot->SetLegendCallback(log.Callback());
  // Switching to a flag the plot has no legend for still reports once, with a title and no items.
  // Only 0 hides the lines.
  chart.plot->SetQuota(512);
  EXPECT_TRUE(chart.plot->MAGraph(0)->visible());
  ASSERT_EQ(log.legends.size(), 1u);
  EXPECT_EQ(log.legends[0].title, QStringLiteral("unknow"));
  EXPECT_TRUE(log.legends[0].items.empty());

  chart.plot->SetQuota(0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(chart.plot->MAGraph(i)->visible());
}

// Counts the fetches a resume with refresh starts.
class RefreshCountingKLine : public FakeKLine {
 public:
  // Does not call the base class, so a refresh is counted and nothing is fetched.
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

TEST(KLinePlot, ShowResumesTheSubscriptionWithARefreshAndHidePausesIt) {
  RefreshCountingKLine subject;
  stock::KLineController controller(&subject);
  controller.SetSymbol(L"sh600000");
  controller.SetPeriod(1);
  TestHost host(1);
  host.resize(880, 300);
  auto* plot = new KCustomPlot(&controller, &host);
  plot->setGeometry(0, 0, 880, 300);
  // A plot that has not been shown yet already keeps its controller paused.
  ASSERT_TRUE(subject.IsPaused(&controller));

  ShowAndSettle(&host);
  EXPECT_FALSE(subject.IsPaused(&controller));
  EXPECT_EQ(subject.refreshes, 1);
  host.hide();
  EXPECT_TRUE(subject.IsPaused(&controller));
  host.show();
  EXPECT_FALSE(subject.IsPaused(&controller));
  // One refresh for each show: hiding the host adds none, and showing it again brings the second.
  EXPECT_EQ(subject.refreshes, 2);
}

TEST(KLinePlot, ScrollingLeftPastTheLoadedBarsAsksForOneMorePage) {
  FakeKLine subject;
  stock::KLineController controller(&subject);
  TestHost host(1);
  host.resize(880, 300);
  // Joins the controller to the hub's range, so that moving the key axis reaches it and can lead
  // to a request. It is detached again at the end of the test.
  host.hub.AttachRange(&controller);
  auto* plot = new KCustomPlot(&controller, &host);
  plot->setGeometry(0, 0, 880, 300);
  controller.SetSymbol(L"sh600000");
  controller.SetPeriod(1);
  ShowAndSettle(&host);
  StockKLineData bars = DailyBars(360);
  subject.DeliverFromThread(bars);
  // The bars are delivered from another thread, so they reach the controller only while events are
  // processed here.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return controller.Container()->GetCandles()->size() == 360; }));
  ASSERT_EQ(subject.Requests().back().count, 360);

  // Moves the window of about -100.5 to 0.5 to about -400.5. The oldest of the 360 bars has key
  // -359, so the request grows by 120 bars to 480.
  plot->KeyAxis()->MoveRange(-300);
  EXPECT_LT(plot->KeyAxis()->range().lower, -300);
  ASSERT_FALSE(subject.Requests().empty());
  EXPECT_EQ(subject.Requests().back().count, 480);
  host.hub.DetachRange(&controller);
}

TEST(KLinePlot, APlotThatGoesLeavesHubAndController) {
  KPlotChart chart;
  chart.plot->SetQuota(2048);
  ShowAndSettle(&chart.host);
  // Read while the plot is alive, to show that it had registered at all before the counts are
  // expected to fall to 0.
  const size_t observers = chart.controller.Observers();
  const std::size_t crosses = chart.host.hub.CrossLineObserverCount();
  ASSERT_GE(observers, 2u);
  // Deletes the plot before its host. Qt takes a deleted child off its parent's list, so the host
  // does not delete it a second time.
  delete chart.plot;
  EXPECT_EQ(chart.controller.Observers(), 0u);
  EXPECT_LT(chart.host.hub.CrossLineObserverCount(), crosses);
  EXPECT_EQ(chart.host.hub.CrossLineObserverCount(), 0u);
  EXPECT_EQ(chart.host.hub.LayerCount(), 0);
  // Both calls notify whoever is still registered with the hub, so a plot left on its lists would
  // be used here after its deletion.
  chart.host.hub.ShowCrossLine(true);
  chart.host.hub.SetRange(QCPRange(-50.5, 0.5));
}

}  // namespace
