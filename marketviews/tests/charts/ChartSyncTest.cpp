/*
 * Checks the hub that keeps one crosshair key and one visible key range for several charts, then
 * the plot base class whose instances look that hub up. The hub tests call it directly and read
 * what recorders attached as observers were told. Bars have whole-number keys counting down from
 * the newest at 0, so a range ending in halves, such as [-100.5, 0.5], shows keys -100 to 0 in
 * full. A hub needs its container and range before its arrow moves mean anything. The plot tests
 * use real widgets, because they depend on parents, events and layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

#include "ChartHosts.h"

namespace {

using namespace charttest;

// The position observers get when the key did not come from the mouse, so they can tell it from a
// real point.
const QPoint kKeyboard(-1, -1);

// A K-line hub over 360 bars showing [-100.5, 0.5], with a recorder on it.
struct KLineHub {
  KLineHub() {
    controller.Fill(360);
    hub.SetKLineContainer(&controller.container);
    hub.SetRange(QCPRange(-100.5, 0.5));
    hub.AttachCrossLine(&cross);
    hub.AttachRange(&ranges);
    // Drops whatever the set-up reported, so a test counts only the range changes it causes
    // itself.
    ranges.ranges.clear();
  }
  // Members die in reverse order: the recorders first, then the hub, and last the controller,
  // whose container the hub was given by pointer.
  FakeKController controller;
  ChartSync hub{1};
  CrossRecorder cross;
  RangeRecorder ranges;
};

TEST(ChartSyncTest, NewHubMovesNothingAndTellsNobody) {
  ChartSync hub(1);
  CrossRecorder cross;
  RangeRecorder ranges;
  hub.AttachCrossLine(&cross);
  hub.AttachRange(&ranges);
  hub.MoveLeft();
  hub.MoveRight();
  EXPECT_TRUE(cross.calls.empty());
  EXPECT_TRUE(ranges.ranges.empty());
  // "No position" needs its own value because 0 is a real key, that of the newest bar.
  EXPECT_EQ(hub.CurrentKey(), kNoPositionKey);
  EXPECT_EQ(hub.GetCurrentX(), 0);
  EXPECT_EQ(hub.GetRange(), QCPRange(0, 0));

  // A container without data changes nothing either.
  FakeKController empty;
  hub.SetKLineContainer(&empty.container);
  hub.MoveLeft();
  EXPECT_TRUE(cross.calls.empty());
}

TEST(ChartSyncTest, LeftArrowStartsAtNewestThenShiftsRangeAtFirstVisibleBar) {
  KLineHub f;
  f.hub.MoveLeft();
  EXPECT_EQ(f.hub.CurrentKey(), 0);
  f.hub.MoveLeft();
  EXPECT_EQ(f.hub.CurrentKey(), -1);
  ASSERT_EQ(f.cross.calls.size(), 2u);
  EXPECT_EQ(f.cross.calls.back(), std::make_pair(-1.0, kKeyboard));
  EXPECT_TRUE(f.ranges.ranges.empty());

  f.hub.SetCurrentX(-100, kKeyboard);  // the first visible bar
  // One step past the left edge moves both bounds by one key, from [-100.5, 0.5] to [-101.5,
  // -0.5]. The width stays the same and range observers are told once.
  f.hub.MoveLeft();
  EXPECT_EQ(f.hub.CurrentKey(), -101);
  EXPECT_EQ(f.hub.GetRange(), QCPRange(-101.5, -0.5));
  ASSERT_EQ(f.ranges.ranges.size(), 1u);
  EXPECT_EQ(f.ranges.ranges[0], QCPRange(-101.5, -0.5));

  // At the oldest loaded bar nothing shifts and the crosshair stays.
  f.hub.SetRange(QCPRange(-359.5, -258.5));
  f.ranges.ranges.clear();
  // 360 bars have keys -359 to 0, so there is no bar further left to scroll to.
  f.hub.SetCurrentX(-359, kKeyboard);
  f.hub.MoveLeft();
  EXPECT_EQ(f.hub.CurrentKey(), -359);
  EXPECT_EQ(f.hub.GetRange(), QCPRange(-359.5, -258.5));
  EXPECT_TRUE(f.ranges.ranges.empty());
}

TEST(ChartSyncTest, RightArrowStartsAtFirstVisibleBarThenShiftsAtLastVisible) {
  KLineHub f;
  f.hub.MoveRight();  // the oldest loaded key, clamped into the visible range
  EXPECT_EQ(f.hub.CurrentKey(), -100);

  f.hub.SetRange(QCPRange(-200.5, -99.5));
  f.ranges.ranges.clear();
  f.hub.SetCurrentX(-100, kKeyboard);
  // The last key shown in [-200.5, -99.5] is -100, and newer bars exist, so the range follows the
  // crosshair by one key.
  f.hub.MoveRight();
  EXPECT_EQ(f.hub.CurrentKey(), -99);
  EXPECT_EQ(f.hub.GetRange(), QCPRange(-199.5, -98.5));
  EXPECT_EQ(f.ranges.ranges.size(), 1u);

  f.hub.SetRange(QCPRange(-100.5, 0.5));
  f.ranges.ranges.clear();
  f.hub.SetCurrentX(0, kKeyboard);
  // Key 0 is the newest bar, so here the data stops the move and not the range.
  f.hub.MoveRight();
  EXPECT_EQ(f.hub.CurrentKey(), 0);
  EXPECT_EQ(f.hub.GetRange(), QCPRange(-100.5, 0.5));
  EXPECT_TRUE(f.ranges.ranges.empty());
}

TEST(ChartSyncTest, SetCurrentXClampsIntoRangeAndData) {
  KLineHub f;
  // The bounds are first drawn in by half a key, then the data limits apply. [-100.5, 0.5] allows
  // -100 to 0. [-400.5, -300.5] allows -390, but the oldest bar raises it to -359. [-3.5, -3.2]
  // gives -3 and -3.7, which are the wrong way round until swapped, and 7 then lands on -3.
  const struct {
    QCPRange range;
    double x;
    double stored;
  } cases[] = {
      {{-100.5, 0.5}, 500, 0},        // beyond the newest bar
      {{-100.5, 0.5}, -300, -100},    // left of the range: half a key inside
      {{-100.5, 0.5}, -42, -42},
      {{-400.5, -300.5}, -390, -359},  // the range reaches past the data
      {{-3.5, -3.2}, 7, -3},           // narrower than a key: bounds swapped
  };
  for (const auto& c : cases) {
    f.hub.SetRange(c.range);
    f.hub.SetCurrentX(c.x, QPoint(5, 6));
    EXPECT_EQ(f.hub.CurrentKey(), c.stored) << c.x;
    // Observers get the clamped key, not the requested x, while the mouse point passes through
    // unchanged.
    EXPECT_EQ(f.cross.calls.back(), std::make_pair(c.stored, QPoint(5, 6)));
  }
}

TEST(ChartSyncTest, HiddenCrosshairReportsNewestVisibleKeyByKeyboard) {
  KLineHub f;
  f.hub.SetRange(QCPRange(-50.5, -9.5));
  f.hub.SetCurrentX(-20, QPoint(3, 3));
  f.hub.ShowCrossLine(false);
  EXPECT_EQ(f.hub.CurrentKey(), kNoPositionKey);
  // With no key stored, the newest visible one is reported: -9.5 less half a key is -10. The old
  // mouse point (3, 3) is not repeated, and reporting does not bring the crosshair back.
  f.hub.NotifyCrossLine(0);
  EXPECT_EQ(f.cross.calls.back(), std::make_pair(-10.0, kKeyboard));
  EXPECT_EQ(f.hub.CurrentKey(), kNoPositionKey);

  f.hub.SetRange(QCPRange(-100.5, 0.5));
  f.hub.MoveLeft();  // starts again from the newest key
  EXPECT_EQ(f.hub.CurrentKey(), 0);
}

TEST(ChartSyncTest, ObserverAttachedTwiceIsToldTwiceUntilDetachedOnce) {
  KLineHub f;
  CrossRecorder twice;
  f.hub.AttachCrossLine(&twice);
  f.hub.AttachCrossLine(&twice);
  f.hub.NotifyCrossLine(0);
  EXPECT_EQ(twice.calls.size(), 2u);
  // Detaching removes one of the two entries, so the next round adds a single call: 2 + 1 = 3.
  f.hub.DetachCrossLine(&twice);
  f.hub.NotifyCrossLine(0);
  EXPECT_EQ(twice.calls.size(), 3u);
}

// An observer that leaves the hub from inside its own notification.
struct LeavingObserver : CrossLineObserver {
  void OnUpdate2(const double&, const QPoint&) override {
    ++calls;
    hub->DetachCrossLine(this);
  }
  // Must be set before attaching, as the callback uses it unchecked.
  ChartSync* hub = nullptr;
  int calls = 0;
};

TEST(ChartSyncTest, ObserverMayDetachWhileBeingTold) {
  KLineHub f;
  LeavingObserver leaving;
  leaving.hub = &f.hub;
  f.hub.AttachCrossLine(&leaving);
  CrossRecorder after;
  // Attached behind the leaving observer on purpose: a loop over a list that shrinks under it
  // could skip this one.
  f.hub.AttachCrossLine(&after);
  f.cross.calls.clear();
  f.hub.NotifyCrossLine(0);
  f.hub.NotifyCrossLine(0);
  EXPECT_EQ(leaving.calls, 1);
  EXPECT_EQ(f.cross.calls.size(), 2u);
  EXPECT_EQ(after.calls.size(), 2u);
}

TEST(ChartSyncTest, MinuteHubOnlyClampsItsCrosshair) {
  FakeTController controller;
  controller.container.Update({MinuteDay(20240517)});
  ChartSync hub(0);
  hub.SetTLineContainer(&controller.container);
  hub.SetRange(QCPRange(-120.5, 0.5));
  RangeRecorder ranges;
  hub.AttachRange(&ranges);
  hub.SetCurrentX(-120, kKeyboard);
  // -120 is the first visible key. A K-line hub would scroll here, but the minute hub keeps its
  // range though the day has older minutes.
  hub.MoveLeft();
  EXPECT_EQ(hub.CurrentKey(), -120);
  EXPECT_EQ(hub.GetRange(), QCPRange(-120.5, 0.5));
  EXPECT_TRUE(ranges.ranges.empty());
}

TEST(ChartSyncTest, ShowCrossLineShowsAndHidesEveryLayer) {
  TestHost host(1);
  FakeKController controller;
  auto* a = new TestPlot(&host, &controller, nullptr);
  auto* b = new TestPlot(&host, &controller, nullptr);
  EXPECT_EQ(host.hub.LayerCount(), 2);
  host.hub.ShowCrossLine(false);
  EXPECT_FALSE(a->layer->visible());
  EXPECT_FALSE(b->layer->visible());
  host.hub.ShowCrossLine(true);
  EXPECT_TRUE(a->layer->visible());
  EXPECT_TRUE(b->layer->visible());
  delete b;  // its layer leaves the hub
  EXPECT_EQ(host.hub.LayerCount(), 1);
  // Has no expectation: it must simply run with one layer left, without touching the deleted one.
  host.hub.ReplotAll();
}

// ---- plot base ----

TEST(PlotBaseTest, DarkEmptyPlotWithoutAxisRect) {
  CustomPlotBase plot;
  plot.resize(120, 80);
  EXPECT_EQ(plot.axisRectCount(), 0);
  EXPECT_EQ(plot.xAxis, nullptr);
  EXPECT_EQ(plot.yAxis, nullptr);
  // Null axes stand for the plot's own, and this plot has none, so no bars can be made.
  EXPECT_EQ(plot.AddBars(nullptr, nullptr), nullptr);
  EXPECT_EQ(plot.font().pixelSize(), 10);
  EXPECT_TRUE(plot.hasMouseTracking());
  EXPECT_EQ(plot.FindChartSync(), nullptr);
  plot.ShowLayerItems(1);  // no item layer: nothing happens
  plot.HideLayerItems(1);
  ShowAndSettle(&plot);
  const QImage image = Grab(&plot);
  EXPECT_EQ(image.pixelColor(60, 40), QColor(20, 22, 23));
}

TEST(PlotBaseTest, MarginGroupOwnOrShared) {
  CustomPlotBase own;
  ASSERT_NE(own.GetMarginGroup(), nullptr);
  EXPECT_EQ(own.GetMarginGroup()->parent(), &own);
  QCPMarginGroup* shared = new QCPMarginGroup(&own);
  // The group is a child of `own`, which is declared first and so outlives both plots sharing it.
  CustomPlotBase a(nullptr, shared), b(nullptr, shared);
  EXPECT_EQ(a.GetMarginGroup(), shared);
  EXPECT_EQ(b.GetMarginGroup(), shared);
}

TEST(PlotBaseTest, BarsOnlyOnTheirOwnPlotsAxes) {
  TestHost host(1);
  FakeKController controller;
  TestPlot plot(&host, &controller, nullptr);
  TestPlot other(&host, &controller, nullptr);
  QCPBars* bars = plot.AddBars(nullptr, nullptr);
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->keyAxis(), plot.xAxis);
  // One foreign axis is enough for a refusal, even when the other belongs to the plot.
  EXPECT_EQ(plot.AddBars(other.xAxis, plot.yAxis), nullptr);
  EXPECT_TRUE(plot.RemoveBars(bars));
  EXPECT_EQ(plot.plottableCount(), 0);
  EXPECT_EQ(plot.FindChartSync(), &host.hub);
}

// Counts the wheel turns that reach it.
class WheelParent : public QWidget {
 public:
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    ++wheels;
    // Accepting ends the event's way up, so a turn is counted once.
    e->accept();
  }
};

TEST(PlotBaseTest, WheelWithoutModifierReachesTheParent) {
  // A plain turn is left to the parent, for instance to scroll it; with Ctrl or Shift the plot
  // keeps it.
  const struct {
    Qt::KeyboardModifiers modifiers;
    int reaching;
  } cases[] = {{Qt::NoModifier, 1}, {Qt::ControlModifier, 0}, {Qt::ShiftModifier, 0}};
  for (const auto& c : cases) {
    WheelParent parent;
    auto* plot = new CustomPlotBase(&parent);
    plot->resize(100, 100);
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, c.modifiers,
                      Qt::NoScrollPhase, false);
    // As from the window system (sendEvent would clear the mark): Qt passes
    // only such wheel turns on to parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(plot, &wheel);
    EXPECT_EQ(parent.wheels, c.reaching) << c.modifiers;
  }
}

TEST(PlotBaseTest, TimeLabelsOnlyOnLowestVisiblePane) {
  CustomPlotBase plot;
  QCPAxisRect* panes[3];
  for (int i = 0; i < 3; ++i) {
    panes[i] = new QCPAxisRect(&plot);  // with default axes
    plot.plotLayout()->addElement(i, 0, panes[i]);
    // Starts with the middle pane's labels off and the others on, so the update has to change both
    // visible panes to pass.
    panes[i]->axis(QCPAxis::atBottom)->setTickLabels(i != 1);
  }
  panes[2]->setVisible(false);
  plot.UpdateBottomAxisLabels();
  EXPECT_FALSE(panes[0]->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_TRUE(panes[1]->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_TRUE(panes[2]->axis(QCPAxis::atBottom)->tickLabels());  // hidden: as it was
}

}  // namespace
