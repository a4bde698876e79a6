// The single-symbol quote subject against the local service.
#include <gtest/gtest.h>

#include "MarketTestSupport.h"
#include "SingleStockMarketImpl.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"

using namespace markettest;

namespace {

const char kDetailListPath[] = "/pc/rt/stock_detail_list";
typedef Recorder<StockMarketItem> SeenItems;

// The fixture of all tests here. SetUp gives the frozen client clock and the service the same
// moment, so a test that moves one has to move the other as well. TearDown destroys the shared
// market before it drains the tasks and closes the log last.
class SingleQuoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"quotetest");
    ASSERT_TRUE(Service().Reset());
    server_.Set(20261216, 10, 0, 0);  // a Wednesday, trading
    ASSERT_TRUE(SetServiceClock(20261216, 10, 0, 0));
  }
  void TearDown() override {
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    CloseProgramLog();
  }
  // One reply of `symbol` with the given quote members.
  static std::string Reply(const std::string& members) {
    // `members` is pasted in as raw JSON, without its braces: "last":50,"vol":900 becomes the one
    // object in data.list of a reply with errno 0.
    return R"({"errno":0,"data":{"list":[{)" + members + "}]}}";
  }

  FrozenServerClock server_;
};

TEST_F(SingleQuoteTest, AWatchedStockGetsItsFullQuoteFromTheMarket) {
  ISingleStockMarket* quotes = GetSingleStockMarket();
  // Both calls must give the same object, as the callers share one subject until
  // DestroyStockMarket.
  ASSERT_EQ(quotes, GetSingleStockMarket());
  SeenItems a;
  quotes->Attach(&a);
  quotes->SetKey(&a, L"sh600000");
  // With true the quote arrives without further calls; the tests that pass false call Refresh
  // themselves.
  quotes->Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(1));
  const StockMarketItem q = a.Last();
  EXPECT_EQ(L"sh600000", q.symbol);
  EXPECT_EQ(stock::kStockSymbol, q.type);
  EXPECT_FALSE(q.name.empty());
  EXPECT_TRUE(q.last.valid && q.last.value > 0);
  // Index 4 is the deepest of the five book levels, so a valid price there shows the whole depth
  // was read.
  EXPECT_TRUE(q.buy_prices[4].valid);
  EXPECT_LT(q.buy_prices[0].value, q.sell_prices[0].value);
  EXPECT_GT(q.sell_volumes[2].value, 0u);
  EXPECT_TRUE(q.limit_up.valid);
  // The limit is ten percent above the previous close, rounded to cents. A close of 10.03 gives
  // 11.033 and a limit of 11.03, so the tolerance only has to cover half a cent.
  EXPECT_NEAR(q.preclose.value * 1.1, q.limit_up.value, 0.006);
  EXPECT_TRUE(q.average.valid);
  EXPECT_EQ(std::string::npos, Service().Requests(kDetailListPath).find("sz"));  // one symbol per request
  quotes->Detach(&a);
}

TEST_F(SingleQuoteTest, TheAuctionShowsThePriceAndHidesTheBook) {
  // SetUp chose 10:00; both clocks move to 09:20, inside the opening auction, before the subject
  // is created.
  server_.Set(20261216, 9, 20, 0);
  ASSERT_TRUE(SetServiceClock(20261216, 9, 20, 0));
  CSingleStockMarket quotes;
  SeenItems a;
  quotes.Attach(&a);
  quotes.SetKey(&a, L"sh600000");
  quotes.Resume(&a, false);
  quotes.Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  const StockMarketItem q = a.Last();
  EXPECT_TRUE(q.last.valid);
  EXPECT_TRUE(q.preclose.valid);
  EXPECT_FALSE(q.high.valid);
  EXPECT_FALSE(q.low.valid);
  EXPECT_FALSE(q.vol.valid);
  EXPECT_FALSE(q.amt.valid);
  // One valid level on either side fails the check, so the whole book has to be blank, not just
  // its first row.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(q.buy_prices[i].valid || q.sell_volumes[i].valid);
  EXPECT_FALSE(q.limit_up.valid);
  DrainTasks();
}

