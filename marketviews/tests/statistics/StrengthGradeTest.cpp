// The strength rating tile on a fake subject: built at registration, the
// minute axis with its lunch break closed up, the stepped count axis, the
// legend row and its hover, and the subscription following the tile's
// visibility.
#include <gtest/gtest.h>

#include <QLabel>
#include <qcustomplot.h>

#include "StatisticsFakes.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/tiles/StrengthGrade.h"
#include "marketviews/chartside/ToolbarWidget.h"

using namespace statstest;

namespace {

// The container keeps its points sorted by key and lets equal keys stand side by side, so two
// clock times that land on one place on the axis come back as two entries here.
std::vector<double> Keys(QCPGraph* graph) {
  std::vector<double> keys;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) keys.push_back(it->key);
  return keys;
}

StrengthRatingItems Points(std::initializer_list<StrengthRatingItem> items) { return StrengthRatingItems(items); }

}  // namespace

TEST(StrengthGrade, IsBuiltWhenRegisteredAndChecksOnlyReportTheShowing) {
  StatsFakes fakes;
  ToolbarWidget bar;
  auto* tile = new StrengthGrade(nullptr, fakes.Services());
  EXPECT_TRUE(tile->IsConstructed());  // counts as built before anything ran
  EXPECT_EQ(tile->Plot(), nullptr);
  ToolBarButton* button = bar.AddButton(QString::fromUtf8("强弱评级"), 11);
  bar.AddPage(tile);
  bar.AddCallbackPage(tile);
  QCustomPlot* plot = tile->Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(tile->Date(), QDate(2024, 1, 5));
  // The subject is keyed by the day as a yyyymmdd number, so 2024-01-05 becomes 20240105.
  EXPECT_EQ(fakes.strength.KeyOf(tile), 20240105u);

  button->setChecked(true);
  EXPECT_EQ(tile->Plot(), plot);
  // The count runs from the creation of the fakes, so a 1 here also shows that registration itself
  // fetched nothing.
  EXPECT_EQ(fakes.strength.refreshes, 1);
  ToolBarButton* other = bar.AddButton(QString::fromUtf8("赚钱效应"), 12);
  other->setChecked(true);  // unchecking the tab changes nothing
  EXPECT_EQ(fakes.strength.refreshes, 1);
  EXPECT_EQ(tile->Plot(), plot);
}

TEST(StrengthGrade, PlacesMinutesWithTheLunchBreakClosedUp) {
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  // 12:00, 9:29, 15:01 lie outside the sessions; 1061 is no clock time.
  fakes.strength.Deliver(Points({{930, 1, 0}, {1130, 2, 0}, {1200, 9, 9}, {1300, 3, 0}, {1500, 4, 1},
                                 {929, 9, 9}, {1501, 9, 9}, {1061, 9, 9}}));
  // Keys are trading minutes since 9:30. 11:30 is 120 minutes on; 13:00 is 210 minutes on, less
  // the 90 of the break, again 120; 15:00 is 330 less 90, so 240. The four other times leave no
  // point.
  EXPECT_EQ(Keys(tile.UpGraph()), (std::vector<double>{0, 120, 120, 240}));
  EXPECT_EQ(Keys(tile.DownGraph()), (std::vector<double>{0, 120, 120, 240}));

  QCPAxis* x = tile.Plot()->xAxis;
  EXPECT_EQ(x->range().lower, 0);
  EXPECT_EQ(x->range().upper, 241);
  auto ticker = x->ticker().dynamicCast<QCPAxisTickerText>();
  ASSERT_TRUE(ticker);
  EXPECT_EQ(ticker->ticks().value(240), "15:00");
  EXPECT_EQ(ticker->ticks().value(120), "11:30 / 13:00");
  EXPECT_EQ(tile.UpGraph()->pen().color(), QColor(255, 55, 88));
  EXPECT_EQ(tile.DownGraph()->pen().color(), QColor(8, 243, 179));
}

TEST(StrengthGrade, CountAxisStepsAboveTheLargestCount) {
  // The larger of the two counts sets the top, whichever curve it belongs to: {3, 60} gives 100
  // through the falling side. A count just under a step goes on to the next one, so 96 gives 200
  // and 195 gives 300.
  struct Case {
    int up, down;
    double top;
  } cases[] = {{0, 0, 50}, {30, 2, 50}, {3, 60, 100}, {96, 0, 200}, {195, 7, 300}};
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  for (const Case& c : cases) {
    fakes.strength.Deliver(Points({{931, 1, 1}, {932, c.up, c.down}}));
    EXPECT_EQ(tile.Plot()->yAxis->range().lower, 0) << c.up << " " << c.down;
    EXPECT_EQ(tile.Plot()->yAxis->range().upper, c.top) << c.up << " " << c.down;
  }
}

