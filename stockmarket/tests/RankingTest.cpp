// Stock and plate rankings against the local service.
#include <gtest/gtest.h>

#include "MarketTestSupport.h"
#include "RankingImpl.h"
#include "SingleStockMarketImpl.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"

using namespace markettest;

namespace {

// The request paths double as keys into the local service. Replies are queued, faults set and
// requests counted per path, so a test can tell which kind of ranking asked by looking at the path
// that was hit.
const char kRank[] = "/pc/rt/get_stock_rank";
const char kFive[] = "/pc/rt/stock_five_change";
const char kPlateRank[] = "/pc/rt/get_bk_rank";
typedef Recorder<StockMarketSummaries> SeenStocks;
typedef Recorder<PlateMarketSummaries> SeenPlates;

RankingTarget Target(int sort_key, int sort_type, int num) {
  RankingTarget t;
  t.sortKey = sort_key;
  t.sortType = sort_type;
  t.num = num;
  return t;
}

class RankingTest : public MarketDayTest {};

TEST_F(RankingTest, ANewTargetAsksForTenDescendingRowsOnceItHasASortKey) {
  // The defaults matter because a target with sortKey 0 is held back entirely. Setting the key of
  // a fresh target and resuming is not enough to cause a request.
  const RankingTarget fresh;
  EXPECT_EQ(0, fresh.sortKey);
  EXPECT_EQ(2, fresh.sortType);
  EXPECT_EQ(10, fresh.num);
  CStockRanking ranking(stock::kAllAShares, false);
  SeenStocks a;
  ranking.Attach(&a);
  ranking.SetKey(&a, fresh);
  ranking.Resume(&a, true);
  // Zero requests proves something only after the queued work has run; without the drain the check
  // could pass merely by being early.
  DrainTasks();
  EXPECT_EQ(0, Service().RequestCount(kRank));  // no sort key: never asked
  EXPECT_EQ(0u, a.Count());
}

TEST_F(RankingTest, RowsAreCutToTheCountAndMatchTheSingleQuote) {
  IStockRanking* ranking = GetStockRanking(stock::kShanghaiAShares, false, false);
  SeenStocks a;
  ranking->Attach(&a);
  ranking->SetKey(&a, Target(kStockSortChange, kSortDescending, 3));
  ranking->Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  // The rows are copied out because the ranking stays resumed while the single quote is fetched. A
  // later delivery must not change the values compared below.
  const StockMarketSummaries rows = a.Last();
  ASSERT_EQ(3u, rows.size());
  EXPECT_GE(rows[0].change.value, rows[1].change.value);
  EXPECT_GE(rows[1].change.value, rows[2].change.value);
  // A find result of 0 means the code starts with "sh"; merely containing it would not pass.
  EXPECT_EQ(0u, rows[0].code.find(L"sh"));
  EXPECT_TRUE(rows[0].last.valid && rows[0].tr.valid);
  EXPECT_EQ(0, rows[0].last.trend);  // the first reply carries no marks
  const std::string sent = Service().Requests(kRank);
  EXPECT_NE(std::string::npos, sent.find("\"num\":\"3\"")) << sent;
  EXPECT_NE(std::string::npos, sent.find("\"stock_type\":\"sh_a\"")) << sent;

  Recorder<StockMarketItem> quote;
  ISingleStockMarket* single = GetSingleStockMarket();
  single->Attach(&quote);
  // The same stock is now asked for through another interface. The comparisons below are exact, so
  // both ways of reading the stock must give identical numbers, not just close ones.
  single->SetKey(&quote, rows[1].code);
  single->Resume(&quote, true);
  ASSERT_TRUE(quote.WaitForCount(1));
  const StockMarketItem q = quote.Last();
  EXPECT_EQ(rows[1].name, q.name);
  EXPECT_EQ(rows[1].last.value, q.last.value);
  EXPECT_EQ(rows[1].change.value, q.change.value);
  EXPECT_EQ(rows[1].diff.value, q.diff.value);
  EXPECT_EQ(rows[1].tr.value, q.tr.value);
  // Both objects came from getters that hand out shared instances, while the recorders are locals
  // of this test. They are detached here so that neither instance goes on calling an observer that
  // has left scope.
  single->Detach(&quote);
  ranking->Detach(&a);
}

TEST_F(RankingTest, TheFiveMinuteRankingIsAnotherInstanceThatCutsTheWholeList) {
  IStockRanking* plain = GetStockRanking(stock::kShanghaiAShares, false, false);
  IStockRanking* five = GetStockRanking(stock::kShanghaiAShares, true, false);
  ASSERT_NE(static_cast<void*>(plain), static_cast<void*>(five));
  EXPECT_EQ(five, GetStockRanking(stock::kShanghaiAShares, true, false));
  SeenStocks a, b;
  five->Attach(&a);
  plain->Attach(&b);
  five->SetKey(&a, Target(kStockSortChange, kSortDescending, 4));
  plain->SetKey(&b, Target(kStockSortChange, kSortDescending, 4));
  // Only the five-minute instance is resumed. The plain one holds an equal target for b but was
  // not started, so a delivery to b or a request on kRank could only come from state shared
  // between the two.
  five->Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  DrainTasks();
  EXPECT_EQ(0u, b.Count());  // the plain instance's observer hears nothing of the other
  EXPECT_EQ(0, Service().RequestCount(kRank));
  ASSERT_EQ(4u, a.Last().size());  // of the whole segment (120 rows) the server sent
  EXPECT_GE(a.Last()[0].change.value, a.Last()[3].change.value);
  // The request carries no count, so the service cannot have shortened the list. Going from 120
  // rows to 4 is the ranking's own work, unlike the plain request, which sends its count as a
  // string.
  const std::string sent = Service().Requests(kFive);
  EXPECT_EQ(std::string::npos, sent.find("\"num\"")) << sent;
  EXPECT_NE(std::string::npos, sent.find("\"sort_key\":\"change\"")) << sent;
  DestroyStockMarket();  // before the observers go: the instance keeps polling
  // Reopening after the teardown lets later tests in this process get instances from the same
  // getters again.
  base::testing::ReopenServiceRegistries();
  DrainTasks();
}

TEST_F(RankingTest, RowsAreMarkedExactlyAgainstThePreviousReply) {
  const char* replies[] = {
      R"({"errno":0,"data":[{"code":"a","last":10.00,"change":1},{"code":"b","last":5},{"code":"b","last":6}]})",
      R"({"errno":0,"data":[{"code":"a","last":10.0001,"change":1},{"code":"b","last":5},{"code":"b","last":5},{"code":"c","last":1}]})",
      R"({"errno":0,"data":[]})", R"({"errno":0,"data":[{"code":"a","last":11}]})"};
  // The four replies are queued before the ranking exists and are used one per request, in this
  // order. At(0) to At(3) below therefore line up with the array.
  for (const char* reply : replies) ASSERT_TRUE(ReplyWith(kRank, reply));
  CStockRanking ranking(stock::kAllAShares, false);
  SeenStocks a;
  ranking.Attach(&a);
  ranking.SetKey(&a, Target(kStockSortLast, kSortDescending, 10));
  // Resumed with false, the observer gets its rows through the explicit Refresh calls. Waiting for
  // delivery n before the next Refresh keeps each reply tied to one pass, and so to the rows it is
  // compared with.
  ranking.Resume(&a, false);
  for (std::size_t n = 1; n <= 4; ++n) {
    ranking.Refresh();
    ASSERT_TRUE(a.WaitForCount(n));
  }
  EXPECT_EQ(0, a.At(0)[0].last.trend);
  // Marks are kept per field. For "a", last goes from 10.00 to 10.0001 and is marked 1, while
  // change stays at 1 and is marked 0. Rows are paired by code, and repeated codes are paired in
  // order of appearance.
  const StockMarketSummaries second = a.At(1);
  EXPECT_EQ(1, second[0].last.trend);   // no tolerance in a ranking
  EXPECT_EQ(0, second[0].change.trend);
  EXPECT_EQ(0, second[1].last.trend);   // the first previous "b" (5)
  EXPECT_EQ(-1, second[2].last.trend);  // the second one (6): each previous row marks once
  EXPECT_EQ(0, second[3].last.trend);   // a code new to the ranking
  // Had the second reply's rows outlived the empty one, the final 11 would be compared with
  // 10.0001 and marked 1. The 0 below shows that an empty reply replaces the base of comparison.
  EXPECT_TRUE(a.At(2).empty());         // an empty reply is delivered
  EXPECT_EQ(0, a.At(3)[0].last.trend);  // and leaves nothing to compare with
}

// A count below zero asks for no rows.
TEST_F(RankingTest, ACountOfZeroOrBelowDeliversAnEmptyList) {
  // The service sends two rows each time, so the empty result comes from the ranking's own cut. A
  // negative count turned straight into an unsigned size would become a huge limit and let both
  // rows through.
  for (int num : {0, -1, -100000}) {
    ASSERT_TRUE(ReplyWith(kRank, R"({"errno":0,"data":[{"code":"a","last":1},{"code":"b","last":2}]})"));
    CStockRanking ranking(stock::kAllAShares, false);
    SeenStocks a;
    ranking.Attach(&a);
    ranking.SetKey(&a, Target(kStockSortLast, kSortDescending, num));
    ranking.Resume(&a, true);
    ASSERT_TRUE(a.WaitForCount(1)) << num;
    EXPECT_TRUE(a.Last().empty()) << num;
    // The recorder is declared after the ranking and so is destroyed before it at the end of each
    // round. Draining first runs the tasks already queued while both still exist.
    DrainTasks();
  }
}

TEST_F(RankingTest, TargetsThatDifferOnlyInTheCountAreAskedForApart) {
  CStockRanking ranking(stock::kGrowthBoard, false);
  SeenStocks a, b, c;
  for (SeenStocks* o : {&a, &b, &c}) ranking.Attach(o);
  // Three observers hold two distinct targets. The sort is the same for all, but a wants 2 rows
  // while b and c want 5, so one pass should make two requests, with b and c sharing a reply.
  ranking.SetKey(&a, Target(kStockSortCode, kSortAscending, 2));
  ranking.SetKey(&b, Target(kStockSortCode, kSortAscending, 5));
  ranking.SetKey(&c, Target(kStockSortCode, kSortAscending, 5));
  for (SeenStocks* o : {&a, &b, &c}) ranking.Resume(o, false);
  ranking.Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  ASSERT_TRUE(b.WaitForCount(1));
  ASSERT_TRUE(c.WaitForCount(1));
  // The waits above end at the first delivery. Draining gives a surplus request or a second
  // delivery the chance to show up before the exact counts are checked.
  DrainTasks();
  EXPECT_EQ(2, Service().RequestCount(kRank));
  EXPECT_EQ(1u, a.Count());
  EXPECT_EQ(1u, b.Count());
  ASSERT_EQ(2u, a.Last().size());
  ASSERT_EQ(5u, b.Last().size());
  EXPECT_EQ(L"sz300001", a.Last()[0].code);
  EXPECT_EQ(L"sz300005", b.Last()[4].code);
}

TEST_F(RankingTest, PlateRankingsKeepEveryRowAndReadTheirMembers) {
  ASSERT_TRUE(ReplyWith(
      kPlateRank,
      R"({"errno":0,"data":[{"bk":"BK1","name":"甲","change":1.5,"bpin":2.25,"cud":3,"lead":"乙","lead_change":9.9},)"
      R"({"bk":"BK2"},{"bk":"BK3"},{"bk":"BK4","cud":"x","change":"y"},{"bk":"BK5"}]})"));
  CPlateRanking scripted(stock::kIndustryPlate);
  SeenPlates a;
  scripted.Attach(&a);
  // The count is 3 but the scripted reply holds five rows, and all five are expected. A plate
  // ranking passes on what it receives, whereas a stock ranking cuts the list itself.
  scripted.SetKey(&a, Target(kPlateSortChange, kSortDescending, 3));
  scripted.Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  PlateMarketSummaries rows = a.Last();
  ASSERT_EQ(5u, rows.size());  // not cut to the count
  EXPECT_EQ(L"BK1", rows[0].code);
  EXPECT_EQ(L"甲", rows[0].name);
  EXPECT_EQ(1.5, rows[0].change);
  EXPECT_EQ(2.25, rows[0].bpin);
  EXPECT_EQ(3, rows[0].cud);
  EXPECT_EQ(L"乙", rows[0].lead);
  EXPECT_EQ(9.9, rows[0].lead_change);
  EXPECT_TRUE(rows[1].name.empty() && rows[1].lead.empty());
  // A member of the wrong type reads as 0 and does not cost the row: BK4 sends "x" for cud and "y"
  // for change, yet keeps its place in the list.
  EXPECT_EQ(0, rows[3].cud);
  EXPECT_EQ(0, rows[3].change);

  // From the market: the industry plates by change, with their leaders.
  IPlateRanking* ranking = GetPlateRanking(stock::kIndustryPlate, false);
  EXPECT_NE(static_cast<void*>(ranking), static_cast<void*>(GetPlateRanking(stock::kIndustryPlate, true)));
  SeenPlates b;
  ranking->Attach(&b);
  ranking->SetKey(&b, Target(kPlateSortChange, kSortDescending, 3));
  ranking->Resume(&b, true);
  ASSERT_TRUE(b.WaitForCount(1));
  // The scripted reply was used up by the first ranking, so these rows come from the service's
  // market. As the ranking does not cut, the three rows must already be what the service sent for
  // a count of 3.
  rows = b.Last();
  ASSERT_EQ(3u, rows.size());
  for (const PlateMarketSummary& row : rows) {
    EXPECT_EQ(0u, row.code.find(L"BK1000"));
    EXPECT_FALSE(row.name.empty());
    EXPECT_FALSE(row.lead.empty());
  }
  EXPECT_GE(rows[0].change, rows[2].change);
  const std::string sent = Service().Requests(kPlateRank);
  EXPECT_NE(std::string::npos, sent.find("\"bk_type\":\"hy\"")) << sent;
  ranking->Detach(&b);
}

// One test body covers both kinds of ranking; the parameter names the path to break, how to break
// it and the log line to expect.
class RankingFailure : public RankingTest, public ::testing::WithParamInterface<PathFailure> {};

// A failed reply delivers nothing and the previous rows stay the base of the marks.
TEST_P(RankingFailure, IsLoggedDeliversNothingAndKeepsThePreviousRows) {
  const PathFailure& c = GetParam();
  // The path decides which ranking is driven. Both are built in every case, but only the matching
  // one is refreshed, and the stock ranking's five-minute flag is also derived from the path.
  const bool stock = std::string(c.path) != kPlateRank;
  ASSERT_TRUE(ReplyWith(c.path, R"({"errno":0,"data":[{"code":"a","last":2}]})"));
  // The order of these calls is the script: a row with last 2, one failure, then a row with last
  // 3. The appended "count":1 limits the fault to a single request, so the third pass succeeds
  // again.
  ASSERT_TRUE(Service().SetFault(c.path, std::string(c.fault) + R"(,"count":1)"));
  ASSERT_TRUE(ReplyWith(c.path, R"({"errno":0,"data":[{"code":"a","last":3}]})"));
  CStockRanking stocks(stock::kAllAShares, std::string(c.path) == kFive);
  CPlateRanking plates(stock::kConceptPlate);
  SeenStocks a;
  SeenPlates b;
  stocks.Attach(&a);
  plates.Attach(&b);
  stocks.SetKey(&a, Target(kStockSortLast, kSortDescending, 5));
  plates.SetKey(&b, Target(kPlateSortLast, kSortDescending, 5));
  stocks.Resume(&a, false);
  plates.Resume(&b, false);
  for (int pass = 0; pass < 3; ++pass) {
    if (stock)
      stocks.Refresh();
    else
      plates.Refresh();
    // The wait is on requests rather than deliveries because the failing pass delivers nothing to
    // wait for. The drain then lets the reply be processed before the next pass, since a request
    // seen by the service is not yet a finished one.
    ASSERT_TRUE(Service().WaitForRequests(c.path, pass + 1));
    DrainTasks();
  }
  // Three passes with one fault must log exactly once, so a successful pass that logged the line
  // would fail here too.
  EXPECT_EQ(1, CountInLog(c.line)) << LogText();
  if (stock) {
    ASSERT_EQ(2u, a.Count());
    EXPECT_EQ(1, a.At(1)[0].last.trend);  // 3 against the 2 before the failure
  } else {
    EXPECT_EQ(2u, b.Count());
  }
}

// Each fault is a JSON fragment without braces, because the test appends the count to it:
// "errno":7 becomes "errno":7,"count":1. A dropped connection and an HTTP 500 share the "Failed."
// wording, a refused reply logs its errno, and the parse lines stop before the parser's own code.
INSTANTIATE_TEST_SUITE_P(Rankings, RankingFailure,
                         ::testing::Values(PathFailure{"stock_transport", kRank, R"("body":"drop")",
                                                       L"StockRanking::FetchStockRanking Failed."},
                                           PathFailure{"stock_errno", kRank, R"("errno":7)",
                                                       L"StockRanking::FetchStockRanking Response Error Code: 7"},
                                           PathFailure{"five_json", kFive, R"("body":"malformed")",
                                                       L"StockRanking::FetchStockRanking Json Parse Error Code: "},
                                           PathFailure{"plate_status", kPlateRank, R"("status":500)",
                                                       L"PlateRanking::FetchPlateRanking Failed."},
                                           PathFailure{"plate_errno", kPlateRank, R"("errno":8)",
                                                       L"PlateRanking::FetchPlateRanking Response Error Code: 8"},
                                           PathFailure{"plate_json", kPlateRank, R"("body":"truncated")",
                                                       L"PlateRanking::FetchPlateRanking Json Parse Error Code: "}),
                         PathFailureName);

}  // namespace
