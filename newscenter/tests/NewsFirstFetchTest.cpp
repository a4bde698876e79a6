// The first data of the telegraph and depth publishers.  The polling periods
// are stretched tenfold here (100 s and 100 min, news_publishers.cmake), so
// data that comes within a test's wait came from the subscription, not
// from the next period.
#include <gtest/gtest.h>

#include <chrono>

#include "NewsTestSupport.h"
#include "SubscriberRecorder.h"
#include "base/TimeScale.h"
#include "newscenter/DepthPublisher.h"
#include "newscenter/TelegraphPublisher.h"

using namespace newstest;

namespace {

struct Telegraph {
  typedef ResponseTelegraphData Record;
  static ITelegraphPublisher* Publisher() { return GetTelegraphPublisher(); }
  static constexpr long long kPeriodMs = 10000;
  static constexpr const char* kPath = "/pc/roll/batch_show";
  // What a subscriber gets at once when it is not the first.
  static constexpr size_t kUpdatesAtSubscription = 1;
};

struct Depth {
  typedef ResponseDepthData Record;
  static IDepthPublisher* Publisher() { return GetDepthPublisher(); }
  static constexpr long long kPeriodMs = 600000;
  static constexpr const char* kPath = "/pc/information/get_depth";
  static constexpr size_t kUpdatesAtSubscription = 0;
};

const char kInform[] = "/pc/inform/modify";

template <class Kind>
class FirstFetchTest : public NewsTest {
 protected:
  typedef Subscriber<typename Kind::Record> Listener;
  typedef Event<typename Kind::Record> Ev;

  void SetUp() override {
    NewsTest::SetUp();
    // Far beyond every wait below.
    ASSERT_GE(base::ScaledMs(Kind::kPeriodMs), std::chrono::seconds(60)) << "QUORVANE_TIME_SCALE is not set";
  }

  // No further request for the publisher's path comes soon after `sent`.
  static bool NoRequestBeyond(int sent) {
    return !testsupport::WaitFor([&] { return Service().RequestCount(Kind::kPath) > sent; },
                                 std::chrono::milliseconds(300));
  }

  // The first fetch of a subscription: start, a good update (with the
  // newest items on a first load), then the counts.
  static void ExpectFirstData(Listener& subscriber, bool first_load) {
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

typedef ::testing::Types<Telegraph, Depth> Publishers;
TYPED_TEST_SUITE(FirstFetchTest, Publishers);

// Subscribing right after the publisher is made races with its polling
// thread's first look for subscribers; either way the first data comes at
// once, from one request.
TYPED_TEST(FirstFetchTest, TheFirstSubscriberAtStartGetsDataAtOnce) {
  typename TestFixture::Listener subscriber;
  TypeParam::Publisher()->Subscribe(&subscriber);
  this->ExpectFirstData(subscriber, true);
  EXPECT_EQ(Service().RequestCount(TypeParam::kPath), 1);
  EXPECT_EQ(Service().RequestCount(kInform), 0);
  EXPECT_TRUE(this->NoRequestBeyond(1));
  TypeParam::Publisher()->Unsubscribe(&subscriber);
}

// The polling thread has looked and gone to sleep for a period; the first
// subscriber to come now wakes it, a later one does not.
TYPED_TEST(FirstFetchTest, TheFirstSubscriberAfterEveryoneLeftGetsDataAtOnce) {
  typedef typename TestFixture::Ev Ev;
  auto* publisher = TypeParam::Publisher();
  {
    // Whoever is first, the refresh makes sure there is a fetch.
    typename TestFixture::Listener earlier;
    publisher->Subscribe(&earlier);
    publisher->Refresh();
    ASSERT_TRUE(earlier.WaitFor(Ev::Counts, 1));
    DrainTasks();
    // Each fetch asked once and told the subscriber once: none is under way.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return earlier.CountOf(Ev::Update) == static_cast<size_t>(Service().RequestCount(TypeParam::kPath));
    }));
    publisher->Unsubscribe(&earlier);
  }
  const int sent = Service().RequestCount(TypeParam::kPath);

  typename TestFixture::Listener first;
  publisher->Subscribe(&first);
  ASSERT_TRUE(Service().WaitForRequests(TypeParam::kPath, sent + 1));
  this->ExpectFirstData(first, false);

  typename TestFixture::Listener second;
  publisher->Subscribe(&second);
  EXPECT_EQ(second.CountOf(Ev::Update), TypeParam::kUpdatesAtSubscription);
  EXPECT_TRUE(this->NoRequestBeyond(sent + 1));
  publisher->Unsubscribe(&second);
  publisher->Unsubscribe(&first);
}

}  // namespace

static ::testing::Environment* const news_service_env =
    ::testing::AddGlobalTestEnvironment(new newstest::ServiceEnvironment);
