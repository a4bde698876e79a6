// The essence's own refresh thread, on a scaled clock (see news_subjects.cmake).
#include <gtest/gtest.h>

#include <chrono>

#include "NewsTestSupport.h"
#include "base/TestHooks.h"
#include "base/TimeScale.h"
#include "base/ServiceRegistry.h"
#include "testsupport/TestEnvironment.h"

using namespace newstest;

namespace {

const char kEssence[] = "/pc/information/sum_article_list";

class EssenceTimingTest : public NewsTest {};

TEST_F(EssenceTimingTest, RefreshesEveryPeriodAndStopsAtOnceWhenDestroyed) {
  const auto period = base::ScaledMs(CInformationEssence::kRefreshMs);
  ASSERT_LE(period.count(), 5000) << "QUORVANE_TIME_SCALE is not set for this test";
  Recorder<std::list<InformationEssence>> observer;
  const auto created = std::chrono::steady_clock::now();
  GetInformationEssence()->Attach(&observer);
  ASSERT_TRUE(Service().WaitForRequests(kEssence, 1));
  ASSERT_TRUE(Service().WaitForRequests(kEssence, 2));
  const auto second = std::chrono::steady_clock::now();
  EXPECT_GE(second - created, period - std::chrono::milliseconds(50));
  ASSERT_TRUE(observer.WaitForCount(2));
  EXPECT_FALSE(observer.Last().empty());

  // Destroyed while the thread sleeps: it ends before the sleep would have
  // (about one period after the second request) and asks nothing more.
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  EXPECT_LT(std::chrono::steady_clock::now(), second + period * 3 / 4);
  const int sent = Service().RequestCount(kEssence);
  EXPECT_FALSE(testsupport::WaitFor([&] { return Service().RequestCount(kEssence) > sent; }, period * 2));
}

}  // namespace

QUORVANE_TEST_ENVIRONMENT(new newstest::ServiceEnvironment);
