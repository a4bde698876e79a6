// Index summaries and the market state against the local service, and the
// factories with their teardown.
#include <gtest/gtest.h>

#include "IndexMarketImpl.h"
#include "MarketTestSupport.h"
#include "StockMarketStateImpl.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"
#include "testsupport/TestEnvironment.h"

using namespace markettest;

namespace {

// The path the index summaries are requested from. Prepared replies, faults and request counts in
// these tests refer to it.
const char kPath[] = "/pc/rt/stock_detail_list";
typedef Recorder<IndexMarketSummaries> Seen;

class MarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"markettest");
    ASSERT_TRUE(Service().Reset());
    // A Wednesday at 10:00, which is within morning trading.
    ASSERT_TRUE(SetServiceClock(20261216, 10, 0, 0));
  }
  void TearDown() override {
    // Replies handled while the tasks drain may still write to the log, so it is closed last.
    EndBeforeTheObserversGo();
    CloseProgramLog();
  }
  // Active observers are polled for: end the subjects and their replies
  // while the test's observers still exist.
  static void EndBeforeTheObserversGo() {
    // TearDown runs after the locals of a test body are gone. A test that leaves a local observer
    // active therefore calls this itself at its end, and TearDown calls it once more. Reopening
    // the registries lets the factories work again for the next test.
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
  }
};

TEST_F(MarketTest, IndexSummariesReachEveryObserverAndLaterAttachesAtOnce) {
  IIndexMarket* index = GetIndexMarket();
  Seen paused, active;
  index->Attach(&paused);
  index->Attach(&active);
  // Only this observer is resumed, but the summaries it brings in go to the paused one too.
  index->Resume(&active, true);
  ASSERT_TRUE(paused.WaitForCount(1));
  ASSERT_TRUE(active.WaitForCount(1));
  const IndexMarketSummaries summaries = paused.Last();
  ASSERT_EQ(3u, summaries.size());
  EXPECT_EQ(L"sh000001", summaries[0].code);
  EXPECT_EQ(L"上证指数", summaries[0].name);
  EXPECT_EQ(L"sz399001", summaries[1].code);
  EXPECT_EQ(L"sz399006", summaries[2].code);
  EXPECT_EQ(L"创业板指", summaries[2].name);
  for (const IndexMarketSummary& s : summaries) {
    EXPECT_GT(s.last, 0);
    EXPECT_EQ(0, s.null_mask);
    // The change is a percentage of the previous value, which is last minus diff: with last 102
    // and diff 2 it is 2 / 100 * 100 = 2. The tolerance allows for rounding in the reply.
    EXPECT_NEAR(s.diff / (s.last - s.diff) * 100.0, s.change, 0.01);
  }
  Seen late;
  index->Attach(&late);
  // No waiting here: the stored summaries are delivered inside Attach. A newly attached observer
  // also starts out paused.
  ASSERT_EQ(1u, late.Count());
  EXPECT_EQ(L"sz399001", late.Last()[1].code);
  EXPECT_TRUE(index->IsPaused(&late));
  EndBeforeTheObserversGo();
}

TEST_F(MarketTest, ResumingAnIndexObserverAlwaysFetches) {
  CIndexMarket index;  // no worker: every request comes from a resume
  Seen a;
  index.Attach(&a);
  index.Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  index.Pause(&a);
  index.Resume(&a, true);  // nothing is cached for index summaries
  ASSERT_TRUE(a.WaitForCount(2));
  EXPECT_EQ(2, Service().RequestCount(kPath));
  // Lets outstanding tasks finish before the local observer and subject are destroyed.
  DrainTasks();
}

