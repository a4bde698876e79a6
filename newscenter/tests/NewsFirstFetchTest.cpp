// The first data of the telegraph and depth publishers.  The polling periods
// are stretched tenfold here (100 s and 100 min, news_publishers.cmake), so
// data that comes within a test's wait came from the subscription or the
// refresh, not from the next period.
#include <gtest/gtest.h>

#include <chrono>

#include "NewsTestSupport.h"
#include "SubscriberRecorder.h"
#include "base/TimeScale.h"
#include "newscenter/DepthPublisher.h"
#include "newscenter/TelegraphPublisher.h"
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

}  // namespace

QUORVANE_TEST_ENVIRONMENT(new newstest::ServiceEnvironment);
