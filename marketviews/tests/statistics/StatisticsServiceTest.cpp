// The statistics, margin and new-share tiles on the real market data
// service against the local service's world: at a trading minute (Friday
// 2024-01-05 10:00 China time) and on a closed day (Saturday 2024-01-13),
// with the service's clock and the client's server clock set alike.
#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <qcustomplot.h>

#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "MarketServiceEnvironment.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/MarginTradeTile.h"
#include "marketviews/tiles/StockPurchaseTile.h"
#include "marketviews/tiles/StocksUpdown.h"
#include "marketviews/tiles/StrengthGrade.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/chartside/TooltipBars.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"

namespace {

using charvellatest::kFriday10;
// Saturday 2024-01-13, 12:00: the last trading day is Friday 2024-01-12.
constexpr int64_t kSaturdayNoon = kFriday10 + 8 * 24 * 3600 + 2 * 3600;

// Holds the one local service that the tests of this program share. gtest runs SetUp before the
// first test and TearDown after the last, so a clock set by one test stays set for the next unless
// that test sets its own.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new testsupport::LocalService({"--now=" + std::to_string(kFriday10)}));
    // A fatal failure here leaves SetUp at once, so the environment and the client's clock are
    // touched only when the service is up.
    ASSERT_TRUE(service_->Running());
    service_->ApplyToEnvironment();
    common::SyncServerTime(kFriday10);
  }
  void TearDown() override {
    // The client's market goes first, while the service it talks to is still there; the service is
    // released after it.
    DestroyStockMarket();
    service_.reset();
  }
  // Dereferences the pointer unchecked, so it may be called only between SetUp and TearDown.
  static testsupport::LocalService& Service() { return *service_; }

 private:
  static inline std::unique_ptr<testsupport::LocalService> service_;
};

QUORVANE_TEST_ENVIRONMENT(new Environment);

// The service and the client both at `now`.
void SetClocks(int64_t now) {
  std::string body;
  // ASSERT_EQ returns from this helper only: if the service refuses the new time, the client's
  // clock keeps its old value and the calling test still goes on.
  ASSERT_EQ(Environment::Service().Http("POST", "/__control/clock", "{\"now\":" + std::to_string(now) + "}", &body),
            200);
  common::SyncServerTime(now);
}

// The panorama's statistics tool bar: strength first (checked while the
// page is built), the distribution third.
struct StatisticsBar {
  ToolbarWidget bar;
  StrengthGrade* strength = new StrengthGrade(nullptr, stock::StatisticsServicesOf(shell::DataServiceFactories()));
  StocksUpdown* distribution = new StocksUpdown(nullptr, stock::StatisticsServicesOf(shell::DataServiceFactories()));
  ToolBarButton* strengthTab = nullptr;
  ToolBarButton* distributionTab = nullptr;
  StatisticsBar() {
    // Each tab is added as a button, its page and its callback, in the same order for both tiles,
    // so that the three stay matched.
    strengthTab = bar.AddButton(QString::fromUtf8("强弱评级"), 11);
    bar.AddPage(strength);
    bar.AddCallbackPage(strength);
    distributionTab = bar.AddButton(QString::fromUtf8("个股涨跌"), 13);
    bar.AddPage(distribution);
    bar.AddCallbackPage(distribution);
    // Checked before the bar is shown, so the strength tile already has its date when the
    // constructor returns. The distribution stays unbuilt until a test checks its tab.
    strengthTab->setChecked(true);
    bar.resize(600, 320);
    bar.show();
  }
};

// The graph's data is sorted by key, so the last point has the largest one. The graph must hold a
// point, as stepping back from the end of an empty container is invalid.
double LastKey(QCPGraph* graph) { return (graph->data()->constEnd() - 1)->key; }

TEST(StatisticsOnTheService, ATradingMinuteShowsTheSessionSoFar) {
  SetClocks(kFriday10);
  StatisticsBar tiles;
  StrengthGrade* strength = tiles.strength;
  EXPECT_EQ(strength->Date(), QDate(2024, 1, 5));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return strength->UpGraph()->dataCount() > 0; }));
  // Keys count trading minutes from the 9:30 open, so 10:00 is key 30 and the bound of 31 leaves
  // one minute over.
  EXPECT_EQ(strength->UpGraph()->data()->constBegin()->key, 0);
  EXPECT_LE(LastKey(strength->UpGraph()), 31);  // nothing past the service's 10:00
  EXPECT_TRUE(strength->UpLegendLabel()->text().startsWith(QString::fromUtf8("涨停 ")));

  tiles.distributionTab->setChecked(true);
  StocksUpdown* distribution = tiles.distribution;
  // Checking the tab builds the plot before setChecked returns; only the data has to be waited
  // for.
  ASSERT_NE(distribution->Plot(), nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return distribution->UpBars()->dataCount() > 0; },
                                     std::chrono::seconds(60)));
  // 20 whole-percent buckets: 10 rising from the limit-up end, 10 falling,
  // every bar inside the axis.
  EXPECT_EQ(distribution->UpBars()->dataCount(), 10);
  EXPECT_EQ(distribution->DownBars()->dataCount(), 10);
  LegendTip* strip = distribution->Legend();
  // The three counts come in the same item as the buckets, so once the bars are there the strip
  // needs no wait of its own.
  EXPECT_GT(strip->UpCount() + strip->DownCount() + strip->FlatCount(), 0);
  double largest = 0;
  // One count axis serves both bar sets, so its top has to clear the tallest bar of either.
  for (TooltipBars* bars : {distribution->UpBars(), distribution->DownBars()}) {
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it) {
      largest = std::max(largest, it->value);
      EXPECT_TRUE(it->key > -10 && it->key < 10) << it->key;
    }
  }
  EXPECT_GT(distribution->Plot()->yAxis->range().upper, largest);
}

