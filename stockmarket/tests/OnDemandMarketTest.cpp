// Margin trading and new-share subscriptions.
#include <gtest/gtest.h>

#include "MarketTestSupport.h"
#include "OnDemandMarketImpl.h"
#include "stockmarket/StockMarket.h"

using namespace markettest;

namespace {

// Exercises the two subjects that load their data on request. A test attaches a Recorder, calls
// the fetch, waits for the delivery and detaches; the service's generated data serves the plain
// cases. The edge cases of parsing go straight to ReadMarginTrade and ReadPurchases with literal
// JSON. The failure cases put a fault on one of the two paths below and use the path again to
// decide which recorder must stay empty.
const char kMargin[] = "/pc/rt/stock_trade";
const char kPurchase[] = "/pc/rt/stock_buy";

// One element of a margin reply.
std::string Day(int date, double sh_close, double sz_close, double sh_balance, double sz_balance) {
  // Both markets share the date and differ in close and balance. std::to_string writes six
  // decimals, so 3100.9 goes out as 3100.900000.
  auto side = [date](double close, double balance) {
    return "{\"date\":" + std::to_string(date) + ",\"close\":" + std::to_string(close) +
           ",\"meta\":{\"bsta\":" + std::to_string(balance) + "}}";
  };
  return "{\"sh\":" + side(sh_close, sh_balance) + ",\"sz\":" + side(sz_close, sz_balance) + "}";
}

class OnDemandTest : public MarketDayTest {};

TEST_F(OnDemandTest, MarginDaysComeOldestFirstWithTheirChange) {
  IMarginTrade* margin = GetMarginTrade();
  // The getter hands out one shared object, not a new one for each call.
  EXPECT_EQ(margin, GetMarginTrade());
  Recorder<MarginTradeItems> a;
  margin->Attach(&a);
  margin->FetchMarginTradeInfo();
  ASSERT_TRUE(a.WaitForCount(1));
  const MarginTradeItems days = a.Last();
  ASSERT_EQ(19u, days.size());  // twenty days, the oldest only the base of the next one's change
  EXPECT_EQ(20261215, days.back().date);  // the last day whose figures are out
  for (std::size_t i = 1; i < days.size(); ++i) {
    EXPECT_LT(days[i - 1].date, days[i].date);
    // The cast makes the difference signed, since a balance may fall from one day to the next.
    EXPECT_EQ(static_cast<std::int64_t>(days[i].balance - days[i - 1].balance), days[i].change);
  }
  EXPECT_GT(days[0].shClose, 1000);
  EXPECT_GT(days[0].szClose, days[0].shClose);
  EXPECT_GT(days[0].balance, 1000000000000ull);
  margin->Detach(&a);
}

TEST_F(OnDemandTest, NElementsGiveNMinusOneItems) {
  // A single day has nothing to be compared with, so it gives no item; an empty list and a reply
  // without data end the same way.
  EXPECT_TRUE(stock::ReadMarginTrade(Json(R"({"data":{"list":[)" + Day(20261215, 1, 1, 5, 5) + "]}}")).empty());
  EXPECT_TRUE(stock::ReadMarginTrade(Json(R"({"data":{"list":[]}})")).empty());
  EXPECT_TRUE(stock::ReadMarginTrade(Json(R"({"errno":0})")).empty());
  const MarginTradeItems days = stock::ReadMarginTrade(Json(
      R"({"data":{"list":[)" + Day(20261215, 3100.9, 10200.5, 600, 400) + "," + Day(20261214, 3050, 10100, 550, 500) +
      "," + Day(20261211, 3000, 10000, 700, 300) + "]}}"));
  // The reply runs from newest to oldest and the items the other way round. Balances are the sum
  // of both markets: 700 + 300 = 1000 for the third element, 550 + 500 = 1050 for the second and
  // 600 + 400 = 1000 for the first, hence changes of 50 and -50. The third element gives no item
  // of its own.
  ASSERT_EQ(2u, days.size());
  EXPECT_EQ(20261214, days[0].date);  // from the second element, against the third
  EXPECT_EQ(1050u, days[0].balance);
  EXPECT_EQ(50, days[0].change);
  EXPECT_EQ(20261215, days[1].date);  // from the first element
  EXPECT_EQ(3100, days[1].shClose);   // truncated
  EXPECT_EQ(10200, days[1].szClose);
  EXPECT_EQ(1000u, days[1].balance);
  EXPECT_EQ(-50, days[1].change);
  // A negative balance reads as 0.
  const MarginTradeItems odd = stock::ReadMarginTrade(
      Json(R"({"data":{"list":[)" + Day(2, 1, 1, -5, 3) + "," + Day(1, 1, 1, 4, 4) + "]}}"));
  ASSERT_EQ(1u, odd.size());
  // The -5 counts as 0 before the sum, so the day has 0 + 3 = 3. Against 4 + 4 = 8 the day before,
  // the change is -5.
  EXPECT_EQ(3u, odd[0].balance);
  EXPECT_EQ(-5, odd[0].change);
}

TEST_F(OnDemandTest, NewSharesKeepTheReplysOrderAndFields) {
  IStockPurchase* purchase = GetStockPurchase();
  Recorder<StockPurchaseItems> a;
  purchase->Attach(&a);
  purchase->FetchPurchaseInfo();
  ASSERT_TRUE(a.WaitForCount(1));
  const StockPurchaseItems shares = a.Last();
  // Must stop the test on a mismatch, because shares[4] is read further down.
  ASSERT_EQ(5u, shares.size());
  for (const StockPurchaseItem& s : shares) {
    EXPECT_EQ(6u, s.code.size());
    EXPECT_FALSE(s.name.empty());
    EXPECT_EQ(10u, s.publishTime.size());
    EXPECT_EQ(s.publishTime, s.publishOnlineTime);
    EXPECT_EQ(6u, s.buyCode.size());
    EXPECT_GT(s.publishNum, s.publishOnlineNum);
    EXPECT_GT(s.publishPrice, 0.f);
    EXPECT_GT(s.pe, 0.f);
    EXPECT_GT(s.totalPrice, 0.f);
    EXPECT_GT(s.chance, 0.f);
  }
  EXPECT_LT(shares[0].publishTime, shares[4].publishTime);
  purchase->Detach(&a);
}

TEST_F(OnDemandTest, AMissingMemberReadsAsZeroOrEmpty) {
  const StockPurchaseItems shares = stock::ReadPurchases(
      Json(R"({"data":{"list":[{"code":"688001","name":"甲","publish_price":"12","chance":0.5,"buy_code":7}]}})"));
  // A member of the wrong JSON type is treated like a missing one, and the row is kept with its
  // other members intact.
  ASSERT_EQ(1u, shares.size());
  EXPECT_EQ(L"甲", shares[0].name);
  EXPECT_EQ(0.f, shares[0].pe);
  EXPECT_EQ(0.f, shares[0].publishPrice);  // not a number
  EXPECT_EQ(0.5f, shares[0].chance);
  EXPECT_TRUE(shares[0].buyCode.empty());  // not a text
  EXPECT_TRUE(shares[0].publishTime.empty());
}

TEST_F(OnDemandTest, AnObserverGetsOnlyRepliesAfterItAttached) {
  CStockPurchase purchase;
  Recorder<StockPurchaseItems> early, late;
  purchase.Attach(&early);
  // Were the second call to register it again, each reply would count twice and the totals below
  // would not hold.
  purchase.Attach(&early);  // once only
  purchase.FetchPurchaseInfo();
  ASSERT_TRUE(early.WaitForCount(1));
  purchase.Attach(&late);
  // Only after the running tasks have called back does a count of 0 prove that the first reply
  // passed the late observer by.
  DrainTasks();
  EXPECT_EQ(0u, late.Count());
  purchase.FetchPurchaseInfo();
  ASSERT_TRUE(late.WaitForCount(1));
  DrainTasks();
  // One delivery from each of the first two fetches. The third comes after the detach and leaves
  // this count at 2.
  EXPECT_EQ(2u, early.Count());
  purchase.Detach(&early);
  purchase.FetchPurchaseInfo();
  ASSERT_TRUE(late.WaitForCount(2));
  DrainTasks();
  EXPECT_EQ(2u, early.Count());
}

class OnDemandFailure : public OnDemandTest, public ::testing::WithParamInterface<PathFailure> {};

// Observers keep what they have: nothing is delivered.
TEST_P(OnDemandFailure, IsLoggedAndDeliversNothing) {
  const PathFailure& c = GetParam();
  // The fault is a list of JSON members without braces, so the count can be appended; it limits
  // the fault to one request.
  ASSERT_TRUE(Service().SetFault(c.path, std::string(c.fault) + R"(,"count":1)"));
  CMarginTrade margin;
  CStockPurchase purchase;
  Recorder<MarginTradeItems> m;
  Recorder<StockPurchaseItems> p;
  margin.Attach(&m);
  purchase.Attach(&p);
  // Both subjects fetch although one path is at fault: the other one's delivery shows that the
  // failure stays with its own subject.
  margin.FetchMarginTradeInfo();
  purchase.FetchPurchaseInfo();
  // No delivery will come for the failed path, so the test waits for the request to arrive and
  // then for the tasks to finish before it counts.
  ASSERT_TRUE(Service().WaitForRequests(c.path, 1));
  DrainTasks();
  const std::string path = c.path;
  EXPECT_EQ(path == kMargin ? 0u : 1u, m.Count());
  EXPECT_EQ(path == kPurchase ? 0u : 1u, p.Count());
  EXPECT_EQ(1, CountInLog(c.line)) << LogText();
}

// Each path fails in three ways: in transport, by an error code and by unreadable JSON. A dropped
// connection and a 404 status both end in the same Failed line. The errno must reappear in the
// log, while the JSON lines are matched only up to the parser's code.
INSTANTIATE_TEST_SUITE_P(
    OnDemand, OnDemandFailure,
    ::testing::Values(
        PathFailure{"margin_transport", kMargin, R"("body":"drop")", L"CMarginTrade::FetchMarginTradeInfo Failed."},
        PathFailure{"margin_errno", kMargin, R"("errno":12)", L"CMarginTrade::FetchMarginTradeInfo Response Error Code: 12"},
        PathFailure{"margin_json", kMargin, R"("body":"malformed")", L"CMarginTrade::FetchMarginTradeInfo Json Parse Error Code: "},
        PathFailure{"purchase_transport", kPurchase, R"("status":404)", L"CStockPurchase::FetchPurchaseInfo Failed."},
        PathFailure{"purchase_errno", kPurchase, R"("errno":13)", L"CStockPurchase::FetchPurchaseInfo Response Error Code: 13"},
        PathFailure{"purchase_json", kPurchase, R"("body":"truncated")", L"CStockPurchase::FetchPurchaseInfo Json Parse Error Code: "}),
    PathFailureName);

}  // namespace