TEST_F(MarketTest, ANullValueIsZeroWithItsMaskBit) {
  ASSERT_TRUE(ReplyWith(kPath, R"({"errno":0,"data":{"list":[
      {"code":"sh000001","name":"A","last":3000.5,"change":null,"diff":1},
      {"code":"sz399001","last":null,"change":null,"diff":null},
      {"code":"sz399006","name":"C"}]}})"));
  // Unlike the object from GetIndexMarket, this one belongs to the test, which deletes it at the
  // end while the observer still exists.
  CIndexMarket* index = stock::StartPolling<CIndexMarket>();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  const IndexMarketSummaries s = a.Last();
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(3000.5, s[0].last);
  EXPECT_EQ(0, s[0].change);
  // Only change is null in the first entry, which gives 2. In the second entry all three values
  // are null, and their bits add up to 7.
  EXPECT_EQ(2, s[0].null_mask);
  EXPECT_EQ(7, s[1].null_mask);
  EXPECT_EQ(L"", s[1].name);
  EXPECT_EQ(0, s[2].null_mask);  // missing is not null
  EXPECT_EQ(0, s[2].last);
  delete index;
}

// Two fetches: the first one's reply is held back.  Only a later fetch
// (whole milliseconds apart) makes the earlier reply stale.
struct StaleCase {
  const char* name;
  int gap_ms;
  std::size_t deliveries;
};

class IndexStaleReply : public MarketTest, public ::testing::WithParamInterface<StaleCase> {};

// With a gap of 2 ms the second fetch counts as later, so the held-back reply is dropped and one
// delivery remains. With no gap both fetches carry the same millisecond, neither is stale, and the
// old reply arrives as a second delivery.
TEST_P(IndexStaleReply, OnlyTheLatestFetchIsShown) {
  FakeSubjectClock clock;
  ASSERT_TRUE(ReplyWith(kPath, R"({"errno":0,"data":{"list":[{"code":"old","name":"held back"}]}})", 1, 500));
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  // The first request must have reached the service before the second is sent, or the second could
  // be the one that takes the held-back reply.
  ASSERT_TRUE(Service().WaitForRequests(kPath, 1));
  clock.AdvanceMs(GetParam().gap_ms);
  index->Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  EXPECT_EQ(L"sh000001", a.At(0).at(0).code);
  DrainTasks();  // the held-back reply has been handled
  EXPECT_EQ(GetParam().deliveries, a.Count());
  if (a.Count() == 2) {
    EXPECT_EQ(L"old", a.Last().at(0).code);
  }
}

