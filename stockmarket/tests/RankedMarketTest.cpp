// Sorted and paged quote tables against the local service.
#include <gtest/gtest.h>

#include <atomic>

#include "MarketTestSupport.h"
#include "RankedMarketImpl.h"
#include "SingleStockMarketImpl.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"
#include "common/MarketStatus.h"

using namespace markettest;

namespace {

// Runs the sorted, paged tables of stocks, plates and plate members against the local service. An
// observer is attached, given a target as its key and resumed; the market then requests the page
// from the service and hands the rows to the recorder. Tests that resume with true get a first
// table without a Refresh, while those that resume with false call Refresh themselves. Faults and
// canned replies must be set before the request they are meant for. Replies come asynchronously,
// so the tests wait for them and call DrainTasks before they finish.
const char kTable[] = "/pc/rt/get";
const char kPlates[] = "/pc/rt/get_bk_detail";
const char kMembers[] = "/pc/rt/get_bk_zone_list";
const char kListing[] = "/pc/rt/stock_price_list";
typedef Recorder<StockMarketItems> SeenRows;
typedef Recorder<PlateStockMarketData> SeenMembers;

class RankedTest : public MarketDayTest {
 protected:
  // Start is inclusive and end exclusive: 5 to 8 gives three rows, beginning with the sixth. The
  // parameters are plain ints, so swapping two of them still compiles.
  static StockRangeRankingTarget Target(int type, int key, int sort, int start, int end) {
    StockRangeRankingTarget t;
    t.stockType = type;
    t.sortKey = key;
    t.sortType = sort;
    t.start = start;
    t.end = end;
    return t;
  }
};

TEST_F(RankedTest, ATableRowMatchesTheSingleQuoteOfItsStock) {
  IStockMarket* table = GetStockMarket();
  ISingleStockMarket* single = GetSingleStockMarket();
  SeenRows rows;
  table->Attach(&rows);
  // The table is asked for first because its fourth row supplies the symbol for the single quote.
  table->SetKey(&rows, Target(stock::kShanghaiAShares, kStockSortChange, kSortDescending, 0, 10));
  table->Resume(&rows, true);
  ASSERT_TRUE(rows.WaitForCount(1));
  const StockMarketItems list = rows.Last();
  ASSERT_EQ(10u, list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(stock::kStockSymbol, list[i].type);
    EXPECT_EQ(0u, list[i].symbol.find(L"sh"));
    if (i > 0) {
      // Not strictly greater: neighbouring rows may have the same change.
      EXPECT_GE(list[i - 1].change.value, list[i].change.value);
    }
    EXPECT_EQ(0, list[i].last.trend);  // the first table carries no marks
  }
  Recorder<StockMarketItem> quote;
  single->Attach(&quote);
  single->SetKey(&quote, list[3].symbol);
  single->Resume(&quote, true);
  ASSERT_TRUE(quote.WaitForCount(1));
  const StockMarketItem q = quote.Last();
  EXPECT_EQ(list[3].name, q.name);
  // Exact equality needs the service to give the same figures to both requests, and both readers
  // to convert them alike.
  EXPECT_EQ(list[3].last.value, q.last.value);
  EXPECT_EQ(list[3].vol.value, q.vol.value);
  EXPECT_EQ(list[3].amt.value, q.amt.value);
  EXPECT_FLOAT_EQ(list[3].buy_prices[2].value, q.buy_prices[2].value);
  EXPECT_EQ(list[3].sell_volumes[4].value, q.sell_volumes[4].value);
  EXPECT_FALSE(list[3].limit_up.valid);  // a table does not compute limits
  // This market comes from GetStockMarket and is not a local as in the other tests, so the test
  // takes it down by hand, while the recorders attached to it still exist. The registries are
  // reopened afterwards.
  DestroyStockMarket();
  base::testing::ReopenServiceRegistries();
  DrainTasks();
}

TEST_F(RankedTest, PagesFollowTheSortAndEqualTargetsShareARequest) {
  CStockMarket table;
  SeenRows a, b, c, ignored;
  for (SeenRows* o : {&a, &b, &c, &ignored}) table.Attach(o);
  // a and b have equal targets and share one request; c wants another page and needs its own. With
  // stock type 0 the fourth observer causes none, which makes two requests for four observers.
  table.SetKey(&a, Target(stock::kAllAShares, kStockSortCode, kSortAscending, 0, 5));
  table.SetKey(&b, Target(stock::kAllAShares, kStockSortCode, kSortAscending, 0, 5));
  table.SetKey(&c, Target(stock::kAllAShares, kStockSortCode, kSortAscending, 5, 8));
  table.SetKey(&ignored, Target(0, kStockSortCode, kSortAscending, 0, 5));
  // Resumed with false, so the one Refresh below serves the four observers in a single poll. Equal
  // targets can be merged there.
  for (SeenRows* o : {&a, &b, &c, &ignored}) table.Resume(o, false);
  table.Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  ASSERT_TRUE(b.WaitForCount(1));
  ASSERT_TRUE(c.WaitForCount(1));
  // The waits above say nothing about the ignored observer or a surplus request, so the tasks are
  // drained before either is counted.
  DrainTasks();
  EXPECT_EQ(2, Service().RequestCount(kTable));
  EXPECT_EQ(0u, ignored.Count());
  ASSERT_EQ(5u, a.Last().size());
  EXPECT_EQ(L"sh600000", a.Last()[0].symbol);
  EXPECT_EQ(L"sh600004", a.Last()[4].symbol);
  ASSERT_EQ(3u, c.Last().size());
  EXPECT_EQ(L"sh600005", c.Last()[0].symbol);
  table.SetKey(&a, Target(stock::kGrowthBoard, 0, kSortAscending, 0, 5));  // no sort key: never asked
  // b has to move together with a: left on its old target it would still be asked for, and the
  // count at the end would be 4, not 3.
  table.SetKey(&b, Target(stock::kGrowthBoard, 0, kSortAscending, 0, 5));
  table.SetKey(&c, Target(stock::kGrowthBoard, kStockSortCode, kSortDescending, 0, 2));
  table.Refresh();
  ASSERT_TRUE(c.WaitForCount(2));
  // Sorted by code from the top, the growth board begins with its last stock; the listing test
  // below finds 70 of them, starting at sz300001.
  EXPECT_EQ(L"sz300070", c.Last()[0].symbol);
  DrainTasks();
  EXPECT_EQ(3, Service().RequestCount(kTable));
}

TEST_F(RankedTest, RowsAreMarkedAgainstThePreviousTable) {
  // The four replies are queued up front and used in order, one for each Refresh. Their rows
  // change places between tables, so comparing by position instead of by symbol would give wrong
  // marks.
  ASSERT_TRUE(ReplyWith(kTable, R"({"errno":0,"data":[{"code":"a","last":10.000,"vol":5},{"code":"b","last":10}]})"));
  ASSERT_TRUE(ReplyWith(kTable, R"({"errno":0,"data":[{"code":"b","last":9.998},{"code":"a","last":10.0005,"vol":6},{"code":"c","last":1}]})"));
  ASSERT_TRUE(ReplyWith(kTable, R"({"errno":0,"data":[]})"));
  ASSERT_TRUE(ReplyWith(kTable, R"({"errno":0,"data":[{"code":"a","last":10.002}]})"));
  CStockMarket table;
  SeenRows a;
  table.Attach(&a);
  table.SetKey(&a, Target(1, 4, 2, 0, 30));
  table.Resume(&a, false);
  for (std::size_t n = 1; n <= 4; ++n) {
    table.Refresh();
    // Waiting for each table before the next Refresh keeps replies and tables in step, so At(n)
    // belongs to the reply queued in that place.
    ASSERT_TRUE(a.WaitForCount(n));
  }
  EXPECT_EQ(0, a.At(0)[0].last.trend);
  const StockMarketItems second = a.At(1);
  // "b" fell from 10 to 9.998 and is marked. "a" moved by 0.0005, too little for a price mark, but
  // its volume went from 5 to 6. "c" is new and has no earlier row.
  EXPECT_EQ(-1, second[0].last.trend);
  EXPECT_EQ(0, second[1].last.trend);
  EXPECT_EQ(1, second[1].vol.trend);
  EXPECT_EQ(0, second[2].last.trend);
  EXPECT_TRUE(a.At(2).empty());   // an empty table is delivered
  // Compared with the 10.0005 of the second table, 10.002 would be a rise of 0.0015 and get a
  // mark. The 0 shows that the market does not reach back past the empty table.
  EXPECT_EQ(0, a.At(3)[0].last.trend);  // and leaves nothing to compare with
  DrainTasks();
}

TEST_F(RankedTest, TheAuctionLeavesOnlyTheLatestPrice) {
  server_.Set(20261216, 9, 20, 0);
  // The server's clock and the service's clock get the same time, and both before Resume, so the
  // first table is already shown by the auction rules.
  ASSERT_TRUE(SetServiceClock(20261216, 9, 20, 0));
  CStockMarket table;
  SeenRows a;
  table.Attach(&a);
  table.SetKey(&a, Target(stock::kAllAShares, kStockSortChange, kSortDescending, 0, 20));
  table.Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  ASSERT_EQ(20u, a.Last().size());
  for (const StockMarketItem& row : a.Last()) {
    EXPECT_TRUE(row.last.valid);
    EXPECT_FALSE(row.preclose.valid || row.vol.valid || row.change.valid || row.buy_prices[0].valid ||
                 row.sell_volumes[4].valid);
  }
  DrainTasks();
}

TEST_F(RankedTest, PlateRowsCarryTheirLeaderAndNoMarks) {
  CPlateMarket plates;
  SeenRows a;
  plates.Attach(&a);
  PlateRangeRankingTarget target;
  target.plateType = stock::kIndustryPlate;
  target.sortKey = kPlateSortChange;
  // Start and sort type keep their defaults; the comparison of the first and last row below
  // expects these to give descending order.
  target.end = 4;
  plates.SetKey(&a, target);
  plates.Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  // A first table has nothing to be compared with, so it takes a second one to show that plate
  // rows stay unmarked.
  plates.Refresh();
  ASSERT_TRUE(a.WaitForCount(2));
  const StockMarketItems rows = a.Last();
  ASSERT_EQ(4u, rows.size());
  for (const StockMarketItem& row : rows) {
    EXPECT_EQ(stock::kPlateSymbol, row.type);
    EXPECT_EQ(0u, row.symbol.find(L"BK1000"));
    // The client tells an industry plate by its code.
    EXPECT_EQ(stock::kIndustryPlate, stock::CheckPlateType(row.symbol.c_str()));
    EXPECT_FALSE(row.lead.empty());
    EXPECT_TRUE(row.lead_change.valid && row.num_u.valid && row.num_z.valid && row.num_d.valid);
    EXPECT_FALSE(row.pb.valid || row.tso.valid);
    EXPECT_EQ(0, row.last.trend);
  }
  EXPECT_GE(rows[0].change.value, rows[3].change.value);
  target.plateType = stock::kConceptPlate;
  // A new key for the same observer takes effect with the next Refresh; the third table then holds
  // concept plates.
  plates.SetKey(&a, target);
  plates.Refresh();
  ASSERT_TRUE(a.WaitForCount(3));
  EXPECT_EQ(0u, a.Last()[0].symbol.find(L"BK3000"));
  EXPECT_EQ(stock::kConceptPlate, stock::CheckPlateType(a.Last()[0].symbol.c_str()));
  DrainTasks();
}

// Listing replies are answered only for the newest call.
TEST_F(RankedTest, OnlyTheNewestListingCallIsAnswered) {
  FakeSubjectClock clock;
  // Holds back one reply for 400 ms, so the answer to the first call comes after that to the
  // second.
  ASSERT_TRUE(Service().SetFault(kListing, R"("delay_ms":400,"count":1)"));
  CStockMarket table;
  std::atomic<int> first{0}, second{0};
  std::vector<StockItem> listed;
  std::mutex mutex;
  table.FetchStockItems(stock::kGrowthBoard, kStockSortCode, kSortAscending,
                        [&](const std::vector<StockItem>&) { ++first; });
  // The first request must have reached the service before the second is sent, or the second could
  // take the delay.
  ASSERT_TRUE(Service().WaitForRequests(kListing, 1));
  // Moves the faked clock between the calls, so they do not carry the same time.
  clock.AdvanceMs(2);
  table.FetchStockItems(stock::kGrowthBoard, kStockSortCode, kSortAscending, [&](const std::vector<StockItem>& items) {
    std::lock_guard<std::mutex> lock(mutex);
    listed = items;
    // Raised after the list is stored, so once the wait below sees 1 the list is complete. The
    // lock covers the list because the callback may run on another thread.
    ++second;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return second == 1; }));
  DrainTasks();
  // Checked after the drain, so that a late answer to the first call would be noticed.
  EXPECT_EQ(0, first.load());
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(70u, listed.size());
  EXPECT_EQ(L"sz300001", listed.front().code);
  EXPECT_FALSE(listed.front().name.empty());
}