// Counts up to the largest the service's numbers hold: the axis still lies
// above the largest, and a count below 0 is drawn at 0.
TEST(StrengthGrade, CountAxisHoldsAnyCount) {
  // The tops here are beyond what an int holds, hence the double: the largest int is 2147483647
  // and its axis ends at 2147483700. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int literal.
  struct Case {
    int up, down;
    double top, up_drawn, down_drawn;
  } cases[] = {{2147483607, 0, 2147483700, 2147483607, 0},
               {2147483647, 2147483647, 2147483700, 2147483647, 2147483647},
               {2147483547, -1, 2147483600, 2147483547, 0},
               {-2147483647 - 1, 7, 50, 0, 7}};
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  // One tile takes the cases in turn, so the last one also shows the axis coming back down, from
  // 2147483600 to 50.
  for (const Case& c : cases) {
    fakes.strength.Deliver(Points({{931, c.up, c.down}}));
    EXPECT_EQ(tile.Plot()->yAxis->range(), QCPRange(0, c.top)) << c.up << " " << c.down;
    // The value is read through constBegin() below, which may not be dereferenced on an empty
    // container, so the test stops here if the point is missing.
    ASSERT_EQ(tile.UpGraph()->data()->size(), 1);
    EXPECT_EQ(tile.UpGraph()->data()->constBegin()->value, c.up_drawn) << c.up;
    EXPECT_EQ(tile.DownGraph()->data()->constBegin()->value, c.down_drawn) << c.down;
  }
}

TEST(StrengthGrade, LegendShowsTheLatestCountsOrNoData) {
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停"));
  fakes.strength.Deliver(Points({{930, 5, 1}, {931, 12, 3}}));
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停 12"));
  EXPECT_EQ(tile.DownLegendLabel()->text(), QString::fromUtf8("跌停 3"));
  // The graph's own name carries the same text as the label, so both have to change together.
  EXPECT_EQ(tile.UpGraph()->name(), QString::fromUtf8("涨停 12"));
  fakes.strength.Deliver({});
  EXPECT_TRUE(tile.UpGraph()->data()->isEmpty());
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停--"));
  EXPECT_EQ(tile.DownLegendLabel()->text(), QString::fromUtf8("跌停 --"));
}

TEST(StrengthGrade, HoverShowsTheCountsUnderTheMouseEvenAfterAnEmptyAnswer) {
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  ShowAt(&tile, plot);
  fakes.strength.Deliver({});
  const int y = plot->axisRect()->rect().center().y();
  // Turns an axis key into a pixel at mid-height of the plot. The cast drops the fraction, so the
  // mouse lands on the key or slightly left of it.
  const auto at = [&](double key) { return QPoint(static_cast<int>(plot->xAxis->coordToPixel(key)), y); };

  MoveMouse(plot, at(5));
  // Points arrive while the mouse is over the chart: the curves change, the
  // legend waits for the mouse.
  fakes.strength.Deliver(Points({{930, 5, 1}, {940, 8, 2}, {950, 20, 4}}));
  EXPECT_EQ(tile.UpGraph()->dataCount(), 3);
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停--"));
  // Key 15 is halfway between 09:40 (key 10) and 09:50 (key 20). The pixel is rounded to the left,
  // and the point expected under the mouse is 09:40 with its 8 and 2.
  MoveMouse(plot, at(15));
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停 8"));
  EXPECT_EQ(tile.DownLegendLabel()->text(), QString::fromUtf8("跌停 2"));
  EXPECT_TRUE(plot->layer(GraphToolTip::kLayer)->visible());
  EXPECT_EQ(tile.ToolTip()->BoxText(10), "01-05 09:40");  // the tile's day and the point's time

  // The mouse is still over 09:40, so the newer 21 and 6 may not replace the hovered counts until
  // it leaves.
  fakes.strength.Deliver(Points({{930, 5, 1}, {940, 8, 2}, {950, 20, 4}, {951, 21, 6}}));
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停 8"));
  Leave(&tile);
  EXPECT_EQ(tile.UpLegendLabel()->text(), QString::fromUtf8("涨停 21"));
  EXPECT_EQ(tile.DownLegendLabel()->text(), QString::fromUtf8("跌停 6"));
  EXPECT_FALSE(plot->layer(GraphToolTip::kLayer)->visible());
}

TEST(StrengthGrade, HiddenTilePausesAndResumesWithARefresh) {
  StatsFakes fakes;
  StrengthGrade tile(nullptr, fakes.Services());
  tile.Construct();
  // Building the tile without showing it leaves its subscription paused; the first show starts it
  // and brings the first refresh.
  EXPECT_TRUE(fakes.strength.IsPaused(&tile));
  tile.show();
  EXPECT_FALSE(fakes.strength.IsPaused(&tile));
  EXPECT_EQ(fakes.strength.refreshes, 1);
  tile.hide();
  EXPECT_TRUE(fakes.strength.IsPaused(&tile));
  tile.show();
  EXPECT_EQ(fakes.strength.refreshes, 2);

  // A date from the picker: keyed and fetched once; the same date again
  // changes nothing.
  tile.SetDate(QDate(2024, 1, 3));
  EXPECT_EQ(fakes.strength.KeyOf(&tile), 20240103u);
  EXPECT_EQ(fakes.strength.refreshes, 3);
  tile.SetDate(QDate(2024, 1, 3));
  EXPECT_EQ(fakes.strength.refreshes, 3);
}
