/*
 * Tests the range marker on a K-line chart and the statistics window that belongs to it. The
 * marker tests drive a fake host with simulated presses, moves and releases, then compare the
 * mark's two edge keys with the bar count that the statistics show. Keys count bars back from the
 * newest, which is 0, so older bars have negative keys and both edges belong to the range. The
 * window tests fill the statistics from a fixed record and check texts, colours, step signals and
 * how the window follows another one.
 */
#include <gtest/gtest.h>

#include <QWindow>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include "HostFakes.h"
#include "marketviews/hosts/AreaMark.h"
#include "marketviews/hosts/RangeDataStatistics.h"
#include "testsupport/QtWait.h"

namespace {

using namespace hosttest;
using testsupport::QtWaitFor;

// A host with the statistics open on keys `from`..`to`, the key range
// leaving room right of the newest bar.
struct MarkedHost : KHost {
  MarkedHost(int from, int to) {
    // The newest bar has key 0, so an upper bound of 6.5 keeps a pointer at key 4 inside the
    // visible range. A drag there meets the limit of the data, not the border of the axis rect.
    plot->xAxis->setRange(-50.5, 6.5);
    // The answer is created before the gesture and lives until the constructor ends, so it is in
    // place during the press, move and release that open the statistics.
    MenuAnswer answer(QStringLiteral("区域统计"));
    Press(plot, QPoint(X(from), Y()));
    Move(plot, QPoint(X(to), Y()));
    Release(plot, QPoint(X(to), Y()));
    // Read only after the release, because the tests need the mark as the finished selection
    // leaves it.
    mark = widget->Mark();
  }
  AreaMark* mark = nullptr;
};

TEST(RoundToKey, HalvesGoUp) {
  const struct {
    double x;
    // Halves go towards positive infinity, not away from zero: -2.5 gives -2, where std::round
    // would give -3.
    int key;
  } cases[] = {{-2.5, -2}, {-2.6, -3}, {-2.4, -2}, {0.5, 1}, {3.0, 3}, {-0.2, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.key, RoundToKey(c.x)) << c.x;
}

TEST(AreaMark, DraggingPastTheNewestBarStopsThere) {
  const struct {
    const char* name;
    int press_key;  // where the drag starts
    int to_key;     // where the pointer goes
    int left, right;
  } cases[] = {
      {"the right edge", -10, 4, -30, 0},
      {"the whole band keeps its width", -20, -5, -20, 0},
      {"the left edge within the data", -30, -25, -25, -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedHost h(-30, -10);
    ASSERT_TRUE(h.mark->IsMarkVisible());
    Press(h.plot, QPoint(h.X(c.press_key), h.Y() + 30));
    Move(h.plot, QPoint(h.X(c.to_key), h.Y() + 30));
    Release(h.plot, QPoint(h.X(c.to_key), h.Y() + 30));
    EXPECT_EQ(c.left, h.mark->GetKey(true));
    EXPECT_EQ(c.right, h.mark->GetKey(false));
    // The statistics follow the mark.
    EXPECT_EQ(QString::number(c.right - c.left + 1), h.widget->Statistics()->CountLabel()->text());
  }
}

TEST(AreaMark, ARefusedStepKeepsTheEdgeAndTheLastPoint) {
  MarkedHost h(-30, -10);
  // The refused point lies 30 pixels left of the rect, so it is a distance in pixels and not in
  // keys.
  const int inner_left = h.plot->axisRect()->rect().left();
  const QPoint start(h.X(-30), h.Y() + 30);
  Press(h.plot, start);
  // Left of the axis rect: the host refuses.
  Move(h.plot, QPoint(inner_left - 30, start.y()));
  // Both the key and the pixel position are checked, since a refused step must change neither of
  // them.
  EXPECT_EQ(-30, h.mark->GetKey(true));
  EXPECT_EQ(h.X(-30), h.mark->GetPosition(true));
  // The next step is measured from the press, not from the refused point.
  Move(h.plot, QPoint(h.X(-28), start.y()));
  Release(h.plot, QPoint(h.X(-28), start.y()));
  // The press was at -30 and the pointer is now at -28, so the left edge moves two bars. Had the
  // refused point become the new reference, the step would have come out larger.
  EXPECT_EQ(-28, h.mark->GetKey(true));
  EXPECT_EQ(-10, h.mark->GetKey(false));
}

TEST(AreaMark, AReleaseOnTheCloseBoxClosesItAlsoAfterADrag) {
  {
    SCOPED_TRACE("a click");
    MarkedHost h(-30, -10);
    QSignalSpy closed(h.mark, &AreaMark::Close);
    const QPoint box = h.mark->CloseBox().center();
    Press(h.plot, box);
    // The press alone only changes the box's state; the mark closes on the release.
    EXPECT_EQ(2, h.mark->CloseState());
    Release(h.plot, box);
    EXPECT_EQ(1, closed.count());
    EXPECT_FALSE(h.mark->IsMarkVisible());
    EXPECT_FALSE(h.widget->Statistics()->isVisible());
    EXPECT_EQ(1, h.widget->State());
    EXPECT_EQ(QCP::srmCustom, h.plot->selectionRectMode());
  }
  {
    SCOPED_TRACE("a band drag ending on the box");
    MarkedHost h(-30, -10);
    QSignalSpy closed(h.mark, &AreaMark::Close);
    Press(h.plot, QPoint(h.X(-20), h.Y() + 30));
    Move(h.plot, QPoint(h.X(-22), h.Y() + 30));
    // Two bars to the left turn -30..-10 into -32..-12. The assertion proves that a drag really
    // took place before the release.
    ASSERT_EQ(-32, h.mark->GetKey(true));
    // The box moves with the band's right edge, so its centre has to be read after the move.
    Release(h.plot, h.mark->CloseBox().center());
    EXPECT_EQ(1, closed.count());
    EXPECT_FALSE(h.mark->IsMarkVisible());
  }
  {
    SCOPED_TRACE("a press on the box released elsewhere");
    MarkedHost h(-30, -10);
    QSignalSpy closed(h.mark, &AreaMark::Close);
    Press(h.plot, h.mark->CloseBox().center());
    // Key -45 lies outside the band, well away from the box. The release there must cancel the
    // pending close and put the box's state back to 0.
    Release(h.plot, QPoint(h.X(-45), h.Y()));
    EXPECT_EQ(0, closed.count());
    EXPECT_TRUE(h.mark->IsMarkVisible());
    EXPECT_EQ(0, h.mark->CloseState());
  }
}

TEST(AreaMark, DrawsDashedEdgesABandAndTheCloseBox) {
  MarkedHost h(-30, -10);
  const QImage image = h.plot->grab().toImage();
  const QRect inner = h.plot->axisRect()->rect();
  // The close box is black with a white cross, in the band's top-right corner.
  const QRect box = h.mark->CloseBox();
  EXPECT_EQ(h.X(-10) - 3, box.right());
  EXPECT_EQ(inner.top() + 2, box.top());
  EXPECT_EQ(QSize(15, 15), box.size());
  // Under the band's light veil.
  EXPECT_GT(50, image.pixelColor(box.left() + 1, box.top() + 1).red());
  // The expected bound comes first in these macros: the corner's red must be below 50 and the
  // centre's above 230.
  EXPECT_LT(230, image.pixelColor(box.center()).red());
  // A yellow dash somewhere on each edge.
  for (int x : {h.X(-30), h.X(-10)}) {
    bool yellow = false;
    // The edges are dashed, so a single row could fall into a gap; the scan goes down the column
    // until it meets a yellow pixel. It starts 20 pixels down, below the close box, which ends 16
    // pixels under the top.
    for (int y = inner.top() + 20; y < inner.bottom() && !yellow; ++y) {
      const QColor c = image.pixelColor(x, y);
      yellow = c.red() > 200 && c.green() > 200 && c.blue() < 80;
    }
    EXPECT_TRUE(yellow) << x;
  }
}

TEST(AreaMark, TheStatisticsStepsMoveTheMarkOneBar) {
  const struct {
    const char* name;
    const char* date;    // "RDSStartDate" or "RDSEndDate"
    const char* button;  // "LeftButton" or "RightButton"
    int left, right;
  } cases[] = {
      {"start forward", "RDSStartDate", "RightButton", -29, -10},
      {"start back", "RDSStartDate", "LeftButton", -31, -10},
      {"end back", "RDSEndDate", "LeftButton", -30, -11},
      {"end forward", "RDSEndDate", "RightButton", -30, -9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedHost h(-30, -10);
    RangeDataStatistics* stats = h.widget->Statistics();
    // The two date labels hold buttons with the same object names, so the label is looked up first
    // and the button inside it.
    stats->findChild<DateLabel*>(c.date)->findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(c.left, h.mark->GetKey(true));
    EXPECT_EQ(c.right, h.mark->GetKey(false));
    // Stepping the start forward leaves -29..-10, which is 20 bars; stepping it back gives
    // -31..-10, which is 22.
    EXPECT_EQ(QString::number(c.right - c.left + 1), stats->CountLabel()->text());
  }
  // The end cannot step past the newest bar.
  MarkedHost h(-5, 0);
  h.widget->Statistics()->EndDate()->findChild<QPushButton*>("RightButton")->click();
  EXPECT_EQ(0, h.mark->GetKey(false));
  // From -5 to 0 is 6 bars, the same count as before the refused step.
  EXPECT_EQ("6", h.widget->Statistics()->CountLabel()->text());
}

// --- the statistics window alone ---

stock::KLineRangeStatistics Record() {
  // The figures agree with each other on a base of 10, the previous close: 9.5 is 5% below it, and
  // 10.8 - 9.4 = 1.4 is an amplitude of 14%. Of three bars one rises and one falls, which leaves
  // one flat. Turnover is already in percent, while the change and the amplitude are fractions.
  stock::KLineRangeStatistics r;
  r.first_date = 20160301;
  r.last_date = 20160303;
  r.count = 3;
  r.rising = 1;
  r.falling = 1;
  r.first_preclose = 10;
  r.first_open = 10.5;
  r.last_close = 9.5;
  r.mean_close = 10;
  r.change_ratio = -0.05;
  r.low = 9.4;
  r.high = 10.8;
  r.turnover = 1.234;
  r.amplitude = 0.14;
  r.volume = 12345;
  r.amount = 9999;
  return r;
}

QStringList Values(const RangeDataStatistics& w) {
  QStringList v;
  for (int i = 0; i < 13; ++i) v << w.Pair(i)->Value()->text();
  return v;
}

// Reads the dynamic property that carries the colour: 1 for rising, 2 for falling, 0 for neutral.
QList<int> Colours(const RangeDataStatistics& w) {
  QList<int> c;
  for (int i = 0; i < 13; ++i) c << w.Pair(i)->Value()->property("textcolor").toInt();
  return c;
}

TEST(RangeStatistics, ShowsTheRecordWithItsColours) {
  RangeDataStatistics w;
  EXPECT_EQ(QSize(420, 140), w.size());
  w.SetData(Record());
  EXPECT_EQ("2016-03-01", w.StartDate()->Label()->text());
  EXPECT_EQ("2016-03-03", w.EndDate()->Label()->text());
  EXPECT_EQ("3", w.CountLabel()->text());
  // A volume of 12345 is shown in units of ten thousand, cut to two decimals as 1.23, while 9999
  // further down stays a plain number.
  EXPECT_EQ(QStringList({"10.50", "9.50", "10.00", "-5.00%", "9.40", "10.80", "1.23%", "14.00%", "1.23万手", "9999",
                         "1", "1", "1"}),
            Values(w));
  // Prices are compared with the previous close of 10: 10.50 is 1, 9.50 is 2 and 10.00 is 0.
  // Turnover, amplitude, volume and amount stay neutral whatever their size.
  EXPECT_EQ(QList<int>({1, 2, 0, 2, 2, 1, 0, 0, 0, 0, 1, 2, 0}), Colours(w));

  // Base 0: no change, no amplitude, every price above the base.
  stock::KLineRangeStatistics zero = Record();
  zero.first_preclose = 0;
  zero.change_ratio = 0;
  zero.amplitude = 0;
  zero.volume = 9999;
  w.SetData(zero);
  EXPECT_EQ("0.00%", w.Pair(3)->Value()->text());
  EXPECT_EQ("0.00%", w.Pair(7)->Value()->text());
  EXPECT_EQ("9999手", w.Pair(8)->Value()->text());
  EXPECT_EQ(QList<int>({1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 2, 0}), Colours(w));
}

// Looks for one pixel within 40 of the wanted colour on each channel. The tolerance lets the
// blended pixels of smoothed text count as a match.
bool HasColour(const QImage& image, QColor want) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
          std::abs(c.blue() - want.blue()) < 40)
        return true;
    }
  return false;
}

TEST(RangeStatistics, RisingFallingAndFlatCountsAreRedGreenAndGrey) {
  RangeDataStatistics w;
  w.SetData(Record());
  w.show();
  ASSERT_TRUE(QtWaitFor([&] { return w.isVisible(); }));
  const struct {
    int pair;
    QColor colour;
  } cases[] = {{10, QColor(0xff, 0x37, 0x58)}, {11, QColor(0x08, 0xf3, 0xb3)}, {12, QColor(0x8f, 0xa2, 0xad)}};
  for (const auto& c : cases) {
    const QImage image = w.Pair(c.pair)->Value()->grab().toImage();
    EXPECT_TRUE(HasColour(image, c.colour)) << c.pair;
  }
  // A value that turns from red to grey is drawn grey.
  w.Pair(10)->SetTextColor(0);
  EXPECT_FALSE(HasColour(w.Pair(10)->Value()->grab().toImage(), QColor(0xff, 0x37, 0x58)));
}

TEST(RangeStatistics, DatesShowWhole) {
  RangeDataStatistics w;
  w.SetData(Record());
  w.show();
  ASSERT_TRUE(QtWaitFor([&] { return w.isVisible(); }));
  for (DateLabel* date : {w.StartDate(), w.EndDate()}) {
    EXPECT_GE(date->width(), 84);
    QLabel* label = date->Label();
    // The text's advance must fit the label's contents rect, or the date would be cut off.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
  }
}

TEST(RangeStatistics, OneBarOffersOnlyTheOuterSteps) {
  RangeDataStatistics w;
  stock::KLineRangeStatistics one = Record();
  // With equal dates, moving the start forward or the end back would leave no bar in the range, so
  // those two buttons must send nothing.
  one.last_date = one.first_date;
  one.count = 1;
  w.SetData(one);
  QSignalSpy steps(&w, &RangeDataStatistics::RangeChanged);
  const struct {
    DateLabel* label;
    const char* button;
    bool offered;
    bool left, forward;
  } cases[] = {
      {w.StartDate(), "RightButton", false, true, true},
      {w.EndDate(), "LeftButton", false, false, false},
      {w.StartDate(), "LeftButton", true, true, false},
      {w.EndDate(), "RightButton", true, false, true},
  };
  for (const auto& c : cases) {
    // The spy gathers signals over the whole loop, so it is emptied to count each click on its
    // own.
    steps.clear();
    c.label->findChild<QPushButton*>(c.button)->click();
    ASSERT_EQ(c.offered ? 1 : 0, steps.count()) << c.button;
    if (c.offered) {
      // Argument 2 tells whether the start was stepped and argument 3 whether the step goes
      // forward. The count is asserted first because steps[0] exists only after a signal.
      EXPECT_EQ(c.left, steps[0][2].toBool());
      EXPECT_EQ(c.forward, steps[0][3].toBool());
    }
  }
  // The labels wait for the next record.
  EXPECT_EQ("2016-03-01", w.StartDate()->Label()->text());
}

TEST(RangeStatistics, FollowsTheMainWindow) {
  QWidget main;
  main.setGeometry(100, 100, 600, 400);
  // The main window is shown first because a widget has no window handle until its native window
  // is created, and the transient parent is compared with that handle.
  main.show();
  ASSERT_TRUE(QtWaitFor([&] { return main.isVisible(); }));
  RangeDataStatistics w;
  w.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w.FollowWindow(&main);
  w.move(300, 300);
  w.ShowWindow();
  // Stacked over the window it follows, whatever the window manager does
  // with a stays-on-top tool window when that window is activated.
  ASSERT_NE(w.windowHandle(), nullptr);
  EXPECT_EQ(w.windowHandle()->transientParent(), main.windowHandle());

  main.showMinimized();
  EXPECT_TRUE(QtWaitFor([&] { return !w.isVisible(); }));
  // Minimising hides the window but keeps the wish to show it, and that wish is what brings it
  // back on restore.
  EXPECT_TRUE(w.IsWindowWanted());
  main.showNormal();
  EXPECT_TRUE(QtWaitFor([&] { return w.isVisible(); }));

  const QPoint before = w.pos();
  main.move(main.pos() + QPoint(40, 25));
  EXPECT_TRUE(QtWaitFor([&] { return w.pos() == before + QPoint(40, 25); }));

  // Closed by the user: a restore leaves it hidden.
  w.findChild<QPushButton*>("RDSCloseButton")->click();
  EXPECT_FALSE(w.IsWindowWanted());
  main.showMinimized();
  main.showNormal();
  // Nothing is expected to happen here, so there is no condition to wait for; the pending events
  // are run before the window is checked to be still hidden.
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  main.hide();
  // Asking for the window while the main one is hidden renews the wish that the close button
  // cleared, so showing the main window brings it up.
  w.ShowWindow();
  main.show();
  EXPECT_TRUE(QtWaitFor([&] { return w.isVisible(); }));
  main.hide();
  EXPECT_TRUE(QtWaitFor([&] { return !w.isVisible(); }));
}

}  // namespace
