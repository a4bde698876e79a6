/*
 * Checks the index bar, which shows price, percent and points with an arrow, and the tile that
 * puts this bar above a minute chart. Summaries go in through a fake index's Notify or straight
 * into OnUpdate and reach the labels through the event queue, so tests call RunOverviewPosts
 * before they read. ExpectBar compares a whole bar with a BarState. The tile tests share
 * IndexTile, which shows a tile with one day of minutes and turns chart keys into mouse positions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "ChartHosts.h"
#include "OverviewFakes.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/panes/TCustomPlot.h"

namespace {

using namespace overviewtest;

enum class Arrow { kNone, kUp, kDown };

// Tells the arrow by comparing pixels with the two resource pictures, as a label does not keep the
// path its pixmap came from. An empty pixmap means no arrow, and a picture that matches neither
// fails the test.
Arrow ArrowOf(const QLabel* label) {
  const QPixmap shown = label->pixmap(Qt::ReturnByValue);
  if (shown.isNull()) return Arrow::kNone;
  const QImage image = shown.toImage();
  if (image == QPixmap(TLineBar::kUpArrow).toImage()) return Arrow::kUp;
  if (image == QPixmap(TLineBar::kDownArrow).toImage()) return Arrow::kDown;
  ADD_FAILURE() << "an arrow of neither kind";
  return Arrow::kNone;
}

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

struct BarState {
  QString price, ratio, diff;
  QColor colour;
  Arrow arrow;
};

void ExpectBar(const TLineBar& bar, const BarState& s) {
  EXPECT_EQ(bar.PriceLabel()->text(), s.price);
  EXPECT_EQ(bar.RatioLabel()->text(), s.ratio);
  EXPECT_EQ(bar.DiffLabel()->text(), s.diff);
  for (const QLabel* label : {bar.PriceLabel(), bar.RatioLabel(), bar.DiffLabel()})
    EXPECT_EQ(TextColour(label), s.colour) << label->text().toStdString();
  EXPECT_EQ(ArrowOf(bar.ArrowLabel()), s.arrow);
}

const BarState kPlaceholders{"----.--", "--.--%", "--.--", QColor(Qt::red), Arrow::kNone};
// What 3245.678, 1.234 and 39.5 must show: two decimals, and a plus sign on the percent and the
// points but not on the price.
const BarState kRising{"3245.68", "+1.23%", "+39.50", QColor(255, 55, 88), Arrow::kUp};

TEST(IndexBarTest, PlaceholdersStandInTheDataOrderInRed) {
  FakeIndexMarket index;
  TLineBar bar(L"sh000001", &index, nullptr);
  bar.resize(400, 22);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  EXPECT_EQ(bar.height(), 22);
  ExpectBar(bar, kPlaceholders);
  EXPECT_LT(bar.PriceLabel()->x(), bar.RatioLabel()->x());
  EXPECT_LT(bar.RatioLabel()->x(), bar.DiffLabel()->x()) << "percent first, then points";
  EXPECT_EQ(bar.findChild<QWidget*>("WidgetBack")->parentWidget(), &bar);
}

struct SummaryCase {
  const char* name;
  bool rose_before;  // the bar showed kRising first
  IndexMarketSummaries summaries;
  BarState expected;
};

class IndexBarUpdate : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(IndexBarUpdate, ShowsTheBarsIndexOnly) {
  const SummaryCase& c = GetParam();
  FakeIndexMarket index;
  TLineBar bar(L"sh000001", &index, nullptr);
  // Starting from a rising bar tells a value that was left alone from one that was never set, and
  // shows that a flat summary takes the arrow away.
  if (c.rose_before) {
    index.Notify({Summary(L"sh000001", 3245.678, 1.234, 39.5)});
    RunOverviewPosts();
    ExpectBar(bar, kRising);
  }
  index.Notify(c.summaries);
  RunOverviewPosts();
  ExpectBar(bar, c.expected);
}

// MissingValue sets null_mask to 2, and then none of its numbers may be shown: the bar keeps its
// rising state instead of a mix of old and new. Zero carries no sign, so flat reads 0.00%.
INSTANTIATE_TEST_SUITE_P(
    Summaries, IndexBarUpdate,
    ::testing::Values(
        SummaryCase{"Rising", false,
                    {Summary(L"sz399001", 1, -1, -1), Summary(L"sh000001", 3245.678, 1.234, 39.5)},
                    kRising},
        SummaryCase{"Falling", false,
                    {Summary(L"sh000001", 3100.5, -0.5, -16.2)},
                    {"3100.50", "-0.50%", "-16.20", QColor(8, 243, 179), Arrow::kDown}},
        // Two decimals at 10 000 and above too, as the chart's axis shows it.
        SummaryCase{"FiveDigitLevel", false,
                    {Summary(L"sh000001", 10134.567, 0.12, 12.14)},
                    {"10134.57", "+0.12%", "+12.14", QColor(255, 55, 88), Arrow::kUp}},
        SummaryCase{"FlatDropsTheArrow", true,
                    {Summary(L"sh000001", 3000, 0, 0)},
                    {"3000.00", "0.00%", "0.00", QColor(204, 204, 204), Arrow::kNone}},
        SummaryCase{"CodeInUpperCase", false, {Summary(L"SH000001", 3245.678, 1.234, 39.5)}, kRising},
        SummaryCase{"OtherIndexOnly", false, {Summary(L"sz399001", 10000, 1, 100)}, kPlaceholders},
        SummaryCase{"MissingValue", true, {Summary(L"sh000001", 3000, -1, -30, 2)}, kRising},
        SummaryCase{"EmptyList", true, {}, kRising}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// A bar in a window not yet shown starts paused. Showing the window fetches once and showing the
// bar again fetches once more, so the counts are exact: 1, then 2.
TEST(IndexBarTest, HiddenPausesAndShownResumesWithAFetch) {
  FakeIndexMarket index;
  QWidget window;
  auto* bar = new TLineBar(L"sh000001", &index, &window);
  EXPECT_TRUE(index.IsPaused(bar));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(index.IsPaused(bar));
  EXPECT_EQ(index.fetches, 1);
  bar->hide();
  EXPECT_TRUE(index.IsPaused(bar));
  bar->show();
  EXPECT_EQ(index.fetches, 2);
}

TEST(IndexBarTest, SummariesPostedForABarThatIsGoneReachNothing) {
  FakeIndexMarket index;
  auto* bar = new TLineBar(L"sh000001", &index, nullptr);
  // Called directly, so the summary is still queued when the bar is deleted on the next line.
  bar->OnUpdate({Summary(L"sh000001", 3000, 1, 30)});
  delete bar;
  RunOverviewPosts();  // must not touch the dead bar (the sanitizer runs watch this)
  EXPECT_EQ(index.fetches, 0);
}

struct IndexTile {
  IndexTile() {
    controller.container.Update({charttest::MinuteDay(20240105)});
    owned.reset(new TLineWidget(L"sh000001", &index, &controller, nullptr));
    tile = owned.get();
    tile->resize(1300, 300);  // about 5 pixels a minute
    tile->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tile));
    // coordToPixel depends on the axis rect as last laid out, so At needs one finished replot at
    // the new size.
    tile->Plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
  QPoint At(double key) const {
    QCPAxisRect* rect = tile->Plot()->MainRect();
    return QPoint(qRound(tile->Plot()->xAxis->coordToPixel(key)), rect->center().y());
  }
  void Move(const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile->Plot(), &move);
  }
  FakeIndexMarket index;
  charttest::FakeTController controller;
  // Declared after index and controller, so the tile is destroyed while both still exist.
  std::unique_ptr<TLineWidget> owned;
  TLineWidget* tile = nullptr;
};

// The panorama gives a tile about 310 x 150 px in the default window: a
// five-digit level shows whole, with its two decimals.
TEST(IndexTileTest, AFiveDigitLevelShowsWholeAtTheDefaultSize) {
  IndexTile t;
  t.tile->resize(310, 150);
  t.index.Notify({Summary(L"sh000001", 10134.567, -0.12, -12.14)});
  RunOverviewPosts();
  const QLabel* price = t.tile->Bar()->PriceLabel();
  ASSERT_EQ(price->text(), "10134.57");
  QCoreApplication::processEvents();
  const QImage shot = t.tile->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The label's rectangle in the tile's coordinates, used below as pixels of the shot; the two
  // agree at a device pixel ratio of 1.
  const QRect at(price->mapTo(t.tile, QPoint(0, 0)), price->size());
  EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(at));
  EXPECT_GE(price->width(), price->fontMetrics().horizontalAdvance(price->text()));
  EXPECT_LT(at.right(), t.tile->Bar()->ArrowLabel()->mapTo(t.tile, QPoint(0, 0)).x());
  // Its pixels are the falling colour's.
  int shown = 0;
  // Counts exact matches only, so blended edge pixels of the glyphs do not add to it. QRect's
  // right and bottom are the last pixels inside, hence the <=.
  for (int y = at.top(); y <= at.bottom(); ++y)
    for (int x = at.left(); x <= at.right(); ++x) shown += QColor(shot.pixel(x, y)) == QColor(8, 243, 179);
  EXPECT_GT(shown, 0);
}

TEST(IndexTileTest, ATileIsTheHubOfItsPlotUnderItsBar) {
  IndexTile t;
  EXPECT_EQ(t.tile->objectName(), "TLine");
  EXPECT_EQ(t.tile->Bar()->objectName(), "TLineBarWidget");
  EXPECT_EQ(t.tile->Bar()->Symbol(), L"sh000001");
  EXPECT_LT(t.tile->Bar()->y(), t.tile->Plot()->y());
  EXPECT_EQ(t.tile->Plot()->FindChartSync(), t.tile->GetChartSync());
  EXPECT_EQ(t.tile->GetChartSync()->Mode(), 0);
  EXPECT_NE(t.tile->Plot()->VolumeRect(), nullptr);
}

TEST(IndexTileTest, TheCrosshairSnapsToWholeMinutes) {
  IndexTile t;
  charttest::CrossRecorder cross;
  t.tile->GetChartSync()->AttachCrossLine(&cross);
  // At about 5 pixels a minute, rounding to a whole pixel moves the key by some 0.1 at most, so .3
  // and .7 stay on their own side of the half.
  const struct {
    double mouse;
    double key;
  } moves[] = {{-230.3, -230}, {-230.7, -231}, {-120.7, -121}, {-0.3, 0}};  // the day's keys run -241..0
  for (const auto& m : moves) {
    cross.calls.clear();
    const QPoint pos = t.At(m.mouse);
    t.Move(pos);
    ASSERT_FALSE(cross.calls.empty()) << m.mouse;
    EXPECT_EQ(t.tile->GetChartSync()->CurrentKey(), m.key);
    // The x is that of the snapped minute, cut to a whole pixel, while y stays where the mouse is.
    const QPoint snapped = t.tile->Plot()->mapToGlobal(QPoint(int(t.tile->Plot()->xAxis->coordToPixel(m.key)), pos.y()));
    for (const auto& call : cross.calls) {
      EXPECT_EQ(call.first, m.key) << m.mouse;
      EXPECT_EQ(call.second, snapped) << m.mouse;
    }
  }
  // The recorder is destroyed before the tile, so the hub must let go of it first.
  t.tile->GetChartSync()->DetachCrossLine(&cross);
}

TEST(IndexTileTest, ADoubleClickOnTheChartIsPassedOnWithAnyButton) {
  IndexTile t;
  QList<Qt::MouseButton> clicks;
  QObject::connect(t.tile, &TLineWidget::mouseDoubleClick, [&clicks](QMouseEvent* e) { clicks << e->button(); });
  QTest::mouseDClick(t.tile->Plot(), Qt::LeftButton, Qt::NoModifier, t.At(-200));
  QTest::mouseDClick(t.tile->Plot(), Qt::RightButton, Qt::NoModifier, t.At(-100));
  // On the bar instead of the chart: this one must not arrive, so two clicks are expected from
  // three.
  QTest::mouseDClick(t.tile->Bar(), Qt::LeftButton);
  EXPECT_EQ(clicks, (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
}

}  // namespace
