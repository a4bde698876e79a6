/*
 * Checks PieChart alone, by its sizes, figures and painted pixels, and then CashFlow, the panel
 * that feeds it. The panel asks a flow source for a stock and fills the chart from the reply,
 * which can come from another thread and then waits in the event queue. Fakes stand in for the
 * source and the current stock, so tests can count requests and choose when a reply arrives. A
 * queued reply reaches the chart once the test runs the event loop.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <memory>

#include "marketviews/chartside/CashFlow.h"
#include "marketviews/chartside/PieChart.h"
#include "SideFakes.h"
#include "testsupport/QtWait.h"

namespace {

void AddSlices(PieChart& chart, double a, double b, double c, double d) {
  chart.SetPieItem("1", a, QColor(8, 243, 179), "out");
  chart.SetPieItem("2", b, QColor(255, 55, 88), "in");
  chart.SetPieItem("3", c, QColor(252, 103, 127), "small in");
  chart.SetPieItem("4", d, QColor(0, 189, 138), "small out");
}

int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
  }
  return n;
}

TEST(PieChartTest, SizesAndLayout) {
  PieChart chart;
  EXPECT_EQ(chart.minimumSize(), QSize(344, 144));
  chart.resize(400, 240);
  chart.SetBarItem("1", 1, Qt::red, 1, Qt::green, "5日");
  EXPECT_EQ(chart.minimumHeight(), 149);
  chart.SetBarItem("2", 1, Qt::red, 1, Qt::green, "10日");
  EXPECT_EQ(chart.minimumSize(), QSize(344, 161));
  EXPECT_TRUE(chart.PieRect().isNull());  // no ring before four slices
  AddSlices(chart, 1, 1, 1, 1);
  EXPECT_EQ(chart.PieRect().width(), 99);  // min(400 - 2 x 100, 240 - 93 for the bars) - 2 x 24
  chart.resize(344, 161);
  chart.grab();
  // The formula above would give min(344 - 200, 161 - 93) - 48 = 20 here, so the lower limit
  // decides.
  EXPECT_EQ(chart.PieRect().width(), 96);  // never below the smallest ring
  EXPECT_EQ(chart.Bars()[1].rect.top() - chart.Bars()[0].rect.top(), 30);
}

// The id is the key: the return value is false for a new slice and true for an update. The second
// call replaces 300 by 500, so the total is 500 and not 800, and the invalid colour leaves red in
// place.
TEST(PieChartTest, SlicesKeepTheirAbsoluteValue) {
  PieChart chart;
  chart.resize(400, 240);
  EXPECT_FALSE(chart.SetPieItem("1", -300, Qt::red, "a"));
  EXPECT_TRUE(chart.SetPieItem("1", -500, QColor(), ""));
  ASSERT_EQ(chart.Slices().size(), 1u);
  EXPECT_EQ(chart.Slices()[0].value, 500);
  EXPECT_EQ(chart.Total(), 500);
  EXPECT_EQ(chart.Slices()[0].caption, "a");  // an empty caption keeps the old one
  EXPECT_EQ(chart.Slices()[0].colour, QColor(Qt::red));
}

// A total of zero leaves nothing to divide by, so Percent(0, 0) has to give 0.00% and no slice has
// a share to draw. SliceText divides by 10000 and rounds to two places: 123456789 is 12345.6789,
// shown as 12345.68.
TEST(PieChartTest, AllZeroDrawsAGreyCircle) {
  PieChart chart;
  chart.resize(400, 240);
  AddSlices(chart, 0, 0, 0, 0);
  chart.SetBarItem("1", 0, Qt::red, 0, Qt::green, "5日");
  chart.SetBarItem("2", 0, Qt::red, 0, Qt::green, "10日");
  EXPECT_EQ(PieChart::SliceText(0), QString::fromUtf8("0.00万"));
  EXPECT_EQ(PieChart::Percent(0, 0), "0.00%");
  EXPECT_EQ(PieChart::SliceText(123456789), QString::fromUtf8("12345.68万"));
  EXPECT_EQ(PieChart::Percent(1, 3), "33.33%");
  const QImage image = chart.grab().toImage();
  const QRect ring = chart.PieRect();
  for (const QColor& colour : {QColor(8, 243, 179), QColor(255, 55, 88), QColor(252, 103, 127), QColor(0, 189, 138)}) {
    EXPECT_EQ(CountColour(image, ring, colour), 0);
  }
  // The outline: grey-blue at the circle's left edge, nothing inside the ring.
  const QColor edge = image.pixelColor(ring.left(), ring.center().y());
  EXPECT_GT(edge.blue(), 100);
  // Nine pixels in is where the next test finds the coloured band; here it must look like the
  // empty centre.
  EXPECT_EQ(image.pixelColor(ring.left() + 9, ring.center().y()), image.pixelColor(ring.center()));
}

// One slice takes 360 degrees, where an arc's start and end meet, so four sides are sampled to
// catch a ring left open or undrawn.
TEST(PieChartTest, OneSliceHoldingAllDrawsAFullRing) {
  PieChart chart;
  chart.resize(400, 200);
  AddSlices(chart, 0, 100, 0, 0);
  const QImage image = chart.grab().toImage();
  const QRect ring = chart.PieRect();
  const QColor in(255, 55, 88);
  // Every side of the ring in the one colour, the hole empty.
  const int mid = 9;
  EXPECT_EQ(image.pixelColor(ring.left() + mid, ring.center().y()), in);
  EXPECT_EQ(image.pixelColor(ring.right() - mid, ring.center().y()), in);
  EXPECT_EQ(image.pixelColor(ring.center().x(), ring.top() + mid), in);
  EXPECT_EQ(image.pixelColor(ring.center().x(), ring.bottom() - mid), in);
  EXPECT_NE(image.pixelColor(ring.center() + QPoint(0, 20)), in);
}

// The fakes are members so that they outlive the panels, which are given pointers to them, and
// each test starts with fresh counts.
class CashFlowTest : public ::testing::Test {
 protected:
  sidetest::FakeInOut flows;
  sidetest::SideCurrentStock current;
};

// A new stock sets the key even while the panel is hidden, but a refresh needs a visible panel.
// Showing it makes up for the paused one, repeating the same stock adds nothing, and the last
// change, made after hide(), leaves the count at 2.
TEST_F(CashFlowTest, KeysOnceAndRefreshesOnlyWhenShown) {
  CashFlow panel(false, &flows, &current, nullptr);
  EXPECT_EQ(panel.height(), 250);
  panel.SetStock("sh600000");
  panel.SetStock("sh600000");
  EXPECT_EQ(flows.keys.load(), 1);
  EXPECT_EQ(flows.refreshes.load(), 0);  // hidden: paused
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_EQ(flows.refreshes.load(), 1);
  panel.SetStock("sh600000");
  EXPECT_EQ(flows.refreshes.load(), 1);
  panel.SetStock("sz000002");
  EXPECT_EQ(flows.keys.load(), 2);
  EXPECT_EQ(flows.refreshes.load(), 2);
  panel.hide();
  panel.SetStock("sh600000");
  EXPECT_EQ(flows.refreshes.load(), 2);
}

TEST_F(CashFlowTest, RepliesFromAnotherThreadFillTheChart) {
  CashFlow panel(false, &flows, &current, nullptr);
  panel.SetStock("sh600000");
  flows.DeliverFromThread(sidetest::Flows(L"sz000002", 10000));  // not ours
  flows.DeliverFromThread(sidetest::Flows(L"sh600000", 10000));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return panel.Chart()->Slices().size() == 4; }));
  const auto& slices = panel.Chart()->Slices();
  EXPECT_EQ(slices[0].value, 10000);  // main-force outflow first
  EXPECT_EQ(slices[1].value, 20000);
  EXPECT_EQ(slices[3].value, 40000);
  EXPECT_EQ(slices[1].caption, QString::fromUtf8("主力流入"));
  ASSERT_EQ(panel.Chart()->Bars().size(), 2u);
  EXPECT_EQ(panel.Chart()->Bars()[0].inflow, 300000);
  EXPECT_EQ(panel.Chart()->Bars()[1].outflow, 300000);
}

TEST_F(CashFlowTest, AReplyQueuedForADestroyedPanelReachesNothing) {
  auto panel = std::make_unique<CashFlow>(false, &flows, &current, nullptr);
  panel->SetStock("sh600000");
  flows.DeliverFromThread(sidetest::Flows(L"sh600000", 10000));
  panel.reset();  // the reply is still queued
  // A new panel, quite possibly at the same address, for the same stock.
  CashFlow second(false, &flows, &current, nullptr);
  // With the same stock, a check of the symbol alone would let the old reply in, so a reply must
  // be tied to the panel that asked.
  second.SetStock("sh600000");
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(second.Chart()->Slices().empty());
}

// The service has money flows of stocks only: an index or a plate says so
// where a stock's ring and bars would stand, and a stock after it shows them again.
TEST_F(CashFlowTest, AnIndexOrAPlateSaysItHasNoFlows) {
  CashFlow panel(false, &flows, &current, nullptr);
  panel.resize(400, 250);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const struct {
    const char* symbol;
    bool flows;
  } cases[] = {{"sh600000", true}, {"sh000001", false}, {"sz399001", false}, {"bk1001", false}, {"sz000002", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    // Pads the short plate code to eight characters: bk1001 becomes bk100100, the others stay as
    // they are.
    panel.SetStock(QString::fromLatin1(c.symbol).leftJustified(8, '0'));
    QCoreApplication::processEvents();
    auto* note = panel.findChild<QLabel*>("CashNoData");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(panel.Chart()->isVisible(), c.flows);
    EXPECT_EQ(note->isVisible(), !c.flows);
    if (c.flows) continue;
    EXPECT_EQ(note->text(), QString::fromUtf8("暂无资金流向数据"));
    // Drawn whole in the content area, below the caption.
    const QImage image = panel.grab().toImage();
    const QRect content(0, 24, panel.width(), panel.height() - 24);
    EXPECT_TRUE(content.contains(note->geometry())) << note->geometry().y();
    QFont font = note->font();
    const int advance = QFontMetrics(font).horizontalAdvance(note->text());
    EXPECT_LE(advance, note->width());
    // Start values that no pixel has: if no text is drawn, the width comes to -1 - 400 + 1 = -400
    // and the first check fails.
    int left = panel.width(), right = -1;
    for (int y = content.top(); y <= content.bottom(); ++y)
      for (int x = 0; x < panel.width(); ++x)
        if (image.pixelColor(x, y).blue() > 90) left = std::min(left, x), right = std::max(right, x);
    // Painted text may be a little narrower than its advance, which includes the space beside the
    // glyphs.
    EXPECT_GE(right - left + 1, advance - 4);
    EXPECT_LE(right - left + 1, advance + 2);
  }
}

TEST_F(CashFlowTest, FollowsTheCurrentStockWhenAsked) {
  current.Set(L"sh600036");
  CashFlow following(true, &flows, &current, nullptr);
  CashFlow fixed(false, &flows, &current, nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return following.Stock() == "sh600036"; }));
  current.Set(L"sz000002");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return following.Stock() == "sz000002"; }));
  EXPECT_TRUE(fixed.Stock().isEmpty());
  // The following panel is the one observer; the fixed one does not register.
  EXPECT_EQ(current.ObserverCount(), 1u);
}

}  // namespace