TEST_F(RankedTest, AFailedListingAnswersAnEmptyList) {
  struct Case {
    const char* fault;
    const wchar_t* line;
  } cases[] = {{R"("errno":5)", L"PlateMarket::FetchPlateItems Response Error Code: 5"},
               {R"("body":"drop")", L"PlateMarket::FetchPlateItems Failed."},
               {R"("body":"malformed")", L"PlateMarket::FetchPlateItems Json Parse Error Code: "}};
  CPlateMarket plates;
  for (const Case& c : cases) {
    // The count of 1 limits the fault to the next request, so the concept plate listing at the end
    // is answered normally.
    ASSERT_TRUE(Service().SetFault("/pc/rt/bk_price_list", std::string(c.fault) + R"(,"count":1)"));
    std::atomic<int> calls{0};
    // Starts at 99 so that a 0 can come from the callback alone and not from the initial value.
    std::atomic<std::size_t> size{99};
    plates.FetchPlateItems(stock::kIndustryPlate, kPlateSortCode, kSortAscending, [&](const std::vector<StockItem>& items) {
      // The size is stored before the call is counted, because the test reads it as soon as the
      // count is 1.
      size = items.size();
      ++calls;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return calls == 1; })) << c.fault;
    EXPECT_EQ(0u, size.load());
    // The three log lines differ, so each is expected once although the log grows through the
    // loop. The malformed case gives just the beginning of its line, as the parser's code follows
    // it.
    EXPECT_EQ(1, CountInLog(c.line)) << LogText();
  }
  std::atomic<std::size_t> size{0};
  plates.FetchPlateItems(stock::kConceptPlate, kPlateSortCode, kSortAscending,
                         [&](const std::vector<StockItem>& items) { size = items.size(); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return size == 10u; }));
  DrainTasks();
}

