// The first data of the telegraph and depth publishers.  The polling periods
// are stretched tenfold here (100 s and 100 min, news_publishers.cmake), so
// data that comes within a test's wait came from the subscription or the
// refresh, not from the next period.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../src/ServiceSlots.h"
#include "NewsTestSupport.h"
#include "SubscriberRecorder.h"
#include "base/TestHooks.h"
#include "base/TimeScale.h"
#include "newscenter/CommonPublisher.h"
#include "newscenter/DepthPublisher.h"
#include "newscenter/TelegraphPublisher.h"
#include "testsupport/HoldPoint.h"
#include "testsupport/TestEnvironment.h"

using namespace newstest;

namespace {

typedef Subscriber<ResponseTelegraphData> TelegraphSubscriber;
typedef Event<ResponseTelegraphData> TEvent;
typedef Subscriber<ResponseDepthData> DepthSubscriber;
typedef Event<ResponseDepthData> DEvent;

const char kTelegraph[] = "/pc/roll/batch_show";

class FirstFetchTest : public NewsTest {
 protected:
  void SetUp() override {
    NewsTest::SetUp();
    // Far beyond every wait below.
    ASSERT_GE(base::ScaledMs(10000), std::chrono::seconds(60)) << "QUORVANE_TIME_SCALE is not set";
  }

  // No further request for `path` comes soon after `sent`.
  static bool NoRequestBeyond(const char* path, int sent) {
    return !testsupport::WaitFor([&] { return Service().RequestCount(path) > sent; },
                                 std::chrono::milliseconds(300));
  }

  // The first fetch of a subscription: start, a good update (with the
  // newest items on a first load), then the counts.
  template <class Record>
  static void ExpectFirstData(Subscriber<Record>& subscriber, bool first_load) {
    typedef Event<Record> Ev;
    ASSERT_TRUE(subscriber.WaitFor(Ev::Counts, 1));
    const std::vector<Ev> events = subscriber.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Ev::Start);
    EXPECT_EQ(events[1].kind, Ev::Update);
    EXPECT_EQ(events[1].error, 0);
    if (first_load) {
      EXPECT_FALSE(events[1].record.added.empty());
    }
  }
};

// Subscribing right after the publisher is made races with its polling
// thread's first look for subscribers; either way the first flashes come at
// once, from one request.
TEST_F(FirstFetchTest, TheFirstFlashSubscriberAtStartGetsDataAtOnce) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ExpectFirstData(subscriber, true);
  EXPECT_EQ(Service().RequestCount(kTelegraph), 1);
  EXPECT_EQ(Service().RequestCount(kInform), 0);
  EXPECT_TRUE(NoRequestBeyond(kTelegraph, 1));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
}

// The polling thread has looked and gone to sleep for a period; the first
// subscriber to come now wakes it, a later one gets the cache and no request.
TEST_F(FirstFetchTest, TheFirstFlashSubscriberAfterEveryoneLeftGetsDataAtOnce) {
  auto* publisher = GetTelegraphPublisher();
  {
    // Whoever is first, the refresh makes sure there is a fetch.
    TelegraphSubscriber earlier;
    publisher->Subscribe(&earlier);
    publisher->Refresh();
    ASSERT_TRUE(earlier.WaitFor(TEvent::Counts, 1));
    DrainTasks();
    // Each fetch asked once and told the subscriber once: none is under way.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return earlier.CountOf(TEvent::Update) == static_cast<size_t>(Service().RequestCount(kTelegraph));
    }));
    publisher->Unsubscribe(&earlier);
  }
  const int sent = Service().RequestCount(kTelegraph);

  TelegraphSubscriber first;
  publisher->Subscribe(&first);
  ASSERT_TRUE(Service().WaitForRequests(kTelegraph, sent + 1));
  ExpectFirstData(first, false);

  TelegraphSubscriber second;
  publisher->Subscribe(&second);
  EXPECT_EQ(second.CountOf(TEvent::Update), 1u);  // the cache, at once
  EXPECT_TRUE(NoRequestBeyond(kTelegraph, sent + 1));
  publisher->Unsubscribe(&second);
  publisher->Unsubscribe(&first);
}

// The depth articles come from the page's Refresh when it is shown, or one
// (long) period later: a subscription alone asks nothing.
TEST_F(FirstFetchTest, DepthArticlesComeFromRefreshNotFromTheSubscription) {
  DepthSubscriber subscriber;
  GetDepthPublisher()->Subscribe(&subscriber);
  EXPECT_TRUE(NoRequestBeyond(kDepth, 0));
  EXPECT_EQ(subscriber.Events().size(), 0u);
  GetDepthPublisher()->Refresh();
  ExpectFirstData(subscriber, true);
  EXPECT_EQ(Service().RequestCount(kDepth), 1);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

// The read counts, with a hold point at the start of every count request.
class HeldCounts : public CCommonPublisher {
 public:
  explicit HeldCounts(testsupport::HoldPoint* point) : point_(point) { point_->Made(); }
  ~HeldCounts() override { point_->Gone(); }
  void RequestCountInfo(const std::vector<unsigned long>& ids, CountInfoCallback callback) override {
    if (point_->Reach()) CCommonPublisher::RequestCountInfo(ids, callback);
  }

 private:
  testsupport::HoldPoint* const point_;
};

class CountsTeardownTest : public FirstFetchTest {
 protected:
  static constexpr wchar_t kWaits[] = L"NewsCenter: teardown waits for a call under way.";
  testsupport::HoldPoint point_;
};

// A list publisher asks the counts from a refresh task, which nothing joins:
// the teardown, having deleted the publishers before it, waits for that
// call before it deletes the counts.
TEST_F(CountsTeardownTest, TheTeardownWaitsForACountRequestUnderWay) {
  TelegraphSubscriber flashes;
  DepthSubscriber articles;
  const struct {
    const char* publisher;
    std::function<bool()> subscribe;  // and the first poll's pass done, where there is one
    std::function<void()> refresh;
  } cases[] = {
      {"telegraph",
       [&] {
         GetTelegraphPublisher()->Subscribe(&flashes);
         return flashes.WaitFor(TEvent::Counts, 1);
       },
       [] { GetTelegraphPublisher()->Refresh(); }},
      {"depth",
       [&] {
         GetDepthPublisher()->Subscribe(&articles);
         return true;
       },
       [] { GetDepthPublisher()->Refresh(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.publisher);
    newscenter::Services().Acquire<CCommonPublisher>(newscenter::ServiceSlot::Common, 0,
                                                     [this] { return new HeldCounts(&point_); });
    ASSERT_TRUE(c.subscribe());
    point_.Arm();
    c.refresh();
    ASSERT_TRUE(point_.WaitReached());
    const int waits = CountInLog(kWaits);
    std::thread teardown([] { DestroyAllPublisher(); });
    // Past the publishers, the teardown comes to the counts.
    EXPECT_TRUE(testsupport::WaitFor([&] { return CountInLog(kWaits) > waits || point_.IsGone(); }));
    point_.Release();
    teardown.join();
    EXPECT_FALSE(point_.WentWhileHeld()) << "the counts were deleted under the call";
    base::testing::ReopenServiceRegistries();
    DrainTasks();
  }
}

}  // namespace

QUORVANE_TEST_ENVIRONMENT(new newstest::ServiceEnvironment);
