/*
 * Runs the overview tiles against a local data service and checks which trading day they show at a
 * trading minute, before the open and on a closed day. SetUpClocks comes first in each test, since
 * it resets the service and puts both clocks at one moment. The tiles then fetch for themselves,
 * and the test polls with QtWaitFor until a label or a graph has data.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <qcustomplot.h>

#include <string>

#include "base/TestHooks.h"
#include "shell/ServiceFactories.h"
#include "ChartHosts.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "common/MarketStatus.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/tiles/ProfitableEffect.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/tiles/UnusualEventTile.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::ServiceEnvironment);

// Dates are decimal yyyymmdd. The Friday is the last trading day before the Saturday, so it is
// what the closed-day test expects.
constexpr unsigned long kWednesday = 20261216;
constexpr unsigned long kSaturday = 20261219;
constexpr unsigned long kFriday = 20261218;

// Both clocks, the service's and the client's, at one China time; the
// client's stands still.
class OverviewDayTest : public ::testing::Test {
 protected:
  // Returns the same tick each time, so the client's time stays at the moment it was synced to.
  static std::uint64_t StillTick() { return 5000; }
  void SetUpClocks(unsigned long date, int hour, int minute) {
    ASSERT_TRUE(testsupport::ServiceEnvironment::Service().Reset());
    // Replaced before the sync, so that the synced time and later readings rest on the same still
    // tick.
    common::testing::SetServerClockTickForTest(&StillTick);
    const std::int64_t now = common::DateToTime(date, hour, minute, 0);
    common::SyncServerTime(now);
    std::string body;
    ASSERT_EQ(testsupport::ServiceEnvironment::Service().Http("POST", "/__control/clock",
                                                               "{\"now\":" + std::to_string(now) + "}", &body),
              200);
  }
  // Runs after the locals of the test body are destroyed, so the tiles declared there are gone
  // before the stock market they watch. The null at the end takes the still tick away again.
  void TearDown() override {
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    base::TaskManagerInstance().RevokeAllTasks(false);
    common::testing::SetServerClockTickForTest(nullptr);
  }
};

// True until the bar has shown its first summary, which makes it the condition to wait on.
bool Placeholder(const TLineBar* bar) { return bar->PriceLabel()->text() == "----.--"; }

// Gives the key of the latest point, as the graph's data is sorted by key. Minutes count up from
// 9:30, so 30 is 10:00 and 241 the end at 15:00; -1 stands for no data and is below both.
double LastKey(ProfitableEffect& tile) {
  auto data = tile.Graph()->data();
  return data->isEmpty() ? -1 : (data->constEnd() - 1)->key;
}

TEST_F(OverviewDayTest, AtATradingMinuteTheTilesShowTheSessionSoFar) {
  SetUpClocks(kWednesday, 10, 0);
  TLineWidget index(shell::DataServiceFactories(), L"sh000001", nullptr);
  index.resize(480, 300);
  index.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&index));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Placeholder(index.Bar()); }));
  const QColor colour = index.Bar()->RatioLabel()->palette().color(QPalette::WindowText);
  // The service decides the number, so any of the three colours will do: rise, fall or flat. The
  // placeholders' plain red is not among them.
  EXPECT_TRUE(colour == QColor(255, 55, 88) || colour == QColor(8, 243, 179) || colour == QColor(204, 204, 204));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !index.Plot()->PriceGraph()->data()->isEmpty(); },
                                     std::chrono::seconds(60)));

  UnusualEventWidget monitor(GetIndexMarket(), UnusualEventSources::Of(shell::DataServiceFactories()), nullptr);
  monitor.resize(480, 300);
  monitor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
  EXPECT_EQ(monitor.Plot()->Date(), static_cast<int>(kWednesday));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !monitor.Plot()->Graph()->data()->isEmpty(); },
                                     std::chrono::seconds(60)));
  // Both ends count: the 30 minutes after 9:30 and 9:30 itself make 31.
  EXPECT_LE(monitor.Plot()->Graph()->data()->size(), 31) << "9:30 to 10:00";

  ToolbarWidget bar;
  bar.AddButton("other", 1)->click();
  QLabel other;
  bar.AddPage(&other);
  ToolBarButton* tab = bar.AddButton("effect", 2);
  auto* effect = new ProfitableEffect(GetMoneyEffect(), nullptr);
  bar.AddPage(effect);
  bar.AddCallbackPage(effect);
  bar.resize(480, 300);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  // The first check builds the tile, so its plot must exist as soon as click returns.
  tab->click();
  ASSERT_NE(effect->Plot(), nullptr);
  EXPECT_EQ(effect->Date(), QDate(2026, 12, 16));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return LastKey(*effect) >= 0; }));
  EXPECT_LE(LastKey(*effect), 30) << "nothing after 10:00";
  EXPECT_NE(effect->LegendLabel()->text(), QString::fromUtf8("昨日涨停股平均 --%"));
  charttest::KeepGrab(bar.grab().toImage(), "money_effect_trading");
}

// Before the open today has no minute yet: the tiles show the day before
// whole, with its line and its scale.
TEST_F(OverviewDayTest, BeforeTheOpenTheTilesShowTheDayBefore) {
  SetUpClocks(kWednesday, 8, 50);
  UnusualEventWidget monitor(GetIndexMarket(), UnusualEventSources::Of(shell::DataServiceFactories()), nullptr);
  monitor.resize(480, 300);
  monitor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
  EXPECT_EQ(monitor.Plot()->Date(), 20261215);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !monitor.Plot()->Graph()->data()->isEmpty(); },
                                     std::chrono::seconds(60)));
  // Here the keys count up to 0 at the close, unlike the effect tile's, which end at 241.
  EXPECT_EQ((monitor.Plot()->Graph()->data()->constEnd() - 1)->key, 0) << "Tuesday's line up to 15:00";
  const QCPAxis* left = monitor.Plot()->Graph()->valueAxis();
  EXPECT_TRUE(left->tickLabels());
  EXPECT_GT(left->range().lower, 100) << "the composite's own level, not 0 to 5";

  ProfitableEffect effect(GetMoneyEffect(), nullptr);
  effect.resize(480, 300);
  // No tool bar here, so the test makes the two calls a bar makes at the first check, in the same
  // order.
  effect.Construct();
  effect.OnBarShow(true);
  effect.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&effect));
  EXPECT_EQ(effect.Date(), QDate(2026, 12, 15));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return LastKey(effect) == 241; }, std::chrono::seconds(60)))
      << "the whole of Tuesday";
}

TEST_F(OverviewDayTest, OnAClosedDayTheTilesShowTheLatestTradingDay) {
  SetUpClocks(kSaturday, 10, 0);
  ASSERT_EQ(stock::GetLatestTradingDate(), kFriday);
  ProfitableEffect effect(GetMoneyEffect(), nullptr);
  effect.resize(480, 300);
  effect.Construct();
  effect.OnBarShow(true);
  effect.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&effect));
  EXPECT_EQ(effect.Date(), QDate(2026, 12, 18));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return LastKey(effect) == 241; }))
      << "the whole of Friday, up to 15:00";

  // A day the picker gives is fetched in place of the shown one.
  const auto Curve = [&effect] {
    QVector<double> values;
    for (const QCPGraphData& p : *effect.Graph()->data()) values << p.value;
    return values;
  };
  // A copy of the values, to compare with once the graph holds another day.
  const QVector<double> friday = Curve();
  effect.SetDate(QDate(2026, 12, 16));
  // Both days end at 241, so the key alone would be satisfied by Friday's curve still in place;
  // the values must differ too. An emptied graph gives -1 and keeps the wait going.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return LastKey(effect) == 241 && Curve() != friday; },
                                     std::chrono::seconds(60)));

  UnusualEventWidget monitor(GetIndexMarket(), UnusualEventSources::Of(shell::DataServiceFactories()), nullptr);
  monitor.resize(480, 300);
  monitor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
  EXPECT_EQ(monitor.Plot()->Date(), static_cast<int>(kFriday));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !monitor.Plot()->Graph()->data()->isEmpty(); },
                                     std::chrono::seconds(60)));
  EXPECT_EQ((monitor.Plot()->Graph()->data()->constEnd() - 1)->key, 0) << "Friday's line up to 15:00";
  charttest::KeepGrab(monitor.grab().toImage(), "monitor_closed_day");

  TLineBar bar(L"sz399006", GetIndexMarket(), nullptr);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Placeholder(&bar); }));
}

}  // namespace
