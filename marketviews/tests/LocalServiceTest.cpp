/*
 * Runs the two chart controllers against the real market library, which talks to a local service
 * with its clock held at Friday 10:00. The environment starts the service before the tests and
 * destroys the market before stopping the service. Data arrives asynchronously, so each test waits
 * in the event loop for an exact count before reading prices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "MarketServiceEnvironment.h"
#include "common/TimeUtils.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"

namespace {

QUORVANE_TEST_ENVIRONMENT(new charvellatest::MarketServiceEnvironment);

typedef ::testing::Test ChartServiceTest;

TEST_F(ChartServiceTest, DayBarsAndMoreHistoryFurtherLeft) {
  std::atomic<bool> ready{false};
  GetStockCommon()->Init([&ready](bool) { ready = true; });
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return ready.load(); }));
  ASSERT_NE(GetStockKLine(), nullptr);
  {
    // The block ends the controller's life before the test returns, well ahead of the market's
    // teardown.
    stock::KLineController controller(GetStockKLine());
    controller.SetSymbol(L"sh600000");
    controller.SetPeriod(1);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return controller.Container()->GetCandles()->size() == 360; },
                                       std::chrono::seconds(60)));
    // 360 bars end at key -359, so this range makes the controller fetch 480.
    controller.OnUpdate(QCPRange(-400, -280));
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return controller.Container()->GetCandles()->size() == 480; },
                                       std::chrono::seconds(60)));
    double close = 0;
    // With 480 bars the oldest key is -479, which proves that the added history can be read.
    EXPECT_TRUE(controller.Container()->GetClose(-479, close));
    EXPECT_GT(close, 0);
    EXPECT_EQ(controller.Container()->GetMA().size(), 4u);
  }
}

TEST_F(ChartServiceTest, TodaysMinutes) {
  ASSERT_NE(GetStockMLine(), nullptr);
  stock::TLineController controller(GetStockMLine());
  controller.SetMode(1);
  controller.SetSymbol(L"sh600000");
  // 09:30 to 10:00 with both ends counted is 31 minutes.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return controller.Container()->GetPriceGraph()->size() == 31; },
                                     std::chrono::seconds(60)));
  double first = 0, last = 0;
  ASSERT_TRUE(controller.Container()->GetKeyRange(first, last));
  // The day's 09:30 is key -241 however few minutes exist; 30 minutes later is -211.
  EXPECT_EQ(first, -241);
  EXPECT_EQ(last, -211);  // 10:00
  EXPECT_EQ(controller.Container()->FormatTime(last).toStdString(), "10:00");
  EXPECT_GT(controller.Container()->GetPreClose(), 0);
}

}  // namespace
