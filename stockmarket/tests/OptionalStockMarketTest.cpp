// The watch-list quotes: the sort of every key (a strict, stable order), and
// the subject against the local service and the user centre's watch-list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "MarketTestSupport.h"
#include "OptionalStockMarketImpl.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "base/ServiceRegistry.h"

using namespace markettest;

namespace {

const char kOptionalPath[] = "/pc/rt/stock_detail_list";
typedef Recorder<OptionalMarketItems> OptionalSeen;

OptionalMarketItem Row(const std::wstring& symbol) {
  OptionalMarketItem row;
  row.symbol = symbol;
  row.type = stock::CheckSymbol(symbol.c_str());
  return row;
}

std::vector<std::wstring> Symbols(const OptionalMarketItems& rows) {
  std::vector<std::wstring> symbols;
  for (const OptionalMarketItem& r : rows) symbols.push_back(r.symbol);
  return symbols;
}

OptionalMarketItems Sorted(OptionalMarketItems rows, int key, int type) {
  SortingTarget target;
  target.sortKey = key;
  target.sortType = type;
  stock::watch::SortRows(target, &rows);
  return rows;
}

TEST(WatchListSort, TheKeysThatAreNotPlainNumbers) {
  // Symbols by their digits, whatever the market.
  OptionalMarketItems rows{Row(L"sh600030"), Row(L"sz000001"), Row(L"sz399001")};
  EXPECT_EQ((std::vector<std::wstring>{L"sz000001", L"sz399001", L"sh600030"}), Symbols(Sorted(rows, 1, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600030", L"sz399001", L"sz000001"}), Symbols(Sorted(rows, 1, 2)));

  // Names in the byte order of GBK (pinyin order for common characters),
  // not in the order of their code points; Latin letters come first.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"sz000002", L"万科A"}, {L"sh601318", L"中国平安"}, {L"sz000001", L"平安银行"}, {L"sh600000", L"浦发银行"},
      {L"sh600001", L"ST邯钢"}};
  rows.clear();
  for (const auto& n : names) {
    rows.push_back(Row(n.first));
    rows.back().name = n.second;
  }
  EXPECT_EQ((std::vector<std::wstring>{L"sh600001", L"sz000001", L"sh600000", L"sz000002", L"sh601318"}),
            Symbols(Sorted(rows, 2, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh601318", L"sz000002", L"sh600000", L"sz000001", L"sh600001"}),
            Symbols(Sorted(rows, 2, 2)));

  // Plates: named rows first in both directions.
  rows = {Row(L"sh000001"), Row(L"sh600000"), Row(L"sh600001"), Row(L"sh600002")};
  rows[1].plate = L"银行";
  rows[2].plate = L"钢铁";
  rows[3].plate = L"电力";
  EXPECT_EQ((std::vector<std::wstring>{L"sh600002", L"sh600001", L"sh600000", L"sh000001"}),
            Symbols(Sorted(rows, 24, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sh600001", L"sh600002", L"sh000001"}),
            Symbols(Sorted(rows, 24, 2)));

  // Volumes exactly, beyond what a double tells apart.
  rows = {Row(L"sh600000"), Row(L"sh600001"), Row(L"sh600002")};
  rows[0].vol.Set(9007199254740993ull);
  rows[1].vol.Set(9007199254740992ull);
  EXPECT_EQ((std::vector<std::wstring>{L"sh600001", L"sh600000", L"sh600002"}), Symbols(Sorted(rows, 10, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sh600001", L"sh600002"}), Symbols(Sorted(rows, 10, 2)));

  // The volume ratio: a missing one counts as its 0 when rising, goes last when falling.
  rows = {Row(L"sh600000"), Row(L"sh600001"), Row(L"sh600002")};
  rows[0].qrr.Set(1.5);
  rows[2].qrr.Set(-0.5);
  EXPECT_EQ((std::vector<std::wstring>{L"sh600002", L"sh600001", L"sh600000"}), Symbols(Sorted(rows, 17, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sh600002", L"sh600001"}), Symbols(Sorted(rows, 17, 2)));

  // No key, no direction, or an unknown key: the order stays.
  rows = {Row(L"sh600002"), Row(L"sh600000"), Row(L"sh600001")};
  for (const auto& t : {std::make_pair(0, 1), std::make_pair(3, 0), std::make_pair(20, 1)})
    EXPECT_EQ(Symbols(rows), Symbols(Sorted(rows, t.first, t.second)));
}

TEST(WatchListSort, NumbersPutValidValuesFirstAndOrderTiesBySymbol) {
  OptionalMarketItems rows{Row(L"sh600003"), Row(L"sh600001"), Row(L"sh600002"), Row(L"sh600000")};
  rows[0].last.Set(10.0);
  rows[1].last.Set(10.0004);  // the same to 0.001 as 10.0
  rows[2].last.Set(9.5);
  // rows[3] has no price
  EXPECT_EQ((std::vector<std::wstring>{L"sh600002", L"sh600001", L"sh600003", L"sh600000"}),
            Symbols(Sorted(rows, 3, 1)));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600001", L"sh600003", L"sh600002", L"sh600000"}),
            Symbols(Sorted(rows, 3, 2)));
}

// Values 0.0008 apart chain across the old tolerance (a ~ b, b ~ c, a < c):
// the order must still be one and the same whatever order the rows come in.
TEST(WatchListSort, EveryInputOrderGivesTheSameResult) {
  OptionalMarketItems rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(Row(L"sh6000" + std::to_wstring(10 + i)));
    if (i % 7 != 3) rows.back().change.Set(1.0 + 0.0008 * (i % 13));
  }
  std::mt19937 rng(7);
  for (int type : {1, 2}) {
    const std::vector<std::wstring> expected = Symbols(Sorted(rows, 4, type));
    for (int round = 0; round < 50; ++round) {
      OptionalMarketItems shuffled = rows;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      ASSERT_EQ(expected, Symbols(Sorted(shuffled, 4, type))) << "type " << type << " round " << round;
    }
  }
}

class WatchListQuotes : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"quotetest");
    ASSERT_TRUE(Service().Reset());
    server_.Set(20261216, 10, 0, 0);  // a Wednesday, trading
    ASSERT_TRUE(SetServiceClock(20261216, 10, 0, 0));
    watch_ = GetUserOptionalStock();
  }
  void TearDown() override {
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    CloseProgramLog();
  }

  FrozenServerClock server_;
  IUserOptionalStock* watch_ = nullptr;
};

TEST_F(WatchListQuotes, TheListFoundAtCreationIsFetchedOnlyWhenAViewAsks) {
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001", L"sh000001"});
  std::unique_ptr<COptionalStockMarket> quotes(new COptionalStockMarket);  // no worker: only what is asked
  OptionalSeen plain;
  quotes->Attach(&plain);
  EXPECT_EQ(0, Service().RequestCount(kOptionalPath));
  quotes->Resume(&plain, true);
  ASSERT_TRUE(plain.WaitForCount(1));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sz000001", L"sh000001"}), Symbols(plain.Last()));
  const OptionalMarketItem first = plain.Last()[0];
  EXPECT_EQ(stock::kStockSymbol, first.type);
  EXPECT_FALSE(first.name.empty());
  EXPECT_FALSE(first.plate.empty());  // its first industry plate
  EXPECT_TRUE(plain.Last()[2].plate.empty());  // an index
  EXPECT_TRUE(first.buy_prices[0].valid && first.buy_prices[0].value == 0);  // no book read
  quotes->Pause(&plain);
  DrainTasks();

  // A change of the watch-list is fetched at once, on the caller's thread.
  const std::size_t before = plain.Count();
  const int requests = Service().RequestCount(kOptionalPath);
  watch_->AddStockSymbol(L"sz300001");
  ASSERT_TRUE(Service().WaitForRequests(kOptionalPath, requests + 1));
  ASSERT_TRUE(plain.WaitForCount(before + 1));
  EXPECT_EQ(L"sz300001", plain.Last()[0].symbol);

  // An empty list asks nothing and hands out an empty list.
  const int asked = Service().RequestCount(kOptionalPath);
  watch_->UpdateStockSymbols({});
  ASSERT_TRUE(plain.WaitForCount(before + 2));
  EXPECT_TRUE(plain.Last().empty());
  EXPECT_EQ(asked, Service().RequestCount(kOptionalPath));
  quotes->Detach(&plain);
}

// The user centre hands the list over while attaching only when it is not
// empty, so the first change after the quotes were made is never taken for
// that hand-over: it is fetched and handed out at once.
TEST_F(WatchListQuotes, TheFirstChangeIsFetchedWhateverTheListAtCreation) {
  const struct {
    const char* name;
    std::vector<std::wstring> at_creation;
  } cases[] = {{"empty", {}}, {"one stock", {L"sh600000"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    watch_ = GetUserOptionalStock();
    if (!c.at_creation.empty()) watch_->UpdateStockSymbols(c.at_creation);
    std::unique_ptr<COptionalStockMarket> quotes(new COptionalStockMarket);
    OptionalSeen plain;
    quotes->Attach(&plain);
    watch_->AddStockSymbol(L"sz000001");
    ASSERT_TRUE(plain.WaitForCount(1));
    std::vector<std::wstring> expected{L"sz000001"};
    expected.insert(expected.end(), c.at_creation.begin(), c.at_creation.end());
    EXPECT_EQ(expected, Symbols(plain.Last()));
    quotes->Detach(&plain);
    quotes.reset();
    DrainTasks();
  }
}

// Every key in both directions, each observer with its own order, from one reply.
TEST_F(WatchListQuotes, EachObserverGetsTheRowsInItsOwnOrder) {
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001", L"sh000001", L"sz300001", L"BK100001", L"sh600001",
                              L"sz002001", L"sz399001", L"sh600002", L"sz000002"});
  const int keys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24};
  std::vector<std::unique_ptr<OptionalSeen>> seen;
  std::vector<SortingTarget> targets;
  std::unique_ptr<COptionalStockMarket> quotes(new COptionalStockMarket);  // no worker: one fetch below
  for (int key : keys) {
    for (int type : {1, 2}) {
      seen.emplace_back(new OptionalSeen);
      SortingTarget target;
      target.sortKey = key;
      target.sortType = type;
      targets.push_back(target);
      quotes->Attach(seen.back().get());
      quotes->SetKey(seen.back().get(), target);
    }
  }
  OptionalSeen plain;
  quotes->Attach(&plain);  // paused observers are served too
  quotes->Refresh();
  ASSERT_TRUE(plain.WaitForCount(1));
  const OptionalMarketItems rows = plain.Last();
  ASSERT_EQ(10u, rows.size());
  EXPECT_EQ(L"sh600000", rows[0].symbol);  // reply order
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "key " << targets[i].sortKey << " type " << targets[i].sortType);
    ASSERT_EQ(1u, seen[i]->Count());
    const OptionalMarketItems got = seen[i]->Last();
    EXPECT_EQ(Symbols(Sorted(rows, targets[i].sortKey, targets[i].sortType)), Symbols(got));
    std::vector<std::wstring> a = Symbols(got), b = Symbols(rows);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(b, a);
  }
  // Spot checks against the values themselves.
  auto prices = [](const OptionalMarketItems& r) {
    std::vector<double> v;
    for (const auto& row : r) {
      if (row.last.valid) v.push_back(row.last.value);
    }
    return v;
  };
  const std::vector<double> rising = prices(seen[4]->Last());  // key 3 ascending
  EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end()));
  const std::vector<double> falling = prices(seen[5]->Last());
  EXPECT_TRUE(std::is_sorted(falling.rbegin(), falling.rend()));
  for (auto& s : seen) quotes->Detach(s.get());
  quotes->Detach(&plain);
  DrainTasks();
}

TEST_F(WatchListQuotes, SuspensionHidesTheTradingFiguresAndTrendsMatchOnce) {
  const std::string first = R"({"errno":0,"data":{"list":[{"code":"sh600000","name":"浦发银行","status":"S","last":9.5,)"
                            R"("b1p":9.4,"s1p":9.6,"high":9.9,"low":9.1,"open":9.2,"tr":1},)"
                            R"({"code":"sz000001","last":10,"change":1,"diff":0.1,"tr":2}]}})";
  const std::string second = R"({"errno":0,"data":{"list":[{"code":"sz000001","last":10.0000001,"change":1,)"
                             R"("diff":0.05,"tr":2},{"code":"sz000001","last":12}]}})";
  ASSERT_TRUE(ReplyWith(kOptionalPath, first));
  ASSERT_TRUE(ReplyWith(kOptionalPath, second));
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001"});
  COptionalStockMarket quotes;
  OptionalSeen plain;
  quotes.Attach(&plain);
  quotes.Refresh();
  ASSERT_TRUE(plain.WaitForCount(1));
  const OptionalMarketItem suspended = plain.Last()[0];
  EXPECT_EQ(stock::kSuspended, suspended.status);
  EXPECT_TRUE(suspended.last.valid);
  EXPECT_TRUE(suspended.tr.valid);
  for (bool valid : {suspended.b1p.valid, suspended.s1p.valid, suspended.high.valid, suspended.low.valid,
                     suspended.open.valid})
    EXPECT_FALSE(valid);
  quotes.Refresh();
  ASSERT_TRUE(plain.WaitForCount(2));
  const OptionalMarketItems rows = plain.Last();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(1, rows[0].last.trend);  // exact comparison
  EXPECT_EQ(0, rows[0].change.trend);
  EXPECT_EQ(-1, rows[0].diff.trend);
  EXPECT_EQ(0, rows[1].last.trend);  // the old row is used up
  quotes.Detach(&plain);
  DrainTasks();
}

TEST_F(WatchListQuotes, FailuresKeepTheLastRows) {
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001"});
  COptionalStockMarket quotes;
  OptionalSeen plain;
  quotes.Attach(&plain);
  quotes.Refresh();
  ASSERT_TRUE(plain.WaitForCount(1));
  for (const std::string fault : {R"("body":"drop")", R"("errno":5)", R"("body":"malformed")"}) {
    ASSERT_TRUE(Service().SetFault(kOptionalPath, fault + R"(,"count":1)"));
    quotes.Refresh();
  }
  DrainTasks();
  EXPECT_EQ(1u, plain.Count());
  EXPECT_EQ(1, CountInLog(L"OptionalStockMarket::FetchStockMarkets Failed."));
  EXPECT_EQ(1, CountInLog(L"OptionalStockMarket::FetchStockMarkets Response Error Code: 5"));
  EXPECT_EQ(1, CountInLog(L"OptionalStockMarket::FetchStockMarkets Json Parse Error Code: "));

  // The codes and names of the last rows, in the order asked for.
  testsupport::Recorder<std::vector<StockItem>> items;
  quotes.FetchStockItems(0, 0, [&](const std::vector<StockItem>& v) { items.OnUpdate(v); });
  quotes.FetchStockItems(1, 2, [&](const std::vector<StockItem>& v) { items.OnUpdate(v); });
  quotes.FetchStockItems(1, 2, boost::function<void(const std::vector<StockItem>&)>());
  ASSERT_TRUE(items.WaitForCount(2));
  DrainTasks();
  std::vector<std::wstring> orders[2];
  for (int i = 0; i < 2; ++i) {
    for (const StockItem& item : items.At(i)) orders[i].push_back(item.code);
  }
  std::sort(std::begin(orders), std::end(orders));
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sz000001"}), orders[0]);
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sz000001"}), orders[1]);
  EXPECT_FALSE(items.At(0).front().name.empty());
  quotes.Detach(&plain);
}

// The quotes of a list the user has changed since, answered after the new
// list's, are not shown: with the market shut the next poll is an hour away.
TEST_F(WatchListQuotes, AReplyToAnOlderRequestNeverReplacesANewerOnes) {
  watch_->UpdateStockSymbols({L"sh600000"});
  COptionalStockMarket quotes;  // no worker: only what is asked
  OptionalSeen plain;
  quotes.Attach(&plain);
  const int asked = Service().RequestCount(kOptionalPath);
  ASSERT_TRUE(Service().SetFault(kOptionalPath, R"("hold":true,"count":1)"));
  quotes.Refresh();
  ASSERT_TRUE(Service().WaitForRequests(kOptionalPath, asked + 1));
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001"});
  ASSERT_TRUE(plain.WaitForCount(1));
  ASSERT_EQ((std::vector<std::wstring>{L"sh600000", L"sz000001"}), Symbols(plain.Last()));
  ASSERT_TRUE(Service().Release());
  DrainTasks();  // the held request's task, its reply handled
  EXPECT_EQ(1u, plain.Count());
  EXPECT_EQ((std::vector<std::wstring>{L"sh600000", L"sz000001"}), Symbols(plain.Last()));
  quotes.Detach(&plain);
}

// While the reference data's plates table is empty, a reply's rows wait for
// one read of it on a request of its own, not a request per stock made on
// the reply's thread under the reply's hold: a read that fails hands the
// quotes out without plates, and one the service holds back keeps no
// teardown waiting.
TEST_F(WatchListQuotes, AnUnreadPlatesTableHoldsNeitherTheQuotesNorTheTeardown) {
  const char kPlates[] = "/pc/rt/stock_in_bk";
  const wchar_t kWaits[] = L"teardown waits for a call under way.";
  watch_->UpdateStockSymbols({L"sh600000", L"sz000001", L"sh600001", L"sh000001"});
  ASSERT_TRUE(Service().SetFault(kPlates, R"("errno":5)"));
  {
    COptionalStockMarket quotes;
    OptionalSeen plain;
    quotes.Attach(&plain);
    for (std::size_t reply = 1; reply <= 2; ++reply) {
      SCOPED_TRACE(reply);
      quotes.Refresh();
      ASSERT_TRUE(plain.WaitForCount(reply));
      ASSERT_EQ(4u, plain.Last().size());
      for (const OptionalMarketItem& row : plain.Last()) EXPECT_TRUE(row.plate.empty()) << row.symbol;
      EXPECT_EQ(static_cast<int>(reply), Service().RequestCount(kPlates));
    }
    quotes.Detach(&plain);
  }

  ASSERT_TRUE(Service().ClearFaults(kPlates));
  ASSERT_TRUE(Service().SetFault(kPlates, R"("hold":true)"));
  const int waits = CountInLog(kWaits);
  const int asked = Service().RequestCount(kPlates);
  OptionalSeen plain;
  IOptionalStockMarket* quotes = GetOptionalStockMarket();
  quotes->Attach(&plain);
  quotes->Refresh();
  ASSERT_TRUE(Service().WaitForRequests(kPlates, asked + 1));
  DestroyStockMarket();
  EXPECT_EQ(asked + 1, Service().RequestCount(kPlates));
  EXPECT_EQ(waits, CountInLog(kWaits));
  ASSERT_TRUE(Service().Release());
  base::testing::ReopenServiceRegistries();
  DrainTasks();
  EXPECT_EQ(0u, plain.Count());
}

// Torn down after the user centre, the subject leaves the deleted watch-list
// alone instead of creating a new one to detach from.
TEST_F(WatchListQuotes, TeardownInEitherOrder) {
  // A reply held back across the teardown reaches nobody.
  ASSERT_TRUE(ReplyWith(kOptionalPath, R"({"errno":0,"data":{"list":[{"code":"sh600000","last":9}]}})", 1, 300));
  watch_->UpdateStockSymbols({L"sh600000"});
  OptionalSeen plain;
  IOptionalStockMarket* quotes = GetOptionalStockMarket();
  quotes->Attach(&plain);
  quotes->Refresh();
  ASSERT_TRUE(Service().WaitForRequests(kOptionalPath, 1));
  DestroyStockMarket();
  base::testing::ReopenServiceRegistries();
  DrainTasks();
  EXPECT_EQ(0u, plain.Count());

  for (bool user_centre_first : {true, false}) {
    GetOptionalStockMarket();
    watch_->UpdateStockSymbols({L"sh600000"});
    if (user_centre_first) DestroyUserCenter();
    DestroyStockMarket();
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    watch_ = GetUserOptionalStock();
    EXPECT_FALSE(watch_->IsOptionalStock(L"sh600000"));
  }
}

}  // namespace