TEST_F(RankedTest, PlateMembersComeWithTheirCount) {
  CPlateStockMarket members;
  SeenMembers a, b;
  members.Attach(&a);
  members.Attach(&b);
  PlateStockRankingTarget target;
  target.plateCode = L"BK100001";
  target.sortKey = kPlateSortCode;
  target.sortType = kSortAscending;
  target.end = 3;
  members.SetKey(&a, target);
  // The target is changed and used again for b. The key of a is not affected: its members start at
  // sh600000, those of b at sh600001.
  target.plateCode = L"BK100002";
  members.SetKey(&b, target);
  members.Resume(&a, false);
  members.Resume(&b, false);
  members.Refresh();  // two keys in one poll: each is answered
  ASSERT_TRUE(a.WaitForCount(1));
  ASSERT_TRUE(b.WaitForCount(1));
  // The count is that of the whole plate: 30 members, though the page asked for holds three.
  EXPECT_EQ(30, a.Last().total_num);
  ASSERT_EQ(3u, a.Last().items.size());
  EXPECT_EQ(L"sh600000", a.Last().items[0].code);
  EXPECT_EQ(L"sh600010", a.Last().items[1].code);
  EXPECT_TRUE(a.Last().items[0].last.valid && a.Last().items[0].tr.valid);
  EXPECT_EQ(L"sh600001", b.Last().items[0].code);
  DrainTasks();
}