TEST_F(SingleQuoteTest, TrendsCompareEachSymbolWithItsOwnLastQuote) {
  // The replies are used up in order, whatever symbol is asked for. The waits between the fetches
  // below keep each reply with its intended request.
  ASSERT_TRUE(ReplyWith(kDetailListPath, Reply(R"("last":10.000,"vol":100)")));
  ASSERT_TRUE(ReplyWith(kDetailListPath, Reply(R"("last":50,"vol":900)")));
  ASSERT_TRUE(ReplyWith(kDetailListPath, Reply(R"("last":10.0005,"vol":100)")));
  ASSERT_TRUE(ReplyWith(kDetailListPath, Reply(R"("last":10.002,"vol":101)")));
  CSingleStockMarket quotes;  // no worker: only the fetches below
  SeenItems a, b;
  quotes.Attach(&a);
  quotes.Attach(&b);
  quotes.SetKey(&a, L"sh600000");
  quotes.SetKey(&b, L"sz000001");
  // Neither observer is ever resumed; a direct fetch still reaches the one whose key matches the
  // symbol.
  quotes.FetchStockMarket(L"sh600000");
  ASSERT_TRUE(a.WaitForCount(1));
  quotes.FetchStockMarket(L"sz000001");  // another symbol answers in between
  ASSERT_TRUE(b.WaitForCount(1));
  quotes.FetchStockMarket(L"sh600000");
  ASSERT_TRUE(a.WaitForCount(2));
  quotes.FetchStockMarket(L"sh600000");
  ASSERT_TRUE(a.WaitForCount(3));
  EXPECT_EQ(0, a.At(0).last.trend);  // first quote: nothing to compare
  EXPECT_EQ(0, b.At(0).last.trend);
  // 10.0005 against 10.000 differs by 0.0005, too little to count. Compared with the 50 that the
  // other symbol received in between, the trend would not be 0.
  EXPECT_EQ(0, a.At(1).last.trend);  // within 0.001
  EXPECT_EQ(0, a.At(1).vol.trend);
  // 10.002 against 10.0005 is a rise of 0.0015, above the threshold, and volume 101 against 100 is
  // a rise too.
  EXPECT_EQ(1, a.At(2).last.trend);
  EXPECT_EQ(1, a.At(2).vol.trend);
  EXPECT_EQ(1u, b.Count());
  quotes.FetchStockMarket(nullptr);  // does nothing
  DrainTasks();
  EXPECT_EQ(4, Service().RequestCount(kDetailListPath));
}

TEST_F(SingleQuoteTest, OnlyTheFirstQuoteOfTheListCountsAndAnEmptyListDeliversNothing) {
  ASSERT_TRUE(ReplyWith(kDetailListPath, R"({"errno":0,"data":{"list":[]}})"));
  ASSERT_TRUE(ReplyWith(kDetailListPath, R"({"errno":0,"data":{"list":[{"last":1},{"last":2}]}})"));
  CSingleStockMarket quotes;
  SeenItems a;
  quotes.Attach(&a);
  quotes.SetKey(&a, L"sz000001");
  quotes.Resume(&a, false);
  quotes.Refresh();
  // No delivery is expected, so the test waits for the request and then drains the tasks. Counting
  // at once would also give 0 if the reply were merely late.
  ASSERT_TRUE(Service().WaitForRequests(kDetailListPath, 1));
  DrainTasks();
  EXPECT_EQ(0u, a.Count());
  quotes.Refresh();
  ASSERT_TRUE(a.WaitForCount(1));
  EXPECT_EQ(1, a.Last().last.value);
  EXPECT_EQ(L"sz000001", a.Last().symbol);  // the requested symbol, not the reply's
  DrainTasks();
}

