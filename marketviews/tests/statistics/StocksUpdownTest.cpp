// The up/down distribution tile on a fake subject: built on the first check
// of its tab, the buckets' places and axis labels, the count axis, the share
// bubble over each bar, and the counts strip.
#include <gtest/gtest.h>

#include <QImage>
#include <qcustomplot.h>

#include "StatisticsFakes.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/tiles/StocksUpdown.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/chartside/TooltipBars.h"

using namespace statstest;

namespace {

// `n` buckets with counts 1..n (times `scale`), the shares of their sum.
DistributionItem Buckets(int n, int scale = 1) {
  // Buckets(4) gives counts 1, 2 in first_half and 3, 4 in second_half, with shares 0.1 to 0.4 of
  // the sum 10. An odd n puts the extra bucket in second_half: 21 splits into 10 and 11.
  DistributionItem item;
  // Three different numbers that do not depend on the buckets, so a strip that mixed them up or
  // summed the bars would show it.
  item.up = 11;
  item.down = 22;
  item.nochange = 3;
  int sum = 0;
  for (int i = 1; i <= n; ++i) sum += i * scale;
  for (int i = 1; i <= n; ++i) {
    // With n 0 neither loop runs and both halves stay empty. With scale 0 the share is 0.0 / 0,
    // which is not a number, so such an item suits only checks that read counts.
    DistributionBucket b{i * scale, static_cast<double>(i * scale) / sum};
    if (i <= n / 2)
      item.first_half.push_back(b);
    else
      item.second_half.push_back(b);
  }
  return item;
}

// Key and height of each bar, in rising key order, which is the order the plot's container keeps;
// front() is therefore the leftmost bar.
std::vector<std::pair<double, double>> Bars(TooltipBars* bars) {
  std::vector<std::pair<double, double>> out;
  for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it) out.emplace_back(it->key, it->value);
  return out;
}

}  // namespace

TEST(StocksUpdown, IsBuiltOnTheFirstCheckOfItsTabOnly) {
  StatsFakes fakes;
  ToolbarWidget bar;
  ToolBarButton* other = bar.AddButton(QString::fromUtf8("强弱评级"), 11);
  ToolBarButton* button = bar.AddButton(QString::fromUtf8("个股涨跌"), 13);
  auto* tile = new StocksUpdown(nullptr, fakes.Services());
  bar.AddPage(tile);
  bar.AddCallbackPage(tile);
  EXPECT_FALSE(tile->IsConstructed());
  EXPECT_EQ(tile->Plot(), nullptr);
  // Sent while the tab is still unchecked.
  fakes.distribution.Deliver(Buckets(20));  // dropped: nothing is built
  EXPECT_EQ(tile->Plot(), nullptr);

  button->setChecked(true);
  QCustomPlot* plot = tile->Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(tile->Date(), QDate(2024, 1, 5));
  // KeyOf answers 99 for an observer the subject does not know, so this proves both that the tile
  // is registered and that its key is the date as yyyymmdd.
  EXPECT_EQ(fakes.distribution.KeyOf(tile), 20240105u);
  other->setChecked(true);
  button->setChecked(true);
  // Coming back to the tab keeps the same plot but asks for fresh data: one refresh for each of
  // the two checks.
  EXPECT_EQ(tile->Plot(), plot);
  EXPECT_EQ(fakes.distribution.refreshes, 2);
}

TEST(StocksUpdown, TwentyBucketsSitBetweenTheLimitTicks) {
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  // Called directly in place of a tab check, so the test needs no tool bar.
  tile.Construct();
  fakes.distribution.Deliver(Buckets(20));
  const auto up = Bars(tile.UpBars());
  const auto down = Bars(tile.DownBars());
  // Fatal, since front() and back() below need at least one bar.
  ASSERT_EQ(up.size(), 10u);
  ASSERT_EQ(down.size(), 10u);
  // The list's last bucket at the limit-up end, its first at the limit-down end.
  EXPECT_EQ(up.front(), std::make_pair(-9.5, 20.0));
  // Each half is drawn in reverse. Counts 11 to 20 run from key -0.5 out to -9.5, and counts 10 to
  // 1 from 0.5 to 9.5, so bars stand on half keys between the whole-number ticks.
  EXPECT_EQ(up.back(), std::make_pair(-0.5, 11.0));
  EXPECT_EQ(down.front(), std::make_pair(0.5, 10.0));
  EXPECT_EQ(down.back(), std::make_pair(9.5, 1.0));

  const QMap<double, QString> ticks = tile.Ticker()->ticks();
  EXPECT_EQ(ticks.value(-10), QString::fromUtf8("涨停"));
  EXPECT_EQ(ticks.value(10), QString::fromUtf8("跌停"));
  // A label is its key with the sign turned, as rises lie on the left: key -9 reads "9" and key 1
  // reads "-1". The two end ticks carry the limit names instead.
  EXPECT_EQ(ticks.value(-9), "9");
  EXPECT_EQ(ticks.value(0), "0");
  EXPECT_EQ(ticks.value(1), "-1");
  EXPECT_EQ(tile.Plot()->xAxis->range(), QCPRange(-10, 10));
  EXPECT_EQ(tile.UpBars()->brush().color(), QColor(255, 55, 88));
  EXPECT_EQ(tile.DownBars()->brush().color(), QColor(8, 243, 179));
}