TEST_F(RankedTest, AnOvertakenMemberReplyOfTheSameKeyIsDropped) {
  FakeSubjectClock clock;
  // The first reply is held back by 400 ms, so the second, queued without a delay, overtakes it.
  ASSERT_TRUE(ReplyWith(kMembers, R"({"errno":0,"data":[{"code":"old"}]})", 1, 400));
  ASSERT_TRUE(ReplyWith(kMembers, R"({"errno":0,"data":[{"code":"new"}]})"));
  CPlateStockMarket members;
  SeenMembers a;
  members.Attach(&a);
  PlateStockRankingTarget target;
  target.plateCode = L"BK300001";
  target.sortKey = kPlateSortChange;
  members.SetKey(&a, target);
  // Asks directly, without Resume or Refresh, so two requests for one key can be under way
  // together. The arguments spell out the key that a was given, whose range and sort type are
  // defaults.
  members.FetchStockMarkets(L"BK300001", 0, 30, kPlateSortChange, kSortDescending);
  ASSERT_TRUE(Service().WaitForRequests(kMembers, 1));
  clock.AdvanceMs(2);
  members.FetchStockMarkets(L"BK300001", 0, 30, kPlateSortChange, kSortDescending);
  ASSERT_TRUE(a.WaitForCount(1));
  DrainTasks();
  // Waiting for the first delivery is not enough: a second one with the "old" row would show up in
  // this count after the drain.
  ASSERT_EQ(1u, a.Count());
  EXPECT_EQ(L"new", a.Last().items.at(0).code);
  EXPECT_EQ(0, a.Last().total_num);  // absent
}

