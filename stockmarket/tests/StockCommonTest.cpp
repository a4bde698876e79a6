/*
 * Checks how CStockCommon loads its stock, plate, index and K-line package data over HTTP, keeps
 * it, and decides when to load it again. Each fixture test runs its own local service, which
 * starts at the same moment that is set as the server time. Some tests go through Init and wait
 * for its callback, others call the single loaders and read their result directly. Replies are
 * bent per path with SetFault before the call that should meet them, and request counts show
 * whether a load took place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "StockCommonImpl.h"
#include "common/LegalHoliday.h"
#include "common/TimeUtils.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"
#include "MarketTestSupport.h"

namespace {

using markettest::kFriday10;

// Starts the service at `now` and sets common's server time to the same value, so both sides agree
// on the day. The environment is pointed at the service in the constructor, before a test body can
// create a CStockCommon.
class StockCommonTest : public ::testing::Test {
 protected:
  explicit StockCommonTest(int64_t now = kFriday10)
      : service_({"--now=" + std::to_string(now)}) {
    service_.ApplyToEnvironment();
    common::SyncServerTime(now);
  }
  // Runs Init and waits for its answer.
  static bool InitAndWait(CStockCommon& common, std::chrono::milliseconds limit = testsupport::WaitLimit()) {
    // The callback shares ownership of the promise, which keeps it alive while set_value finishes,
    // even if this function has already returned. An answer that comes before get_future is kept
    // in the shared state. A second answer would make set_value throw, so Init has to call back
    // exactly once.
    auto result = std::make_shared<std::promise<bool>>();
    common.Init([result](bool ok) { result->set_value(ok); });
    auto future = result->get_future();
    EXPECT_EQ(future.wait_for(limit), std::future_status::ready);
    return future.get();
  }
  // Used for the service's control paths; only status 200 counts as success and the reply body is
  // dropped.
  bool Post(const std::string& target, const std::string& body) {
    std::string reply;
    return service_.Http("POST", target, body, &reply) == 200;
  }

  testsupport::LocalService service_;
};

TEST_F(StockCommonTest, InitLoadsEveryListAndTheCalendar) {
  CStockCommon common;
  ASSERT_TRUE(InitAndWait(common));
  EXPECT_TRUE(common.IsRefreshing());

  const std::vector<BaseInfoItem> all = common.GetStocks(stock::kAllAShares);
  const std::vector<BaseInfoItem> sh = common.GetStocks(stock::kShanghaiAShares);
  const std::vector<BaseInfoItem> sz = common.GetStocks(stock::kShenzhenAShares);
  ASSERT_FALSE(sh.empty());
  ASSERT_FALSE(sz.empty());
  // The list of all A shares is exactly the two exchanges joined, with nothing lost or listed
  // twice in the total.
  EXPECT_EQ(all.size(), sh.size() + sz.size());
  EXPECT_EQ(all.front().code, sh.front().code) << "Shanghai first";
  for (const BaseInfoItem& item : sh) EXPECT_EQ(item.code.substr(0, 2), L"sh");
  for (const BaseInfoItem& item : common.GetStocks(stock::kGrowthBoard)) EXPECT_EQ(item.kind, 4);
  for (const BaseInfoItem& item : common.GetStocks(stock::kSmeBoard)) EXPECT_EQ(item.kind, 5);
  EXPECT_FALSE(common.GetStocks(stock::kGrowthBoard).empty());
  EXPECT_EQ(common.GetStocks(static_cast<stock::StockType>(9)).size(), all.size()) << "other kinds: all A shares";
  EXPECT_FALSE(all.front().name.empty());
  EXPECT_FALSE(all.front().pinyin.empty());

  const std::vector<BaseInfoItem> industry = common.GetPlates(stock::kIndustryPlate);
  const std::vector<BaseInfoItem> concept = common.GetPlates(stock::kConceptPlate);
  ASSERT_FALSE(industry.empty());
  ASSERT_FALSE(concept.empty());
  for (const BaseInfoItem& item : industry) EXPECT_EQ(item.kind, 1);
  for (const BaseInfoItem& item : concept) EXPECT_EQ(item.kind, 2);
  EXPECT_FALSE(common.GetIndexes(stock::kShanghaiIndex).empty());
  EXPECT_FALSE(common.GetIndexes(stock::kShenzhenIndex).empty());
  EXPECT_EQ(common.GetIndexes(stock::kShanghaiIndex).front().kind, 0);

  // Some stock belongs to a plate; a symbol the table does not hold has none.
  std::vector<std::wstring> symbols;
  for (const BaseInfoItem& item : all) symbols.push_back(item.code);
  // Added last on purpose, so that first.back() is the answer for the unknown symbol.
  symbols.push_back(L"sh999999");
  std::vector<std::wstring> first;
  ASSERT_TRUE(common.FirstPlates(symbols, &first));
  // Answers are matched by position, so a symbol without a plate must still take up a slot, with
  // an empty name.
  ASSERT_EQ(first.size(), symbols.size());
  EXPECT_NE(std::count_if(first.begin(), first.end(), [](const std::wstring& name) { return !name.empty(); }), 0);
  EXPECT_TRUE(first.back().empty());

  // The K-line meta file: every listed symbol has packages of each kind.
  const KLinePackageInfo info = common.GetKLinePackageInfo(sh.front().code.c_str(), kPeriodDay, kRightsForward);
  EXPECT_EQ(info.version, L"1.0");
  EXPECT_GT(info.count, 0);
  // An unknown symbol gets count 0 but still the version of the loaded file. The version alone
  // therefore does not tell whether a symbol has packages.
  EXPECT_EQ(common.GetKLinePackageInfo(L"sh999999", kPeriodDay, kRightsNone).count, 0);
  EXPECT_EQ(common.GetKLinePackageInfo(L"sh999999", kPeriodDay, kRightsNone).version, L"1.0");

  // The holidays of the server year reach the trading calendar.
  std::vector<unsigned long> holidays;
  // Polled instead of read once, so the test does not depend on the holidays being in place when
  // Init answers.
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return pattern::CSingleton<common::LegalHoliday>::GetInstance()->GetHolidays(2024, holidays); }));
  EXPECT_NE(std::find(holidays.begin(), holidays.end(), 20240101ul), holidays.end());
  EXPECT_NE(std::find(holidays.begin(), holidays.end(), 20241007ul), holidays.end());
}

TEST_F(StockCommonTest, SecondInitWhileLoadingHearsTheSameResultAndOneRefreshThreadRuns) {
  // The first load is held at one of its lists until the second call was
  // made, so the two overlap however slow the machine; it is let go at once
  // after, well within Init's limit (4 s at this test's time scale).
  ASSERT_TRUE(service_.SetFault("/pc/rt/get_bk_list", R"("hold":true,"count":1)"));
  CStockCommon common;
  std::atomic<int> answers{0}, successes{0};
  auto done = [&](bool ok) {
    // The success is counted before the answer. Once `answers` reads 2, both results are in
    // `successes`, and neither callback will touch these locals by counting again.
    successes += ok ? 1 : 0;
    ++answers;
  };
  common.Init(done);
  ASSERT_TRUE(service_.WaitForRequests("/pc/rt/get_bk_list", 1));
  common.Init(done);
  ASSERT_TRUE(service_.Release());
  ASSERT_TRUE(testsupport::WaitFor([&] { return answers == 2; }));
  EXPECT_EQ(successes, 2);
  // A second load would ask for every list again (a loaded machine may make
  // the transport resend one request on a fresh connection).
  int asked_twice = 0;
  // Counts the paths asked more than once, not the requests. A second load would raise this to 5,
  // while one resent request raises it to 1 at most, which the check below allows.
  for (const char* path : {"/pc/rt/get_basic_info", "/pc/rt/get_bk_list", "/pc/rt/stock_index_list",
                           "/pc/rt/stock_in_bk", "/pc/rt/stock_version"})
    asked_twice += service_.RequestCount(path) > 1 ? 1 : 0;
  EXPECT_LE(asked_twice, 1) << "the second call started no load";
  // A later successful Init keeps the one refresh thread (a second would end the process).
  EXPECT_TRUE(InitAndWait(common));
  EXPECT_TRUE(common.IsRefreshing());
}

TEST_F(StockCommonTest, FailingLoaderEndsInitAtTheNextCheck) {
  // The fault lasts for one request. Init uses it up, so the getter at the end meets a normal
  // reply.
  service_.SetFault("/pc/rt/get_bk_list", R"("errno":5,"count":1)");
  CStockCommon common;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(InitAndWait(common));
  // Init's limit is 4 s at this test's time scale; a failure is heard long before.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  // The refresh thread starts only after a successful load, so a failed Init must leave it off.
  EXPECT_FALSE(common.IsRefreshing());
  EXPECT_FALSE(common.GetPlates(stock::kIndustryPlate).empty()) << "a getter loads the plates itself";
}

TEST_F(StockCommonTest, HangingLoaderFailsInitAfterTheTimeLimit) {
  // Init gives up at its limit (4 s at this test's time scale), before the
  // request's own 8 s timeout and long before the reply.
  service_.SetFault("/pc/rt/stock_index_list", R"("delay_ms":30000,"count":1)");
  CStockCommon common;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(InitAndWait(common));
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 200 ms of slack under the 4 s limit. The upper bound stays below the
  // request's 8 s timeout, so passing both shows that Init's own limit ended the wait.
  EXPECT_GE(took, std::chrono::milliseconds(3800));
  EXPECT_LT(took, std::chrono::milliseconds(7500));
  EXPECT_FALSE(common.IsRefreshing());
}

TEST_F(StockCommonTest, ReplyWithoutItsListsIsAFailedLoadAndKeepsTheLists) {
  CStockCommon common;
  // Fills all lists with good replies first; the sizes taken below are what the failed loads must
  // leave untouched.
  ASSERT_TRUE(common.InitBaseInfo());
  ASSERT_TRUE(common.InitPlateItemList());
  ASSERT_TRUE(common.InitIndexItemList());
  ASSERT_TRUE(common.InitStockInPlates());
  const size_t stocks = common.GetStocks(stock::kAllAShares).size();
  const size_t plates = common.GetPlates(stock::kIndustryPlate).size();
  // The body sent is {"errno":0,"data":{}}: the server reports success but brings no lists. A
  // loader that looked at errno alone would accept it and empty what it holds.
  const std::string empty_success = R"("raw":"{\"errno\":0,\"data\":{}}","count":1)";
  for (const char* path : {"/pc/rt/get_basic_info", "/pc/rt/get_bk_list", "/pc/rt/stock_index_list"})
    service_.SetFault(path, empty_success);
  // Here even the data member is absent, not just the lists in it.
  service_.SetFault("/pc/rt/stock_in_bk", R"("raw":"{\"errno\":0}","count":1)");
  EXPECT_FALSE(common.InitBaseInfo());
  EXPECT_FALSE(common.InitPlateItemList());
  EXPECT_FALSE(common.InitIndexItemList());
  EXPECT_FALSE(common.InitStockInPlates());
  EXPECT_EQ(common.GetStocks(stock::kAllAShares).size(), stocks);
  EXPECT_EQ(common.GetPlates(stock::kIndustryPlate).size(), plates);
  EXPECT_FALSE(common.GetIndexes(stock::kShanghaiIndex).empty());
}

TEST_F(StockCommonTest, RenamedStocksReplaceTheListsAndBoardsMakeKinds) {
  CStockCommon common;
  // Builds a reply with one Shanghai and three Shenzhen stocks, one for each board text. Only the
  // Shanghai stock's name varies, so two replies differ in nothing but that.
  auto reply = [](const char* name) {
    return std::string(R"("raw":"{\"errno\":0,\"sh\":[{\"c\":\"sh600000\",\"n\":\")") + name +
           R"(\",\"py\":\"PF\",\"b\":\"MB\"}],\"sz\":[{\"c\":\"sz300001\",\"n\":\"T\",\"py\":\"T\",\"b\":\"gem\"},{\"c\":\"sz002001\",\"n\":\"X\",\"py\":\"X\",\"b\":\"Sme\"},{\"c\":\"sz000001\",\"n\":\"Y\",\"py\":\"Y\",\"b\":\"ST\"}]}","count":1)";
  };
  service_.SetFault("/pc/rt/get_basic_info", reply("Old"));
  ASSERT_TRUE(common.InitBaseInfo());
  service_.SetFault("/pc/rt/get_basic_info", reply("New"));
  ASSERT_TRUE(common.InitBaseInfo());
  const std::vector<BaseInfoItem> all = common.GetStocks(stock::kAllAShares);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, L"New") << "same counts, new name: replaced";
  // In list order, Shanghai first: "MB" gives 6, "gem" 4, "Sme" 5 and "ST" 1. The lower and mixed
  // case spellings are there because the board text must be recognised in them too.
  const int kinds[] = {6, 4, 5, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i].kind, kinds[i]) << i;
  // Each board getter picks by kind, so one of the four stocks is left in each.
  EXPECT_EQ(common.GetStocks(stock::kGrowthBoard).size(), 1u);
  EXPECT_EQ(common.GetStocks(stock::kSmeBoard).size(), 1u);
}

TEST_F(StockCommonTest, StockListsReloadOnceAfterNineFourteen) {
  const int64_t thursday_10 = kFriday10 - 86400;
  // 50 minutes before 10:00 is 09:10, just short of the 09:14 mark; 45 minutes before is 09:15,
  // just past it.
  const int64_t friday_0910 = kFriday10 - 50 * 60;
  const int64_t friday_0915 = kFriday10 - 45 * 60;
  CStockCommon common;
  common::SyncServerTime(thursday_10);
  ASSERT_TRUE(common.InitBaseInfo());
  // Later counts are compared with this one, so only the loads started by the getters matter.
  const int base = service_.RequestCount("/pc/rt/get_basic_info");
  common::SyncServerTime(friday_0910);
  common.GetStocks(stock::kShenzhenAShares);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_basic_info"), base) << "09:10: yesterday's lists stand";
  common::SyncServerTime(friday_0915);
  // The last load dates from Thursday and Friday's mark has passed, so the getter itself loads the
  // list before it returns.
  common.GetStocks(stock::kShenzhenAShares);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_basic_info"), base + 1) << "09:15: one reload";
  common.GetStocks(stock::kShenzhenAShares);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_basic_info"), base + 1) << "loaded after 09:14 today";
}

TEST_F(StockCommonTest, MetaVersionsCompareAsNumbers) {
  CStockCommon common;
  ASSERT_TRUE(Post("/__control/kline", R"({"version":"10"})"));
  ASSERT_TRUE(common.CheckKLineMeta());
  EXPECT_EQ(common.GetKLinePackageInfo(L"sh600000", 1, 1).version, L"10");
  EXPECT_EQ(service_.RequestCount("/kline.meta.gzip"), 1);
  // As text "9" would sort after "10" and cause a download. As numbers it is older, and the check
  // still returns true, because having nothing to fetch is not a failure.
  ASSERT_TRUE(Post("/__control/kline", R"({"version":"9"})"));
  ASSERT_TRUE(common.CheckKLineMeta());
  EXPECT_EQ(service_.RequestCount("/kline.meta.gzip"), 1) << "9 is older than 10";
  // The part after the point counts: 10.1 is newer than 10 and brings the second download.
  ASSERT_TRUE(Post("/__control/kline", R"({"version":"10.1"})"));
  ASSERT_TRUE(common.CheckKLineMeta());
  EXPECT_EQ(service_.RequestCount("/kline.meta.gzip"), 2);
  EXPECT_EQ(common.GetKLinePackageInfo(L"sh600000", 1, 1).version, L"10.1");

  // A fresh object reads the file on disk when the server has nothing newer.
  CStockCommon restarted;
  // The count stays at 2, so the new object took version 10.1 from the file the first one saved.
  ASSERT_TRUE(restarted.CheckKLineMeta());
  EXPECT_EQ(service_.RequestCount("/kline.meta.gzip"), 2);
  EXPECT_EQ(restarted.GetKLinePackageInfo(L"sh600000", 1, 1).version, L"10.1");
  EXPECT_EQ(CStockCommon::ReadKLineMetaVersion(CStockCommon::KLineMetaPath()), L"10.1");

  // An empty server version is no change; a failed download keeps the record.
  ASSERT_TRUE(Post("/__control/kline", R"({"version":""})"));
  // Returns false, unlike an older version, which returns true: without a version there is nothing
  // to compare.
  EXPECT_FALSE(restarted.CheckKLineMeta());
  ASSERT_TRUE(Post("/__control/kline", R"({"version":"11"})"));
  // This fault has no count, so it is not limited to one request.
  service_.SetFault("/kline.meta.gzip", R"("status":404)");
  EXPECT_FALSE(restarted.CheckKLineMeta());
  EXPECT_EQ(restarted.GetKLinePackageInfo(L"sh600000", 1, 1).version, L"10.1");
}

// Needs no service, since the wait is worked out from the given time alone. The cases pin three
// marks, 09:14, 12:45 and 18:30, and a cap of 7200 seconds. At 08:00 the wait is 74 minutes, which
// ends at 09:14; at 11:00 it is 105 minutes, to 12:45. Exactly on a mark the next one counts, so
// at 09:14 the 211 minutes to 12:45 are cut to 7200 seconds and the wait is never 0 there.
TEST(StockCommonRefresh, WakesAtTheMarksOfTheServerDay) {
  const int64_t midnight = common::DateToTime(20240105, 0, 0, 0);
  struct Case {
    int hour, minute;
    int64_t wait;
  } cases[] = {
      {23, 0, 7200}, {1, 0, 7200}, {8, 0, 74 * 60}, {9, 14, 7200}, {11, 0, 105 * 60},
      {12, 44, 60},  {17, 0, 90 * 60}, {18, 30, 7200}, {20, 0, 7200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CStockCommon::RefreshWaitSeconds(midnight + c.hour * 3600 + c.minute * 60), c.wait)
        << c.hour << ":" << c.minute;
}

}  // namespace