TEST(StatisticsOnTheService, AClosedDayShowsTheLastTradingDayWhole) {
  SetClocks(kSaturdayNoon);
  StatisticsBar tiles;
  StrengthGrade* strength = tiles.strength;
  EXPECT_EQ(strength->Date(), QDate(2024, 1, 12));
  // The day's whole session, up to the "15:00" tick.
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return strength->UpGraph()->dataCount() > 0 && LastKey(strength->UpGraph()) == 240; },
      std::chrono::seconds(60)));
  EXPECT_EQ(LastKey(strength->DownGraph()), 240);

  tiles.distributionTab->setChecked(true);
  StocksUpdown* distribution = tiles.distribution;
  EXPECT_EQ(distribution->Date(), QDate(2024, 1, 12));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return distribution->UpBars()->dataCount() > 0; },
                                     std::chrono::seconds(60)));
  EXPECT_EQ(distribution->UpBars()->dataCount() + distribution->DownBars()->dataCount(), 20);
  // Puts the shared clocks back to the time SetUp gave them.
  SetClocks(kFriday10);
}

TEST(StatisticsOnTheService, MarginAndNewShareTilesFillOnTheirShowing) {
  SetClocks(kFriday10);
  ToolbarWidget bar;
  bar.AddButton(QString::fromUtf8("电报"), 14);
  // A blank page takes the first tab, so both tiles under test sit on tabs that the test itself
  // checks.
  bar.AddPage(new QWidget);
  ToolBarButton* marginTab = bar.AddButton(QString::fromUtf8("融资融券"), 16);
  auto* margin = new CMarginTradeWidget(nullptr, stock::StatisticsServicesOf(shell::DataServiceFactories()));
  bar.AddPage(margin);
  bar.AddCallbackPage(margin);
  ToolBarButton* sharesTab = bar.AddButton(QString::fromUtf8("新股申购"), 17);
  auto* shares = new CStockPurchaseWidget(nullptr, stock::StatisticsServicesOf(shell::DataServiceFactories()));
  bar.AddPage(shares);
  bar.AddCallbackPage(shares);
  bar.resize(900, 320);
  bar.show();

  marginTab->setChecked(true);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return margin->Bars()->dataCount() > 0; }));
  QCustomPlot* plot = margin->Plot();
  const int days = margin->Bars()->dataCount();
  // Days sit at keys 0 to days - 1 with half a bar's room at each end: 5 days would give -0.5 to
  // 4.5.
  EXPECT_EQ(plot->xAxis->range(), QCPRange(-0.5, days - 0.5));
  const QMap<double, QString> ticks = margin->DateTicker()->ticks();
  const QRegularExpression monthDay("^(0[1-9]|1[0-2])-[0-3][0-9]$");
  // A day without a tick yields an empty string, which fails the pattern too, so this also proves
  // that each bar has a label.
  for (int i = 0; i < days; ++i) EXPECT_TRUE(monthDay.match(ticks.value(i)).hasMatch()) << ticks.value(i).toStdString();
  for (auto it = margin->Bars()->data()->constBegin(); it != margin->Bars()->data()->constEnd(); ++it) {
    EXPECT_TRUE(plot->yAxis->range().contains(it->value)) << it->value;
  }
  for (auto it = margin->IndexGraph()->data()->constBegin(); it != margin->IndexGraph()->data()->constEnd(); ++it) {
    // The index line is read against the right-hand axis, not the one the bars use.
    EXPECT_GE(it->value, plot->yAxis2->range().lower);
  }

  sharesTab->setChecked(true);
  QTableWidget* table = shares->Table();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return table->rowCount() > 0; }));
  EXPECT_EQ(table->rowCount(), 5);
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromUtf8("恒源科技"));
  EXPECT_EQ(table->item(0, 1)->text(), "01-08");  // the next trading day, Monday
  EXPECT_EQ(table->columnWidth(0), 180);
}

}  // namespace