class TableFailure : public RankedTest, public ::testing::WithParamInterface<PathFailure> {};

TEST_P(TableFailure, IsLoggedAndDeliversNothing) {
  // Just one path fails, and just for one request. The three markets run side by side, so the test
  // also shows that a failure in one does not stop the other two from delivering.
  ASSERT_TRUE(Service().SetFault(GetParam().path, std::string(GetParam().fault) + R"(,"count":1)"));
  CStockMarket stocks;
  CPlateMarket plates;
  CPlateStockMarket members;
  SeenRows a, b;
  SeenMembers c;
  stocks.Attach(&a);
  stocks.SetKey(&a, Target(1, 4, 2, 0, 3));
  plates.Attach(&b);
  PlateRangeRankingTarget plate_target;
  plate_target.plateType = 1;
  plate_target.sortKey = 4;
  plates.SetKey(&b, plate_target);
  members.Attach(&c);
  PlateStockRankingTarget member_target;
  member_target.plateCode = L"BK100003";
  member_target.sortKey = 4;
  members.SetKey(&c, member_target);
  stocks.Resume(&a, true);
  plates.Resume(&b, true);
  members.Resume(&c, true);
  ASSERT_TRUE(Service().WaitForRequests(GetParam().path, 1));
  DrainTasks();
  const std::string path = GetParam().path;
  // The market on the failing path delivers nothing, not even an empty table, while the other two
  // deliver once. This differs from the listings, which answer a failure with an empty list.
  EXPECT_EQ(path == kTable ? 0u : 1u, a.Count());
  EXPECT_EQ(path == kPlates ? 0u : 1u, b.Count());
  EXPECT_EQ(path == kMembers ? 0u : 1u, c.Count());
  EXPECT_EQ(1, CountInLog(GetParam().line)) << LogText();
}

// Covers three ways to fail: no usable HTTP answer, an error code in the reply, and a body that is
// not JSON. Status 500 is logged with the same "Failed." line as a dropped connection. The JSON
// line stops before the parser's code, so it is matched by its beginning.
INSTANTIATE_TEST_SUITE_P(
    Ranked, TableFailure,
    ::testing::Values(
        PathFailure{"table_transport", kTable, R"("body":"drop")", L"StockMarket::FetchStockMarkets Failed."},
        PathFailure{"table_errno", kTable, R"("errno":4)", L"StockMarket::FetchStockMarkets Response Error Code: 4"},
        PathFailure{"plates_json", kPlates, R"("body":"malformed")", L"PlateMarket::FetchPlateMarkets Json Parse Error Code: "},
        PathFailure{"plates_transport", kPlates, R"("status":500)", L"PlateMarket::FetchPlateMarkets Failed."},
        PathFailure{"members_transport", kMembers, R"("body":"drop")", L"PlateStockMarket::FetchStockMarkets Failed."},
        PathFailure{"members_errno", kMembers, R"("errno":6)", L"PlateStockMarket::FetchStockMarkets Response Error Code: 6"}),
    PathFailureName);

}  // namespace
