#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "ChartHosts.h"
#include "MonitorFakes.h"
#include "OverviewFakes.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "marketviews/IndexTiles.h"
#include "marketviews/UnusualEventTile.h"

namespace {

using namespace overviewtest;

// The client's clock stands at 10:00 China time of a day.
class ClientClock {
 public:
  explicit ClientClock(unsigned long date) {
    common::testing::SetServerClockTickForTest(&Tick);
    common::SyncServerTime(common::DateToTime(date, 10, 0, 0));
  }
  ~ClientClock() { common::testing::SetServerClockTickForTest(nullptr); }

 private:
  static std::uint64_t Tick() { return 5000; }
};

struct MonitorTile {
  explicit MonitorTile(unsigned long today) : clock(today) {
    UnusualEventSources sources;
    sources.mline = &mline;
    sources.events = &events;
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
  EXPECT_TRUE(t.mline.day_fetches.empty());
}

TEST(UnusualEventTileTest, OnADayWithoutTradingItShowsThePreviousTradingDay) {
  MonitorTile t(20261219);  // a Saturday
  EXPECT_EQ(t.tile->Plot()->Date(), 20261218);
  ASSERT_EQ(t.mline.day_fetches.size(), 1u);
  EXPECT_EQ(t.mline.day_fetches[0].date, 20261218);
  ASSERT_TRUE(t.mline.AnswerDay(20261218, charttest::MinuteDay(20261218)));
  RunPosted();
  EXPECT_EQ(t.tile->Plot()->Graph()->data()->size(), 242);
  EXPECT_EQ(t.events.Dates(), std::vector<unsigned long>{20261218}) << "that day's events follow its line";
}

TEST(UnusualEventTileTest, EveryDoubleClickOnThePlotIsPassedOnOnce) {
  MonitorTile t(20261216);
  QList<Qt::MouseButton> clicks;
  QObject::connect(t.tile.get(), &UnusualEventWidget::mouseDoubleClick,
                   [&clicks](QMouseEvent* e) { clicks << e->button(); });
  const QPoint middle = t.tile->Plot()->rect().center();
  QTest::mouseDClick(t.tile->Plot(), Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseDClick(t.tile->Plot(), Qt::RightButton, Qt::NoModifier, middle + QPoint(30, 0));
  QTest::mouseDClick(t.tile->Bar(), Qt::LeftButton);
  EXPECT_EQ(clicks, (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
}

}  // namespace