TEST_F(SingleQuoteTest, AChangedKeyDeliversAnEmptyRecordOfTheNewSymbolFirst) {
  CSingleStockMarket quotes;
  SeenItems a;
  quotes.Attach(&a);
  quotes.SetKey(&a, L"sh600030");  // first key: nothing
  EXPECT_EQ(0u, a.Count());
  quotes.SetKey(&a, L"sz000001");
  // Read without a wait: the empty record is delivered inside SetKey itself.
  ASSERT_EQ(1u, a.Count());
  EXPECT_EQ(L"sz000001", a.Last().symbol);
  EXPECT_EQ(stock::kStockSymbol, a.Last().type);
  EXPECT_FALSE(a.Last().last.valid);
  quotes.SetKey(&a, L"sz000001");  // same key again: nothing
  quotes.SetKey(&a, L"sh000001");
  ASSERT_EQ(2u, a.Count());
  // The prefix decides the type: sz000001 is a stock, while sh000001 with the same digits is an
  // index.
  EXPECT_EQ(stock::kIndexSymbol, a.Last().type);
  std::wstring key;
  ASSERT_TRUE(quotes.GetKey(&a, &key));
  EXPECT_EQ(L"sh000001", key);
  // Changing keys asks the service for nothing; without Resume, Refresh or a direct fetch there is
  // no request.
  EXPECT_EQ(0, Service().RequestCount(kDetailListPath));
}

TEST_F(SingleQuoteTest, IndexAndPlateQuotesCarryMemberCounts) {
  CSingleStockMarket quotes;
  SeenItems index, plate;
  quotes.Attach(&index);
  quotes.Attach(&plate);
  quotes.SetKey(&index, L"sh000001");
  quotes.SetKey(&plate, L"BK100001");
  quotes.Resume(&index, false);
  quotes.Resume(&plate, false);
  // A single Refresh has to serve both keys, the index and the plate.
  quotes.Refresh();
  ASSERT_TRUE(index.WaitForCount(1));
  ASSERT_TRUE(plate.WaitForCount(1));
  EXPECT_EQ(stock::kIndexSymbol, index.Last().type);
  EXPECT_TRUE(index.Last().num_u.valid);
  // Summed because any one of the three counts may rightly be zero.
  EXPECT_GT(index.Last().num_u.value + index.Last().num_d.value + index.Last().num_z.value, 0);
  EXPECT_EQ(L"", index.Last().lead);
  EXPECT_FALSE(index.Last().b1p.valid);
  EXPECT_EQ(stock::kPlateSymbol, plate.Last().type);
  EXPECT_FALSE(plate.Last().lead.empty());
  EXPECT_TRUE(plate.Last().lead_change.valid);
  DrainTasks();
}

// One way for the request to go wrong. `name` becomes part of the test name, so it must be unique
// and hold only letters, digits and underscores; `fault` is a JSON member without braces; a null
// `line` means that nothing may be logged.
struct SingleFailureCase {
  const char* name;
  const char* fault;
  const wchar_t* line;
};

class SingleQuoteFailure : public SingleQuoteTest, public ::testing::WithParamInterface<SingleFailureCase> {};

TEST_P(SingleQuoteFailure, IsLoggedAndDeliversNothing) {
  ASSERT_TRUE(Service().SetFault(kDetailListPath, std::string(GetParam().fault) + R"(,"count":1)"));
  CSingleStockMarket quotes;
  SeenItems a;
  quotes.Attach(&a);
  quotes.SetKey(&a, L"sh600000");
  quotes.Resume(&a, false);
  quotes.Refresh();
  ASSERT_TRUE(Service().WaitForRequests(kDetailListPath, 1));
  DrainTasks();
  EXPECT_EQ(0u, a.Count());
  if (GetParam().line) {
    EXPECT_EQ(1, CountInLog(GetParam().line)) << LogText();
  }
  // Counts the prefix shared by all messages of the method, so a second, different message for the
  // same failure is caught, as is any message for the empty body.
  EXPECT_EQ(GetParam().line ? 1 : 0, CountInLog(L"SingleStockMarket::FetchStockMarket"));
}

INSTANTIATE_TEST_SUITE_P(
    Quote, SingleQuoteFailure,
    ::testing::Values(
        SingleFailureCase{"transport", R"("body":"drop")", L"SingleStockMarket::FetchStockMarket Failed."},
        SingleFailureCase{"not_json", R"("body":"malformed")", L"SingleStockMarket::FetchStockMarket Json Parse Error Code: "},
        SingleFailureCase{"server_error", R"("errno":9)", L"SingleStockMarket::FetchStockMarket Response Error Code: 9"},
        SingleFailureCase{"empty_body", R"("body":"empty")", nullptr}),
    [](const ::testing::TestParamInfo<SingleFailureCase>& info) { return info.param.name; });

}  // namespace