// The name field becomes part of the test's name, where gtest accepts only letters, digits and
// underscores, and each name once.
INSTANTIATE_TEST_SUITE_P(Market, IndexStaleReply,
                         ::testing::Values(StaleCase{"later_fetch", 2, 1}, StaleCase{"same_millisecond", 0, 2}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

struct FailureCase {
  const char* name;
  const char* fault;      // members of the fault step
  const wchar_t* line;    // expected log line, or null for none
};

class IndexFailure : public MarketTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IndexFailure, IsLoggedAndKeepsTheLastSummaries) {
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  // The count of 1 limits the fault to one request, so the first fetch succeeds and only the
  // second one fails.
  ASSERT_TRUE(Service().SetFault(kPath, std::string(GetParam().fault) + R"(,"count":1)"));
  index->Refresh();
  // The number includes the first, successful request. Draining afterwards makes sure the failed
  // reply has been handled before anything is counted.
  ASSERT_TRUE(Service().WaitForRequests(kPath, 2));
  DrainTasks();
  EXPECT_EQ(1u, a.Count());
  if (GetParam().line) {
    EXPECT_EQ(1, CountInLog(GetParam().line)) << LogText();
  }
  // Adds up all three kinds of failure line and takes off the expected one, so 0 means that no
  // other kind was logged. For the empty body nothing is taken off, and there must be no such line
  // at all.
  EXPECT_EQ(0, CountInLog(L"IndexMarket::FetchIndexMarkets Failed.") +
                   CountInLog(L"IndexMarket::FetchIndexMarkets Json Parse Error Code") +
                   CountInLog(L"IndexMarket::FetchIndexMarkets Response Error Code") - (GetParam().line ? 1 : 0));
  // A late observer shows what is stored: the failure has not replaced the three summaries of the
  // good reply.
  Seen late;
  index->Attach(&late);
  ASSERT_EQ(1u, late.Count());
  EXPECT_EQ(3u, late.Last().size());
}

INSTANTIATE_TEST_SUITE_P(
    Market, IndexFailure,
    ::testing::Values(FailureCase{"transport", R"("body":"drop")", L"IndexMarket::FetchIndexMarkets Failed."},
                      FailureCase{"http_status", R"("status":502)", L"IndexMarket::FetchIndexMarkets Failed."},
                      FailureCase{"not_json", R"("body":"malformed")",
                                  L"IndexMarket::FetchIndexMarkets Json Parse Error Code: "},
                      FailureCase{"server_error", R"("errno":7)",
                                  L"IndexMarket::FetchIndexMarkets Response Error Code: 7"},
                      FailureCase{"empty_body", R"("body":"empty")", nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(MarketTest, AReplyWithoutErrnoIsAFailure) {
  ASSERT_TRUE(ReplyWith(kPath, R"({"data":{"list":[{"code":"sh000001","last":1}]}})"));
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  // A missing errno is read as -1 and so counts as an error. Nothing is delivered in that case,
  // which leaves the log line as the sign that the reply was handled.
  ASSERT_TRUE(
      testsupport::WaitFor([] { return CountInLog(L"IndexMarket::FetchIndexMarkets Response Error Code: -1") == 1; }));
  EXPECT_EQ(0u, a.Count());
}

// An errno of 0 makes this a success, so the observers do get a delivery, an empty one, whereas a
// failed reply delivers nothing.
TEST_F(MarketTest, AReplyWithoutTheListDeliversNoSummaries) {
  ASSERT_TRUE(ReplyWith(kPath, R"({"errno":0,"data":{"other":[]}})"));
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  EXPECT_TRUE(a.Last().empty());
}

TEST_F(MarketTest, AReplyInFlightAtTheTeardownReachesNoFreedSubject) {
  ASSERT_TRUE(Service().SetFault(kPath, R"("delay_ms":300,"count":1)"));
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  // The request has to be under way before the teardown. The delay of 300 ms then keeps its reply
  // back until the subject is gone.
  ASSERT_TRUE(Service().WaitForRequests(kPath, 1));
  DestroyStockMarket();
  base::testing::ReopenServiceRegistries();
  DrainTasks();  // the reply has come and gone
  EXPECT_EQ(0u, a.Count());
}

TEST_F(MarketTest, TheWorkerPollsWhileAnObserverIsActive) {
  FrozenServerClock server;
  server.Set(20261216, 10, 0, 0);  // trading: 3 s, scaled to 30 ms
  IIndexMarket* index = GetIndexMarket();
  Seen a;
  index->Attach(&a);
  index->Resume(&a, false);
  // One fetch could explain one delivery; three of them need the worker to keep polling.
  ASSERT_TRUE(a.WaitForCount(3));
  EXPECT_GE(Service().RequestCount(kPath), 3);
  EndBeforeTheObserversGo();
}

// The teardown treats the objects differently. The current stock and the market state stay the
// same objects and keep what they hold, while the index summaries and the reference data are
// created again on the next call.
TEST_F(MarketTest, FactoriesAfterTheTeardown) {
  IIndexMarket* index = GetIndexMarket();
  EXPECT_EQ(index, GetIndexMarket());
  ICurrentStock* current = GetCurrentStock();
  IStockMarketState* state = GetStockMarketState();
  IStockCommon* common = GetStockCommon();
  ASSERT_NE(nullptr, common);
  EXPECT_EQ(common, GetStockCommon());
  EXPECT_TRUE(current->Init());
  current->SetSwitchType(10);
  BaseInfoItem item;
  item.code = L"sh600000";
  item.name = L"浦发";
  current->SetCustomStocks({item});
  // The custom list has a single entry, so this selects sh600000, the symbol looked for again
  // after the teardown.
  current->SwitchNext();
  Seen a;
  index->Attach(&a);
  index->Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  index->Detach(&a);

  DestroyStockMarket();
  base::testing::ReopenServiceRegistries();
  EXPECT_EQ(current, GetCurrentStock());
  EXPECT_EQ(L"sh600000", GetCurrentStock()->GetCurrentItem().symbol);
  EXPECT_EQ(state, GetStockMarketState());
  EXPECT_NE(nullptr, GetStockCommon()) << "made afresh";
  // A new object may get the address of the old one, so comparing pointers would prove nothing.
  // The missing stored summaries show that it is new.
  IIndexMarket* fresh = GetIndexMarket();
  Seen b;
  fresh->Attach(&b);
  EXPECT_EQ(0u, b.Count());  // a new object: no stored summaries
  fresh->Refresh();
  ASSERT_TRUE(b.WaitForCount(1));
  // The subject lives on until TearDown, but the observer ends with this body, so it has to be
  // taken out here.
  fresh->Detach(&b);
}

// The phase text and its time, at China times around Wednesday 16 December 2026.
struct StateCase {
  unsigned long date;
  int hour, minute;
  const wchar_t* text;
  unsigned long shown_date;  // 0: the moment itself
  int shown_hour, shown_minute;
};

class MarketStateText : public ::testing::TestWithParam<StateCase> {};

TEST_P(MarketStateText, FollowsThePhase) {
  FrozenServerClock server;
  const StateCase& c = GetParam();
  server.Set(c.date, c.hour, c.minute);
  CStockMarketState state;
  Recorder<StockMarketState> a;
  state.Attach(&a);
  // The state is computed and delivered within Refresh, so the count can be checked without
  // waiting.
  state.Refresh();
  ASSERT_EQ(1u, a.Count());
  EXPECT_EQ(c.text, a.Last().text);
  EXPECT_EQ(1, a.Last().valid);
  const std::int64_t expected = c.shown_date ? common::DateToTime(c.shown_date, c.shown_hour, c.shown_minute, 0)
                                             : common::DateToTime(c.date, c.hour, c.minute, 0);
  EXPECT_EQ(static_cast<unsigned int>(expected), a.Last().time);
}

INSTANTIATE_TEST_SUITE_P(
    Market, MarketStateText,
    ::testing::Values(StateCase{20261216, 8, 0, L"已收盘", 20261215, 15, 0},
                      StateCase{20261214, 8, 0, L"已收盘", 20261211, 15, 0},  // Monday: Friday's close
                      StateCase{20261216, 9, 5, L"开盘准备", 0, 0, 0},
                      StateCase{20261216, 9, 20, L"集合竞价", 0, 0, 0},
                      StateCase{20261216, 10, 0, L"开盘", 0, 0, 0},
                      StateCase{20261216, 11, 45, L"午盘休息", 20261216, 11, 30},
                      StateCase{20261216, 13, 30, L"开盘", 0, 0, 0},
                      StateCase{20261216, 15, 30, L"已收盘", 20261216, 15, 0},
                      StateCase{20261219, 10, 0, L"已收盘", 20261218, 15, 0}));  // Saturday

// Two clocks are at work: the server clock decides the phase, the subject clock the age of the
// cached record. The first resume computes at 10:00. At an age of exactly 300 ms the second still
// gets that text although the server says 11:45, and 1 ms later the third gets a new computation.
TEST(MarketState, AResumeRightAfterAComputationIsServedFromTheCache) {
  FakeSubjectClock clock;
  FrozenServerClock server;
  server.Set(20261216, 10, 0);
  CStockMarketState state;
  Recorder<StockMarketState> first, second, third;
  for (auto* r : {&first, &second, &third}) state.Attach(r);
  state.Resume(&first, true);
  ASSERT_EQ(1u, second.Count());  // every observer holds the empty key
  server.Set(20261216, 11, 45);
  clock.AdvanceMs(300);
  state.Resume(&second, true);
  EXPECT_EQ(L"开盘", second.Last().text);
  EXPECT_EQ(2u, second.Count());
  clock.AdvanceMs(1);
  state.Resume(&third, true);
  EXPECT_EQ(L"午盘休息", third.Last().text);
}

}  // namespace


QUORVANE_TEST_ENVIRONMENT(new markettest::ServiceEnvironment);
