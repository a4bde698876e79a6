/*
 * Tests the unusual-event tile, an index bar above a monitor plot, under a clock that the tests
 * set by hand. The clock decides which trading day the tile shows: today once its first minute
 * exists, else the last day traded. Fakes stand in for the index, minute-line and event sources;
 * they record what the tile asks for and hand back days through AnswerDay, after which the posts
 * must be run. The remaining tests cover the timer that moves the day on, a day without minutes
 * and the passing on of double clicks.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "ChartHosts.h"
#include "MonitorFakes.h"
#include "OverviewFakes.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/tiles/UnusualEventTile.h"
#include "testsupport/QtWait.h"

namespace {

using namespace overviewtest;

// The client's clock stands at a moment (10:00 unless told) China time of a day.
class ClientClock {
 public:
  explicit ClientClock(unsigned long date, int hour = 10, int minute = 0) {
    // The tick source is replaced before the first Set. As Tick gives the same number at each
    // call, client time stands still between calls to Set.
    common::testing::SetServerClockTickForTest(&Tick);
    Set(date, hour, minute);
  }
  void Set(unsigned long date, int hour, int minute) {
    common::SyncServerTime(common::DateToTime(date, hour, minute, 0));
  }
  ~ClientClock() { common::testing::SetServerClockTickForTest(nullptr); }

 private:
  static std::uint64_t Tick() { return 5000; }
};

// The member order matters. The clock comes first because the tile picks its day while it is
// built, and the tile comes last so that it is destroyed before the fakes whose addresses it was
// given.
struct MonitorTile {
  explicit MonitorTile(unsigned long today, int hour = 10, int minute = 0) : clock(today, hour, minute) {
    UnusualEventSources sources;
    sources.mline = &mline;
    sources.events = &events;
    // Asked anew at each call, so a test that moves the clock also moves what the tile takes for
    // today.
    sources.today = [] { return static_cast<int>(common::GetCurrentServerDate()); };
    tile.reset(new UnusualEventWidget(&index, sources, nullptr));
    tile->resize(480, 300);
    tile->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tile.get()));
  }
  ClientClock clock;
  FakeIndexMarket index;
  klinetest::MonitorMLine mline;
  klinetest::MonitorEvents events;
  std::unique_ptr<UnusualEventWidget> tile;
};

TEST(UnusualEventTileTest, TheBarOfTheCompositeHeadsTheMonitorInItsZoomMode) {
  MonitorTile t(20261216);
  UnusualEventWidget& tile = *t.tile;
  EXPECT_EQ(tile.objectName(), "UnusualEvent");
  EXPECT_EQ(tile.Bar()->objectName(), "TLineBarWidget");
  EXPECT_EQ(tile.Bar()->Symbol(), L"sh000001");
  EXPECT_EQ(tile.Plot()->Mode(), 2);
  EXPECT_LT(tile.Bar()->y(), tile.Plot()->y());
  EXPECT_FALSE(t.index.IsPaused(tile.Bar())) << "the bar follows its own showing";
  // A trading day: today, live.
  EXPECT_EQ(tile.Plot()->Date(), 20261216);
  EXPECT_EQ(t.events.Dates(), std::vector<unsigned long>{20261216});
  // Today's line comes live, so no past day is fetched.
  EXPECT_TRUE(t.mline.day_fetches.empty());
}

TEST(UnusualEventTileTest, OnADayWithoutTradingItShowsThePreviousTradingDay) {
  MonitorTile t(20261219);  // a Saturday
  EXPECT_EQ(t.tile->Plot()->Date(), 20261218);
  ASSERT_EQ(t.mline.day_fetches.size(), 1u);
  EXPECT_EQ(t.mline.day_fetches[0].date, 20261218);
  ASSERT_TRUE(t.mline.AnswerDay(20261218, charttest::MinuteDay(20261218)));
  RunOverviewPosts();
  // Both halves of the session count their end minutes: 9:30 to 11:30 gives 121 and 13:00 to 15:00
  // another 121, together 242.
  EXPECT_EQ(t.tile->Plot()->Graph()->data()->size(), 242);
  EXPECT_EQ(t.events.Dates(), std::vector<unsigned long>{20261218}) << "that day's events follow its line";
}

TEST(UnusualEventTileTest, BeforeTheOpenTheDayBeforeShowsUntilTheSessionOpens) {
  MonitorTile t(20261217, 8, 50);  // a Thursday, before the open
  EXPECT_EQ(t.tile->Plot()->Date(), 20261216);
  ASSERT_EQ(t.mline.day_fetches.size(), 1u);
  EXPECT_EQ(t.mline.day_fetches[0].date, 20261216);
  ASSERT_TRUE(t.mline.AnswerDay(20261216, charttest::MinuteDay(20261216, 242, 3000)));
  RunOverviewPosts();
  EXPECT_EQ(t.tile->Plot()->Graph()->data()->size(), 242);
  EXPECT_TRUE(t.tile->Plot()->Graph()->valueAxis()->range().contains(3000));

  // The session opens: the tile moves on to today, live.
  auto* timer = t.tile->findChild<QTimer*>(QStringLiteral("LatestTradedDayTimer"));
  ASSERT_NE(timer, nullptr);
  t.clock.Set(20261217, 9, 29);
  // A zero interval makes the timer fire whenever the event loop turns, in place of its usual
  // wait. It stays at zero, so the wait after the clock reaches 9:31 needs no second start.
  timer->start(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(t.tile->Plot()->Date(), 20261216) << "the call auction has no minute yet";
  t.clock.Set(20261217, 9, 31);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return t.tile->Plot()->Date() == 20261217; }));
  // The events have to move along with the line; the last day asked for is today.
  EXPECT_EQ(t.events.Dates().back(), 20261217u);
}

// The once-a-minute look runs only while the tile is shown; a tile shown
// again after the session opened moves on to today at once.
TEST(UnusualEventTileTest, TheDayIsWatchedOnlyWhileShownAndCurrentAtOnceOnShow) {
  MonitorTile t(20261217, 8, 50);  // before the open
  auto* timer = t.tile->findChild<QTimer*>(QStringLiteral("LatestTradedDayTimer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  t.tile->hide();
  EXPECT_FALSE(timer->isActive());
  // The session opens while the tile is hidden. With the timer stopped, running the event loop
  // changes nothing.
  t.clock.Set(20261217, 9, 31);
  QCoreApplication::processEvents();
  EXPECT_EQ(t.tile->Plot()->Date(), 20261216);
  t.tile->show();
  EXPECT_TRUE(timer->isActive());
  // No events are processed after show, so the day must have changed within the show itself.
  EXPECT_EQ(t.tile->Plot()->Date(), 20261217);
}

TEST(UnusualEventTileTest, ADayWithoutMinutesShowsAnEmptyPlotAboutItsPreviousClose) {
  struct Case {
    double preclose;
    bool labelled;
  } cases[] = {{3000, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preclose);
    // A fresh tile for each case, so the first case's axis range cannot carry over into the
    // second.
    MonitorTile t(20261219);  // a Saturday: the Friday is fetched
    MLineDay empty;
    empty.date = 20261218;
    empty.preclose = c.preclose;
    ASSERT_TRUE(t.mline.AnswerDay(20261218, empty));
    RunOverviewPosts();
    const QCPAxis* left = t.tile->Plot()->Graph()->valueAxis();
    EXPECT_TRUE(t.tile->Plot()->Graph()->data()->isEmpty());
    EXPECT_EQ(left->tickLabels(), c.labelled);
    EXPECT_TRUE(QCPRange::validRange(left->range()));
    // Never the axis's own 0 to 5.
    EXPECT_FALSE(left->range().contains(4.89));
    if (c.labelled) {
      EXPECT_NEAR(left->range().center(), c.preclose, 1e-9);
    }
  }
}

TEST(UnusualEventTileTest, EveryDoubleClickOnThePlotIsPassedOnOnce) {
  MonitorTile t(20261216);
  QList<Qt::MouseButton> clicks;
  // Just the button is copied out, since the event is gone once it has been delivered.
  QObject::connect(t.tile.get(), &UnusualEventWidget::mouseDoubleClick,
                   [&clicks](QMouseEvent* e) { clicks << e->button(); });
  const QPoint middle = t.tile->Plot()->rect().center();
  QTest::mouseDClick(t.tile->Plot(), Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseDClick(t.tile->Plot(), Qt::RightButton, Qt::NoModifier, middle + QPoint(30, 0));
  // A double click on the bar must not be passed on, so the list below holds the plot's two clicks
  // alone.
  QTest::mouseDClick(t.tile->Bar(), Qt::LeftButton);
  EXPECT_EQ(clicks, (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
}

}  // namespace