TEST(StocksUpdown, CountAxisRoundsUpToFiveHundreds) {
  struct Case {
    int buckets, scale;
    // The tallest bar is buckets times scale. 1234 / 4 is 308 in whole numbers, so that case peaks
    // at 1232 and needs 1500. A peak of 2000 gets 2500, not 2000, which leaves room above the bar;
    // with no bars or only zeros the axis still reaches 500.
    double top;
  } cases[] = {{0, 1, 500}, {20, 0, 500}, {4, 1, 500}, {4, 1234 / 4, 1500}, {20, 100, 2500}};
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  // One tile takes all the cases in turn, so each delivery must also replace what the one before
  // it left.
  for (const Case& c : cases) {
    fakes.distribution.Deliver(Buckets(c.buckets, c.scale));
    EXPECT_EQ(tile.Plot()->yAxis->range(), QCPRange(0, c.top)) << c.buckets << "x" << c.scale;
  }
}

// Counts up to the largest the service's numbers hold: the axis still lies
// above the tallest bar, and a count below 0 is drawn at 0.
TEST(StocksUpdown, CountAxisHoldsAnyCount) {
  struct Case {
    int count;
    double top, drawn;
  } cases[] = {{1952257300, 2147483500, 1952257300},
               {2147483647, 2362232500, 2147483647},
               {2147483000, 2362231500, 2147483000},
               {-2147483647 - 1, 500, 0},
               {-7, 500, 0}};
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  for (const Case& c : cases) {
    DistributionItem item;
    item.first_half = {DistributionBucket{1, 0.5}};
    item.second_half = {DistributionBucket{c.count, 0.5}};
    fakes.distribution.Deliver(item);
    EXPECT_EQ(tile.Plot()->yAxis->range(), QCPRange(0, c.top)) << c.count;
    // A lone bucket in second_half lands on the limit-up end, so places on the rising side are
    // counted from the outside in.
    EXPECT_EQ(Bars(tile.UpBars()), (std::vector<std::pair<double, double>>{{-9.5, c.drawn}})) << c.count;
    EXPECT_GT(tile.Plot()->yAxis->range().upper, Bars(tile.UpBars()).front().second) << c.count;
  }
}

TEST(StocksUpdown, AxisLabelsAreRedLeftOfZeroAndGreenRightOfIt) {
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  // The layout has to be done first, as coordToPixel and the axis rect below depend on it.
  ShowAt(&tile, plot);
  // Rendered at the widget's own size, so that pixel positions taken from the axis hold in the
  // image as well.
  const QImage image = plot->toPixmap(plot->width(), plot->height()).toImage();
  QCPAxis* x = plot->xAxis;
  const QRect rect = plot->axisRect()->rect();
  // Counts of reddish and greenish label pixels under the axis, each side of 0.
  const auto count = [&](double from, double to, bool red) {
    int n = 0;
    for (int px = static_cast<int>(x->coordToPixel(from)); px < static_cast<int>(x->coordToPixel(to)); ++px) {
      // Starts a few rows below the plot area so that only the labels are counted, not the axis
      // line.
      for (int py = rect.bottom() + 4; py < image.height(); ++py) {
        const QColor c = image.pixelColor(px, py);
        // Both tests want one strong and one weak channel, so white or grey text counts as neither
        // colour.
        if (red ? (c.red() > 120 && c.green() < 80) : (c.green() > 120 && c.red() < 80)) ++n;
      }
    }
    return n;
  };
  EXPECT_GT(count(-9.5, -0.5, true), 0);
  EXPECT_EQ(count(-9.5, -0.5, false), 0);
  EXPECT_GT(count(0.5, 9.5, false), 0);
  EXPECT_EQ(count(0.5, 9.5, true), 0);
}

