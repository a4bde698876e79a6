/*
 * Drives the profitable-effect tile through a fake subject and reads back what a user would see.
 * Answers go in through Deliver, which also runs the queued posts, and the tests then look at the
 * curve's keys, the legend, the tool tip, the axes and the drawn pixels. Mouse moves are sent to
 * the plot and the leave event to the tile. The last two tests build the tile by hand, because
 * they check what happens before Construct.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <qcustomplot.h>

#include "ChartHosts.h"
#include "OverviewFakes.h"
#include "common/MarketStatus.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/tiles/ProfitableEffect.h"

namespace {

using namespace overviewtest;

const QString kName = QString::fromUtf8("昨日涨停股平均 ");

QString Legend(const char* value) { return kName + QString::fromLatin1(value); }

// The constructor follows the order the tile needs: size, Construct, show, then a wait for
// exposure. EXPECT is used there because gtest's fatal ASSERT macros return from the function and
// do not compile in a constructor.
struct EffectTile {
  EffectTile() : tile(&subject, nullptr) {
    tile.resize(480, 300);
    tile.Construct();
    tile.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tile));
  }
  // The posts run before this returns, so callers can read the curve and the legend on the next
  // line.
  void Deliver(const MoneyEffectItems& items) {
    subject.Deliver(items);
    RunOverviewPosts();
  }
  QCustomPlot* Plot() { return tile.Plot(); }
  // Replots at once so that coordToPixel works from the current axis rect, not from a layout older
  // than the last delivery. The height is the middle of the rect, so just the key decides what is
  // hovered.
  QPoint At(double key) {
    Plot()->replot(QCustomPlot::rpImmediateRefresh);
    return QPoint(qRound(Plot()->xAxis->coordToPixel(key)), Plot()->axisRect()->center().y());
  }
  void Move(const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Plot(), &move);
  }
  void Leave() {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
  }
  QString LegendText() { return tile.LegendLabel()->text(); }
  bool ToolTipShown() { return Plot()->layer(GraphToolTip::kLayer)->visible(); }
  QVector<double> Keys() {
    QVector<double> keys;
    for (const QCPGraphData& p : *tile.Graph()->data()) keys << p.key;
    return keys;
  }

  // Declared before the tile, which holds its address, so that it is destroyed after the tile.
  FakeMoneyEffect subject;
  ProfitableEffect tile;
};

// Ten minutes of the morning: 9:30 gives 0.5, then +0.1 a minute.
MoneyEffectItems Morning() {
  MoneyEffectItems items;
  // Times are hour and minute digits, so adding m works just within one hour. The last point is
  // 939 with 0.5 + 9 * 0.1 = 1.4, the "1.40%" the legend tests expect.
  for (int m = 0; m < 10; ++m) items.push_back({930 + m, 0.5 + m * 0.1});
  return items;
}

TEST(ProfitableEffectTest, TimesMapToMinutesOfTheSession) {
  EffectTile t;
  // Keys count minutes of trading: 930 is 0, 1000 is 30 and 1130 is 120. The lunch break takes no
  // room, so 1300 is 121 and 1500 is 241. Times in the break (1131, 1200, 1259), outside the
  // session (929, 1501, 0) or with an impossible minute (975) leave no point.
  t.Deliver({{930, 1}, {1000, 1}, {1130, 1}, {1131, 1}, {1200, 1}, {1259, 1}, {1300, 1},
             {1400, 1}, {1500, 1}, {1501, 1}, {929, 1}, {975, 1}, {0, 1}});
  EXPECT_EQ(t.Keys(), (QVector<double>{0, 30, 120, 121, 181, 241}));
  // The way back from key to clock time has to skip the lunch break too: 241 reads 15:00 and 121
  // reads 13:00.
  EXPECT_EQ(t.tile.ToolTip()->BoxText(241).right(5), "15:00");
  EXPECT_EQ(t.tile.ToolTip()->BoxText(121).right(5), "13:00");
}

TEST(ProfitableEffectTest, AxesTicksAndCurveColour) {
  EffectTile t;
  EXPECT_EQ(t.LegendText(), kName) << "before the first answer";
  EXPECT_EQ(t.tile.Graph()->name(), kName);
  // The -12 lies below the fixed -10 to 10 axis on purpose, and the last value, 8, is the one the
  // legend must end on.
  t.Deliver({{930, -12}, {1000, 2.5}, {1300, 4}, {1500, 8}});
  QCustomPlot* plot = t.Plot();
  // QCustomPlot fills the tick vectors while it replots, so the picture is taken before they are
  // read.
  const QImage image = charttest::Grab(plot);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 242));
  EXPECT_EQ(plot->yAxis->range(), QCPRange(-10, 10));
  EXPECT_EQ(plot->xAxis->tickVector(), (QVector<double>{0, 60, 120, 180, 241}));
  EXPECT_EQ(plot->xAxis->tickVectorLabels(),
            (QVector<QString>{"9:30", "10:30", "11:30 / 13:00", "14:00", "15:00"}));
  EXPECT_EQ(plot->yAxis->tickVector(), (QVector<double>{-10, 0, 10}));
  EXPECT_EQ(plot->yAxis->tickVectorLabels(), (QVector<QString>{"-10%", "0%", "10%"}));
  EXPECT_EQ(plot->xAxis->tickLabelColor(), QColor(204, 204, 204));
  EXPECT_EQ(plot->yAxis->tickLabelColor(), QColor(255, 204, 51));
  EXPECT_EQ(plot->xAxis->tickLabelFont().pixelSize(), 10);
  EXPECT_EQ(plot->yAxis->tickLabelFont().pixelSize(), 9);
  EXPECT_GT(charttest::CountColour(image, plot->axisRect()->rect(), 101, 13, 134, 20), 20);
  // The curve's pixels stay inside the axis rect: -12 is drawn at the bottom edge.
  const QRect below(0, plot->axisRect()->rect().bottom() + 2, image.width(), 40);
  EXPECT_EQ(charttest::CountColour(image, below, 101, 13, 134, 20), 0);
  charttest::KeepGrab(image, "money_effect");
  EXPECT_EQ(t.LegendText(), Legend("8.00%"));
}

TEST(ProfitableEffectTest, AnEmptyAnswerClearsTheCurve) {
  EffectTile t;
  t.Deliver(Morning());
  EXPECT_EQ(t.LegendText(), Legend("1.40%"));
  EXPECT_EQ(t.tile.Graph()->name(), Legend("1.40%"));
  // An empty answer is not the same as no answer: the legend now reads "--%", while before the
  // first delivery it was the bare name.
  t.Deliver({});
  EXPECT_TRUE(t.tile.Graph()->data()->isEmpty());
  EXPECT_EQ(t.LegendText(), Legend("--%"));
  t.Deliver({{1200, 3}});  // nothing inside the session
  EXPECT_EQ(t.LegendText(), Legend("--%"));
  // Hovering an empty chart only shows the tool tip.
  t.Move(t.At(5));
  EXPECT_TRUE(t.ToolTipShown());
  EXPECT_EQ(t.LegendText(), Legend("--%"));
}

TEST(ProfitableEffectTest, HoverShowsTheValueUnderTheMouseAndLeavingTheLatest) {
  EffectTile t;
  t.Deliver(Morning());
  // The plot is at most 480 pixels wide for 242 minutes, under two pixels a minute, so the tests
  // aim at the middle of a minute to survive rounding to whole pixels. 3.5 belongs to minute 3:
  // 0.5 + 3 * 0.1 = 0.80.
  t.Move(t.At(3.5));
  EXPECT_TRUE(t.tile.IsHovering());
  EXPECT_TRUE(t.ToolTipShown());
  EXPECT_EQ(t.LegendText(), Legend("0.80%"));

  // While hovering an update moves the curve but leaves the legend.
  MoneyEffectItems more = Morning();
  more.push_back({940, 9});
  t.Deliver(more);
  EXPECT_EQ(t.Keys().size(), 11);
  EXPECT_EQ(t.LegendText(), Legend("0.80%"));

  // Leaving the axis rect ends the hover even though the mouse is still over the plot and no leave
  // event came.
  t.Move(QPoint(2, 2));  // outside the axis rect
  EXPECT_FALSE(t.tile.IsHovering());
  EXPECT_FALSE(t.ToolTipShown());
  t.Move(t.At(6.5));
  t.Leave();
  EXPECT_FALSE(t.tile.IsHovering());
  EXPECT_FALSE(t.ToolTipShown());
  // The 9 arrived during the hover and was held back from the legend; leaving brings it out.
  EXPECT_EQ(t.LegendText(), Legend("9.00%"));
}

// Points that arrive after an empty answer while the mouse is over the chart
// are hovered by value, not as "--".
TEST(ProfitableEffectTest, PointsAfterAnEmptyAnswerAreHoveredByValue) {
  EffectTile t;
  t.Deliver({});
  t.Move(t.At(3.5));
  ASSERT_TRUE(t.tile.IsHovering());
  t.Deliver(Morning());
  t.Move(t.At(4.5));
  EXPECT_EQ(t.LegendText(), Legend("0.90%"));
}

TEST(ProfitableEffectTest, TheDateKeysTheSubjectOnceAndTheTabRefreshes) {
  FakeMoneyEffect subject;
  ProfitableEffect tile(&subject, nullptr);
  tile.SetDate(QDate(2024, 1, 4));  // before the build: stored and keyed, not fetched
  EXPECT_EQ(subject.KeyOf(&tile), 20240104ul);
  EXPECT_EQ(subject.fetches, 0);
  tile.Construct();
  EXPECT_EQ(tile.Date(), QDate(2024, 1, 4)) << "the picker's day stays";
  tile.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
  // Building and showing may fetch on their own, so later checks count from here.
  const int shown = subject.fetches;

  tile.SetDate(QDate(2024, 1, 5));
  EXPECT_EQ(subject.KeyOf(&tile), 20240105ul);
  EXPECT_EQ(subject.fetches, shown + 1);
  tile.SetDate(QDate(2024, 1, 5));
  EXPECT_EQ(subject.fetches, shown + 1) << "the same day again: no refresh";

  // Hiding fetches nothing, while showing fetches again with the day's key unchanged.
  tile.OnBarShow(false);
  EXPECT_EQ(subject.fetches, shown + 1);
  tile.OnBarShow(true);
  EXPECT_EQ(subject.fetches, shown + 2);
  EXPECT_EQ(subject.KeyOf(&tile), 20240105ul);
}

TEST(ProfitableEffectTest, WithoutAPickedDayTheBuildTakesTheLatestTradedDay) {
  FakeMoneyEffect subject;
  ProfitableEffect tile(&subject, nullptr);
  tile.OnBarShow(true);
  EXPECT_EQ(subject.KeyOf(&tile), 0ul) << "no day yet: today";
  tile.Construct();
  // Before today's open that is the day before (no minute of today yet).
  const unsigned long latest = stock::GetLatestTradedDate();
  EXPECT_EQ(tile.Date(), QDate::fromString(QString::number(latest), "yyyyMMdd"));
  EXPECT_EQ(subject.KeyOf(&tile), latest);
}

}  // namespace