// The limit labels read on their own at the tile's widths in the default
// window, maximised and wider: no 9 runs into "涨停" or "跌停"; a 9 that
// shows keeps a blank column from them, and where there is room it shows.
TEST(StocksUpdown, TheLimitLabelsNeverRunIntoTheNines) {
  // kEither is for a width where the outcome may go either way; there only the spacing is checked.
  enum Nine { kHidden, kEither, kShown };
  const struct {
    int width;
    Nine nine;
  } cases[] = {{315, kHidden}, {405, kEither}, {620, kShown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    StatsFakes fakes;
    StocksUpdown tile(nullptr, fakes.Services());
    tile.Construct();
    QCustomPlot* plot = tile.Plot();
    ShowAt(&tile, plot, c.width, 140);
    const QImage image = plot->toPixmap(plot->width(), plot->height()).toImage();
    QCPAxis* x = plot->xAxis;
    const QRect rect = plot->axisRect()->rect();
    const QFontMetrics metrics(x->tickLabelFont());
    auto inked = [&](int px) {
      for (int py = rect.bottom() + 4; py < image.height(); ++py) {
        const QColor c = image.pixelColor(px, py);
        // Any bright channel counts as ink, so red and green labels are found alike.
        if (std::max({c.red(), c.green(), c.blue()}) > 90) return true;
      }
      return false;
    };
    auto blank = [&](int from, int to) {  // every column from..to, either order
      for (int px = std::min(from, to); px <= std::max(from, to); ++px)
        if (inked(px)) return false;
      return true;
    };
    for (int side : {-1, 1}) {
      // Left of 0 inward is +1, right of it -1, which lets the same arithmetic serve both ends.
      const int inward = -side;  // from the limit label towards 0
      const int limit = static_cast<int>(x->coordToPixel(10 * side));
      const int limit_half = metrics.horizontalAdvance(QString::fromUtf8(side < 0 ? "涨停" : "跌停")) / 2;
      const int nine = static_cast<int>(x->coordToPixel(9 * side));
      const int nine_half = metrics.horizontalAdvance(side < 0 ? "9" : "-9") / 2;
      const int eight = static_cast<int>(x->coordToPixel(8 * side));
      const int eight_half = metrics.horizontalAdvance(side < 0 ? "8" : "-8") / 2;
      // The limit label and the 8 must be drawn at each width. Three columns are probed, since the
      // exact centre of a label can fall between strokes.
      ASSERT_FALSE(blank(limit - 1, limit + 1)) << side;
      ASSERT_FALSE(blank(eight - 1, eight + 1)) << side;
      const int after_limit = limit + inward * (limit_half + 1);
      const bool nine_shown = !blank(nine - 1, nine + 1);
      if (c.nine != kEither) {
        EXPECT_EQ(nine_shown, c.nine == kShown) << side;
      }
      if (nine_shown) {
        // Some blank column between the limit label and the 9.
        bool gap = false;
        // Multiplying both sides by inward keeps the comparison right when px counts down. With
        // after_limit 520 and the 9's edge at 508 on the right side, it runs from 520 to 509.
        for (int px = after_limit; px * inward < (nine - inward * nine_half) * inward; px += inward)
          gap = gap || !inked(px);
        EXPECT_TRUE(gap) << side;
      } else {
        // With the 9 left out, nothing at all may be drawn between the limit label and the 8.
        EXPECT_TRUE(blank(after_limit, eight - inward * (eight_half + 1))) << side;
      }
    }
  }
}

// The service's list has 21 buckets: 11 rising, 10 falling; every bar,
// the outermost falling one included, shows its own share over its top.
TEST(StocksUpdown, HoveringABarShowsItsOwnShareOverIt) {
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  ShowAt(&tile, plot);
  const DistributionItem item = Buckets(21, 20);
  fakes.distribution.Deliver(item);
  plot->replot();
  QCPLayer* bubble = plot->layer(ToolTipBase::kLayer);

  struct Bar {
    TooltipBars* bars;
    double key;
    DistributionBucket bucket;
  };
  std::vector<Bar> bars;
  // The key runs on from the rising loop into the falling one: 11 rising bars take -9.5 to 0.5 and
  // 10 falling ones 1.5 to 10.5.
  double key = -9.5;
  for (auto it = item.second_half.rbegin(); it != item.second_half.rend(); ++it, key += 1)
    bars.push_back({tile.UpBars(), key, *it});
  for (auto it = item.first_half.rbegin(); it != item.first_half.rend(); ++it, key += 1)
    bars.push_back({tile.DownBars(), key, *it});
  ASSERT_EQ(bars.size(), 21u);
  EXPECT_EQ(bars.back().key, 10.5);

  plot->xAxis->setRange(-10, 11);  // the outermost falling bar in view
  plot->replot();
  for (const Bar& b : bars) {
    const int px = static_cast<int>(plot->xAxis->coordToPixel(b.key));
    const int top = static_cast<int>(plot->yAxis->coordToPixel(b.bucket.count));
    const int bottom = static_cast<int>(plot->yAxis->coordToPixel(0));
    // Half way up the bar, while the bubble is expected at its top, so a bubble that merely
    // followed the mouse would fail.
    MoveMouse(plot, QPoint(px, (top + bottom) / 2));
    ASSERT_TRUE(bubble->visible()) << b.key;
    const std::vector<QString> lines = tile.ToolTip()->Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The counts sum to 20 * 231 = 4620, so the first bar, 420, reads 9.09% and the last, 20,
    // reads 0.43%.
    EXPECT_EQ(lines[0], QString::fromUtf8("占当日交易股票的%1%").arg(b.bucket.ratio * 100, 0, 'f', 2)) << b.key;
    EXPECT_EQ(tile.ToolTip()->Pos(), QPoint(px, top)) << b.key;
  }
  // This corner lies near the axis top of 500, above the tallest bar at 420, so no bar is under
  // the mouse.
  MoveMouse(plot, plot->axisRect()->rect().topLeft() + QPoint(2, 2));
  EXPECT_FALSE(bubble->visible());
  // Brings the bubble back near the foot of the first bar, so that leaving has something to hide.
  // The leave goes to the tile, the moves to its plot.
  MoveMouse(plot, QPoint(static_cast<int>(plot->xAxis->coordToPixel(-9.5)),
                         static_cast<int>(plot->yAxis->coordToPixel(1))));
  EXPECT_TRUE(bubble->visible());
  Leave(&tile);
  EXPECT_FALSE(bubble->visible());
}

TEST(StocksUpdown, CountsStripStartsAtZeroAndReadsFromTheRight) {
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  LegendTip* strip = tile.Legend();
  EXPECT_EQ(strip->objectName(), "LegendTip");
  EXPECT_EQ(strip->UpCount(), 0);
  EXPECT_EQ(strip->DownCount(), 0);
  EXPECT_EQ(strip->FlatCount(), 0);
  fakes.distribution.Deliver(Buckets(20));
  EXPECT_EQ(strip->UpCount(), 11);
  EXPECT_EQ(strip->DownCount(), 22);
  EXPECT_EQ(strip->FlatCount(), 3);

  ShowAt(&tile, tile.Plot(), 400, 300);
  const int width = strip->width();
  ASSERT_GT(width, 200);
  const QImage image = strip->grab().toImage();
  // Ink columns of the pure red rising count and the pure green falling one.
  const auto span = [&](const QColor& hue) {
    // A colour that is not found keeps hi at -1, which the assertions on second below catch before
    // the positions are compared.
    int lo = image.width(), hi = -1;
    for (int px = 0; px < image.width(); ++px) {
      for (int py = 0; py < image.height(); ++py) {
        const QColor c = image.pixelColor(px, py);
        const bool match = hue.red() ? (c.red() > 120 && c.green() < 60) : (c.green() > 120 && c.red() < 60);
        if (match) {
          lo = std::min(lo, px);
          hi = std::max(hi, px);
        }
      }
    }
    return std::make_pair(lo, hi);
  };
  const auto red = span(QColor(255, 0, 0));
  const auto green = span(QColor(0, 255, 0));
  ASSERT_GE(red.second, 0);
  ASSERT_GE(green.second, 0);
  EXPECT_LT(red.second, green.first);  // rising group left of the falling one
  EXPECT_LE(green.second, width - 6);
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(9);
  const int numberWidth = QFontMetrics(font).horizontalAdvance("22");
  // Together with the check above, this pins the falling number to the right edge: 6 pixels of
  // margin, the width of "22", and one pixel of slack. If the strip were 400 wide and "22" took
  // 10, its ink would lie within 383 to 394.
  EXPECT_GE(green.first, width - 6 - numberWidth - 1);
}

TEST(StocksUpdown, SameDateTwiceFetchesOnce) {
  StatsFakes fakes;
  StocksUpdown tile(nullptr, fakes.Services());
  tile.Construct();
  tile.show();
  // Building and showing may fetch too, so the count is taken here and only the date changes are
  // measured.
  const int shown = fakes.distribution.refreshes;
  tile.SetDate(QDate(2024, 1, 3));
  tile.SetDate(QDate(2024, 1, 3));
  EXPECT_EQ(fakes.distribution.KeyOf(&tile), 20240103u);
  EXPECT_EQ(fakes.distribution.refreshes, shown + 1);
  tile.hide();
  // Hiding pauses the tile's registration with the subject.
  EXPECT_TRUE(fakes.distribution.IsPaused(&tile));
}
