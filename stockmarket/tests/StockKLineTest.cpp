/*
 * Runs the daily, weekly and monthly bar loader against a local HTTP service whose clock is pinned
 * to one Friday morning, and judges it by three traces: the records observers receive, the
 * requests the service counted, and the package files and index rows left on disk. A load takes
 * bars from memory, then from package files, then by download, and joins the current day's bar at
 * the end. Tests change the service's metadata or inject faults between loads, and metadata
 * changes take effect after CheckKLineMeta. The later fixture works through the global factories
 * to check how a market teardown meets loads still under way.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KLinePackageIndex.h"
#include "Services.h"
#include "StockCommonImpl.h"
#include "StockKLineImpl.h"
#include "base/TestHooks.h"
#include "common/CppSQLite3.h"
#include "base/ProgramLog.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "stockmarket/StockMarket.h"
#include "common/MarketStatus.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "testsupport/HoldPoint.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"
#include "MarketTestSupport.h"

namespace {

// Friday 2024-01-05, 10:00 China time: half an hour into the session.  The
// local market's packages end on the trading day before, Thursday
using markettest::kFriday10;
constexpr uint32_t kToday = 20240105;

typedef testsupport::Recorder<StockKLineData> Observer;

using markettest::Exists;

// Builds the path of one package on disk, where code is period * 256 + rights and n counts from 0
// at the oldest. Daily unadjusted bars are 1 * 256 + 1 = 257, so their package 4 is the file
// "257.4.dat" in the symbol's folder.
std::wstring PackageFile(const wchar_t* symbol, int code, int n) {
  return stock::GetKLineFilePath(symbol) + L"/" + std::to_wstring(code) + L"." + std::to_wstring(n) + L".dat";
}

class StockKLineTest : public ::testing::Test {
 protected:
  // Service and client get the same fixed time, so "today" agrees on both sides. The metadata is
  // read last because it needs the service's address from the environment, and package counts and
  // versions come from it. The check is an EXPECT because gtest's ASSERT macros cannot be used in
  // a constructor.
  StockKLineTest() : service_({"--now=" + std::to_string(kFriday10)}) {
    service_.ApplyToEnvironment();
    common::SyncServerTime(kFriday10);
    EXPECT_TRUE(common_.CheckKLineMeta());
  }

  // A subject with an empty bar cache, as after a restart.
  std::unique_ptr<CStockKLine, void (*)(CStockKLine*)> NewSubject() {
    // The subject borrows the fixture's common_, so it has to be destroyed before the fixture.
    // Holding it in a local of the test body ensures that.
    return {stock::StartPolling<CStockKLine>(&common_), [](CStockKLine* s) { delete s; }};
  }

  // The bars that FetchKLine delivers after its empty record.
  StockKLineData Load(CStockKLine& subject, const wchar_t* symbol, int period, int rights, int count) {
    // FetchKLine delivers twice: an empty record first, then the loaded bars, hence the wait for
    // two. The observer lives on this stack frame, so it must be detached before the function
    // returns.
    Observer observer;
    subject.Attach(&observer);
    subject.FetchKLine(symbol, period, rights, count);
    EXPECT_TRUE(observer.WaitForCount(2));
    subject.Detach(&observer);
    EXPECT_TRUE(observer.At(0).bars.empty());
    return observer.At(1);
  }

  // Counts the downloads of one package since the service started; nothing resets the figure
  // between loads. A test therefore proves "no new request" by seeing the same number again, and
  // "fetched again" by seeing it one higher.
  int Packages(const std::string& symbol, const std::string& words, int n) {
    return service_.RequestCount("/kline." + symbol + "." + words + "." + std::to_string(n) + ".gzip");
  }

  // Changes what the service will answer from now on. The client keeps the metadata it already
  // holds until the test calls CheckKLineMeta, so the two calls go in pairs.
  bool Control(const std::string& body) {
    std::string reply;
    return service_.Http("POST", "/__control/kline", body, &reply) == 200;
  }

  // Packages are numbered 0 to count - 1 with the newest last, so count - 1 names the newest one
  // and count - 2 the one before it.
  int PackageCount(const wchar_t* symbol, int period, int rights) {
    return common_.GetKLinePackageInfo(symbol, period, rights).count;
  }

  // Declared before common_ and so destroyed after it: the service is still up while the reference
  // data is taken down.
  testsupport::LocalService service_;
  CStockCommon common_;
};

TEST_F(StockKLineTest, FirstLoadDownloadsNewestFirstAndTheNextIsServedFromDisk) {
  const int count = PackageCount(L"sh600000", kPeriodDay, kRightsNone);
  // Package number count - 3 is named below, so fewer than three packages would give a negative
  // number.
  ASSERT_GE(count, 3);
  auto subject = NewSubject();
  const StockKLineData data = Load(*subject, L"sh600000", kPeriodDay, kRightsNone, 251);
  EXPECT_EQ(data.symbol, L"sh600000");
  EXPECT_EQ(data.period, kPeriodDay);
  EXPECT_EQ(data.rights, kRightsNone);
  ASSERT_EQ(data.bars.size(), 251u);
  for (size_t i = 1; i < data.bars.size(); ++i) ASSERT_LT(data.bars[i - 1].date, data.bars[i].date);
  EXPECT_EQ(data.bars.back().date, kToday) << "today's bar appended";
  EXPECT_GT(data.bars.back().vol, 0u);
  EXPECT_EQ(data.bars[data.bars.size() - 2].date, 20240104u);

  // 251 bars take the newest package (at most 250 bars) and the one before it,
  // newest first; the older ones are left for later requests.
  const std::string requests = service_.Requests("");
  // The request log is one string in order of arrival, so a smaller offset means an earlier
  // request.
  const size_t newest = requests.find("/kline.sh600000.day.bfq." + std::to_string(count - 1) + ".gzip");
  const size_t older = requests.find("/kline.sh600000.day.bfq." + std::to_string(count - 2) + ".gzip");
  ASSERT_NE(newest, std::string::npos);
  ASSERT_NE(older, std::string::npos);
  EXPECT_LT(newest, older);
  EXPECT_EQ(Packages("sh600000", "day.bfq", count - 3), 0);
  EXPECT_TRUE(Exists(PackageFile(L"sh600000", 257, count - 1)));
  EXPECT_TRUE(Exists(PackageFile(L"sh600000", 257, count - 2)));
  // A second index object reads the row back from disk, which shows that the load stored the
  // version and count and did not just hold them in memory.
  KLinePackageIndex index(L"sh600000");
  EXPECT_EQ(index.GetPackageInfo(257).version, L"1.0");
  EXPECT_EQ(index.GetPackageInfo(257).count, count);

  // After a restart the same request reads the files on disk.
  auto restarted = NewSubject();
  const StockKLineData again = Load(*restarted, L"sh600000", kPeriodDay, kRightsNone, 251);
  EXPECT_EQ(again.bars.size(), 251u);
  // Still 1, the download of the first subject. The new subject had nothing in memory, so its bars
  // can only have come from the files.
  EXPECT_EQ(Packages("sh600000", "day.bfq", count - 1), 1);
  EXPECT_EQ(Packages("sh600000", "day.bfq", count - 2), 1);
  // A longer request goes on with older packages, at most ten a request.
  const StockKLineData longer = Load(*restarted, L"sh600000", kPeriodDay, kRightsNone, 600);
  EXPECT_EQ(longer.bars.size(), 600u);
  // Two packages hold at most 500 bars and today adds one, which is short of 600, so a third
  // package has to be fetched.
  EXPECT_EQ(Packages("sh600000", "day.bfq", count - 3), 1);
}

TEST_F(StockKLineTest, VersionBumpRemovesStalePackagesAndRewritesTheIndexRow) {
  const int count = PackageCount(L"sz000001", kPeriodDay, kRightsNone);
  auto subject = NewSubject();
  // Both adjustments are loaded at the first version, so that files and index rows for 257 and 258
  // exist before the version changes. With 300 bars wanted, the newest package (at most 250) and
  // today's bar are not enough, so two packages of each are on disk.
  Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 300);
  Load(*subject, L"sz000001", kPeriodDay, kRightsForward, 300);
  ASSERT_EQ(Packages("sz000001", "day.bfq", count - 1), 1);

  ASSERT_TRUE(Control(R"({"bump":true})"));
  ASSERT_TRUE(common_.CheckKLineMeta());
  // Confirms that the new version has reached the client. Without this check, a bump that got lost
  // would show up below as a misleading request count.
  ASSERT_EQ(common_.GetKLinePackageInfo(L"sz000001", 1, 1).version, L"1.1");
  Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 300);
  EXPECT_EQ(Packages("sz000001", "day.bfq", count - 1), 2) << "the newest package grows: fetched again";
  EXPECT_EQ(Packages("sz000001", "day.bfq", count - 2), 1) << "older packages stay";
  // The same bump treats the adjustments differently. Unadjusted history is only added to, so its
  // older files stay valid, while a forward adjustment recalculates past prices and makes the
  // older files stale too.
  Load(*subject, L"sz000001", kPeriodDay, kRightsForward, 300);
  EXPECT_EQ(Packages("sz000001", "day.qfq", count - 1), 2);
  EXPECT_EQ(Packages("sz000001", "day.qfq", count - 2), 2) << "forward adjustment rewrites every package";
  KLinePackageIndex index(L"sz000001");
  EXPECT_EQ(index.GetPackageInfo(257).version, L"1.1");
  EXPECT_EQ(index.GetPackageInfo(258).version, L"1.1");

  // "1.10" is newer than "1.9".
  ASSERT_TRUE(Control(R"({"version":"1.9"})"));
  ASSERT_TRUE(common_.CheckKLineMeta());
  // This load writes "1.9" into the index row, which is the version the next comparison starts
  // from. As plain text "1.10" would sort before "1.9", because '1' is less than '9', so the parts
  // must be compared as numbers.
  Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 300);
  ASSERT_TRUE(Control(R"({"version":"1.10"})"));
  ASSERT_TRUE(common_.CheckKLineMeta());
  // Taken after the load for "1.9" and before the one for "1.10", so the difference of one belongs
  // to the second version change alone.
  const int before = Packages("sz000001", "day.bfq", count - 1);
  Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 300);
  EXPECT_EQ(Packages("sz000001", "day.bfq", count - 1), before + 1);
  EXPECT_EQ(KLinePackageIndex(L"sz000001").GetPackageInfo(257).version, L"1.10");
}

// A count in the index far beyond any history (written by a bad meta file or
// by hand) costs no more than the package files that are there.
TEST_F(StockKLineTest, VersionChangeWithAHugeStoredCountWalksOnlyThePackagesOnDisk) {
  const int count = PackageCount(L"sz000001", kPeriodDay, kRightsForward);
  ASSERT_GE(count, 2);
  auto subject = NewSubject();
  Load(*subject, L"sz000001", kPeriodDay, kRightsForward, 300);
  ASSERT_TRUE(Exists(PackageFile(L"sz000001", 258, count - 1)));
  {
    // The inner block closes this connection before the subject opens the same index again. The
    // stored count becomes the largest 32-bit int, so a clean-up that stepped through every number
    // up to it would take over two billion steps.
    CppSQLite3DB db;
    db.open(common::ws2s(KLinePackageIndex::IndexPath(L"sz000001")).c_str());
    db.execDML("UPDATE kline_pkg_info SET count = 2147483647 WHERE id = 258");
  }
  ASSERT_TRUE(Control(R"({"bump":true})"));
  ASSERT_TRUE(common_.CheckKLineMeta());
  const StockKLineData data = Load(*subject, L"sz000001", kPeriodDay, kRightsForward, 300);
  EXPECT_EQ(data.bars.size(), 300u);
  EXPECT_EQ(Packages("sz000001", "day.qfq", count - 1), 2) << "forward adjustment: every package again";
  EXPECT_EQ(Packages("sz000001", "day.qfq", count - 2), 2);
  // The load replaces the absurd count with the one from the metadata, so the row is right again
  // for the next version change.
  EXPECT_EQ(KLinePackageIndex(L"sz000001").GetPackageInfo(258).count, count);
}

TEST_F(StockKLineTest, DamagedOrMissingPackageIsFetchedAgainNextTime) {
  const int count = PackageCount(L"sh600000", kPeriodDay, kRightsNone);
  const std::string newest = "/kline.sh600000.day.bfq." + std::to_string(count - 1) + ".gzip";
  // Each fault breaks the newest package in another way: a complete reply that is no gzip stream,
  // a body cut short, and an error status. The JSON "count" says how many requests the fault
  // applies to, after which the service answers normally.
  struct Case {
    const char* what;
    const char* fault;
  } cases[] = {
      {"damaged gzip", R"("raw":"not a gzip stream","count":1)"},
      {"truncated download", R"("body":"truncated","count":1)"},
      {"missing package", R"("status":404,"count":3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto subject = NewSubject();
    const int before = service_.RequestCount(newest);
    ASSERT_TRUE(service_.SetFault(newest, c.fault));
    const StockKLineData broken = Load(*subject, L"sh600000", kPeriodDay, kRightsNone, 100);
    // The history is lost, but today's bar does not come from a package, so it still arrives. This
    // is an ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(broken.bars.size(), 1u) << "today's bar alone";
    EXPECT_EQ(broken.bars.front().date, kToday);
    // No file may stay behind after a bad download. If one did, the next load would take it from
    // disk and never ask for the package again.
    EXPECT_FALSE(Exists(PackageFile(L"sh600000", 257, count - 1)));
    const StockKLineData mended = Load(*subject, L"sh600000", kPeriodDay, kRightsNone, 100);
    EXPECT_EQ(mended.bars.size(), 100u);
    // Compares with "greater than" and not an exact number, since the 404 case uses up three
    // faulty replies before a good one can come.
    EXPECT_GT(service_.RequestCount(newest), before + 1);
    // Removes the mended file so that the next case has to download the package again; its new
    // subject starts with nothing in memory either.
    ASSERT_TRUE(common::ForceRemoveFile(PackageFile(L"sh600000", 257, count - 1).c_str()));
  }
}

TEST_F(StockKLineTest, TodaysBarJoinsTheWeekAndMonthBars) {
  auto subject = NewSubject();
  // The daily bars serve as the expected values: with five of them, index 3 is Thursday and index
  // 4 is today.
  const StockKLineData days = Load(*subject, L"sh600000", kPeriodDay, kRightsNone, 5);
  ASSERT_EQ(days.bars.size(), 5u);
  const KLineItem& thursday = days.bars[3];
  const KLineItem& today = days.bars[4];
  ASSERT_EQ(thursday.date, 20240104u);
  for (int period : {kPeriodWeek, kPeriodMonth}) {
    SCOPED_TRACE(period);
    const StockKLineData data = Load(*subject, L"sh600000", period, kRightsNone, 10);
    ASSERT_EQ(data.bars.size(), 10u);
    const KLineItem& bar = data.bars.back();
    // The week (and month) holds Thursday and today only.
    EXPECT_EQ(bar.date, 20240104u);
    // Joining today to a longer bar keeps Thursday's date and open, takes today's last price, adds
    // the volumes and widens high and low. If Thursday ranged from 9.8 to 10.2 and today from 10.0
    // to 10.5, the joined bar would range from 9.8 to 10.5.
    EXPECT_EQ(bar.vol, thursday.vol + today.vol);
    EXPECT_DOUBLE_EQ(bar.last, today.last);
    EXPECT_DOUBLE_EQ(bar.high, std::max(thursday.high, today.high));
    EXPECT_DOUBLE_EQ(bar.low, std::min(thursday.low, today.low));
    EXPECT_DOUBLE_EQ(bar.open, thursday.open);
  }
}

TEST_F(StockKLineTest, QueryServiceDayIsAppendedWhenThePackagesEndEarly) {
  // With a lag of one, the packages stop a trading day earlier, at 29 December, which leaves a gap
  // of one day (4 January) before today. The bump makes the client see new metadata.
  ASSERT_TRUE(Control(R"({"lag":1,"bump":true})"));
  ASSERT_TRUE(common_.CheckKLineMeta());
  auto subject = NewSubject();
  const StockKLineData data = Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 20);
  // The twenty bars come from three sources: indexes 0 to 17 from the packages, 18 from the query
  // service and 19 from today's data. The exact dates prove that no day is missing or doubled
  // where they meet.
  ASSERT_EQ(data.bars.size(), 20u);
  EXPECT_EQ(data.bars[17].date, 20231229u) << "the packages' last day";
  EXPECT_EQ(data.bars[18].date, 20240104u) << "from the query service";
  EXPECT_EQ(data.bars[19].date, kToday);
  EXPECT_EQ(service_.RequestCount("/kql"), 1);
  Load(*subject, L"sz000001", kPeriodDay, kRightsNone, 20);
  EXPECT_EQ(service_.RequestCount("/kql"), 1) << "the cache answers";
}

TEST_F(StockKLineTest, RequestCodesNamePackagesAndFiles) {
  auto subject = NewSubject();
  // Index 0 is a filler, because period and rights codes start at 1.
  const char* periods[] = {"", "day", "week", "month"};
  const char* rights[] = {"", "bfq", "qfq", "hfq"};
  for (int p = 1; p <= 3; ++p) {
    for (int r = 1; r <= 3; ++r) {
      const int code = p * 256 + r;
      const int n = PackageCount(L"sz300001", p, r) - 1;
      // One bar is asked for, and today's alone would fill that, yet the newest package is still
      // fetched and stored, as the checks below show.
      const StockKLineData data = Load(*subject, L"sz300001", p, r, 1);
      EXPECT_EQ(data.period, p);
      EXPECT_EQ(data.rights, r);
      EXPECT_EQ(data.bars.size(), 1u);
      EXPECT_EQ(Packages("sz300001", std::string(periods[p]) + "." + rights[r], n), 1) << code;
      EXPECT_TRUE(Exists(PackageFile(L"sz300001", code, n))) << code;
    }
  }
  // Writes the code out as 771 (3 * 256 + 3) where the loop computes it, so a change to the
  // formula in both places would still be noticed.
  EXPECT_TRUE(Exists(stock::GetKLineFilePath(L"sz300001") + L"/771." + std::to_wstring(PackageCount(L"sz300001", 3, 3) - 1) + L".dat"));
}

TEST_F(StockKLineTest, UncheckedSymbolsReachNoPathOrRequest) {
  auto subject = NewSubject();
  Observer observer;
  subject->Attach(&observer);
  for (const wchar_t* symbol : {L"../../x1", L"sh60000/", L"sh600000/..", L"xx123456", L""}) {
    // A refused symbol still gets its empty record, and gets it before the call returns, which is
    // why the count below needs no wait.
    subject->FetchKLine(symbol, kPeriodDay, kRightsNone, 10);
    std::vector<KLineItem> bars;
    // LoadHistory is also called directly, because it can be reached without FetchKLine and must
    // refuse the symbol by itself.
    subject->LoadHistory(&bars, symbol, 257, 10);
    EXPECT_TRUE(bars.empty());
  }
  EXPECT_EQ(observer.Count(), 5u) << "only the empty records";
  subject->Detach(&observer);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_day_kline"), 0);
  EXPECT_FALSE(Exists(stock::GetKLineMetaFilePath() + L"/trace.db"));
}

// The meta count is outside input: one below 1 names no package, so the
// load reads and asks for nothing, and the index keeps no packages.
TEST_F(StockKLineTest, AMetaCountBelowOneMeansNoPackages) {
  const int code = kPeriodWeek * 256 + kRightsNone;
  const struct {
    int meta_count;
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    // For that value even the step from count to the newest number, count - 1, would overflow. The
    // pairs include a stored count of 3, so old packages are also on record while the new count is
    // unusable.
    int stored_count;
  } cases[] = {{-2147483647 - 1, 0}, {-2147483647 - 1, 3}, {-1, 3}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.meta_count) + " over " + std::to_string(c.stored_count));
    // The row is stored under version "1" and the load below passes "2", so the path for a changed
    // version runs and has to write the row again with a count of 0.
    KLinePackageIndex(L"sh600000").SetPackageInfo(code, KLinePackageInfo{L"1", c.stored_count});
    stock::KLineStore store;
    std::vector<KLineItem> bars;
    store.LoadHistory(&bars, L"sh600000", code, 100, KLinePackageInfo{L"2", c.meta_count});
    EXPECT_TRUE(bars.empty());
    EXPECT_EQ(KLinePackageIndex(L"sh600000").GetPackageInfo(code).count, 0);
  }
  EXPECT_EQ(service_.RequestCount("/kline.sh600000.week.bfq.0.gzip"), 0);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_day_kline"), 0);
}

TEST_F(StockKLineTest, ConcurrentLoadsOfOneSymbolShareTheFiles) {
  const int count = PackageCount(L"sh600000", kPeriodDay, kRightsNone);
  auto subject = NewSubject();
  Observer observer;
  subject->Attach(&observer);
  // Six replies load the same symbol at once; the files are fetched once each.
  for (int i = 0; i < 6; ++i) subject->FetchKLine(L"sh600000", kPeriodDay, kRightsNone, 500);
  // Six calls with two records each, one empty and one with bars, make twelve.
  ASSERT_TRUE(observer.WaitForCount(12));
  ASSERT_TRUE(testsupport::WaitFor([&] { return observer.Last().bars.size() == 500u; }));
  subject->Detach(&observer);
  // The newest package may be only part full, so 500 bars reach into a third one. One request for
  // each of the three shows that the later loads used what the first had fetched.
  for (int n = count - 3; n < count; ++n) EXPECT_EQ(Packages("sh600000", "day.bfq", n), 1) << n;
  EXPECT_EQ(KLinePackageIndex(L"sh600000").GetPackageInfo(257).count, count);
}

// Through the factories, as the client uses them: the subject reads the
// registry's reference data, and the market teardown ends it.
TEST_F(StockKLineTest, BarsAreHeldForTheSymbolsLoadedLastOnly) {
  auto subject = NewSubject();
  const size_t bound = stock::KLineStore::kCachedSymbols;
  // Pads the number to two digits so that the symbol keeps its length: 7 gives sh600007 and 12
  // gives sh600012. This holds for indexes below 100.
  auto symbol = [](size_t i) { return L"sh6000" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i); };
  std::vector<KLineItem> bars;
  // Loading two symbols more than the cache holds pushes out the first two, so symbol(0) is surely
  // gone and the last one surely present.
  for (size_t i = 0; i < bound + 2; ++i) {
    subject->LoadHistory(&bars, symbol(i).c_str(), 257, 10);
    ASSERT_EQ(bars.size(), 10u) << common::ws2s(symbol(i));
  }
  EXPECT_EQ(subject->Store().CachedSymbols(), bound);

  // Without their files, the last symbol is still served from memory and
  // the first, let go, is downloaded again.
  const std::wstring first = symbol(0), last = symbol(bound + 1);
  const int newest = PackageCount(first.c_str(), kPeriodDay, kRightsNone) - 1;
  // One package number is used for both symbols below, so they must have equally many packages.
  ASSERT_EQ(newest, PackageCount(last.c_str(), kPeriodDay, kRightsNone) - 1);
  for (const std::wstring& s : {first, last}) common::ForceRemoveFile(PackageFile(s.c_str(), 257, newest).c_str());
  subject->LoadHistory(&bars, last.c_str(), 257, 10);
  EXPECT_EQ(bars.size(), 10u);
  // Its file is deleted, so an unchanged count of 1 means the bars came from memory. For the first
  // symbol the count of 2 shows that neither memory nor disk could answer.
  EXPECT_EQ(Packages(common::ws2s(last), "day.bfq", newest), 1);
  subject->LoadHistory(&bars, first.c_str(), 257, 10);
  EXPECT_EQ(bars.size(), 10u);
  EXPECT_EQ(Packages(common::ws2s(first), "day.bfq", newest), 2);
  EXPECT_EQ(subject->Store().CachedSymbols(), bound);
}

class KLineTeardownTest : public StockKLineTest {
 protected:
  // The log is opened because a test below finds out from a log line that the teardown has begun
  // to wait.
  void SetUp() override { InitLog(L"Hollorin", L"Quorvane", L"klinetest"); }
  void TearDown() override {
    // Some tests have already destroyed the market; repeating it here covers those that stopped
    // early. The registries are opened again after the tasks have ended, so that a late reply
    // cannot create a service in them and the next test can use the factories.
    DestroyStockMarket();
    base::TaskManagerInstance().RevokeAllTasks(false);  // every late reply has called back
    base::testing::ReopenServiceRegistries();
    CloseProgramLog();
  }
  // A member and not a local, because the registry may delete the HeldReference, whose destructor
  // reports to this point, as late as TearDown.
  testsupport::HoldPoint point_;
};

// The reference data with a hold point in its package counts.
class HeldReference : public CStockCommon {
 public:
  explicit HeldReference(testsupport::HoldPoint* point) : point_(point) { point_->Made(); }
  ~HeldReference() override { point_->Gone(); }
  // Blocks in Reach while the point holds it. If Reach returns false, the base class is left alone
  // and an empty package info goes back.
  KLinePackageInfo GetKLinePackageInfo(const wchar_t* symbol, int period, int rights) override {
    return point_->Reach() ? CStockCommon::GetKLinePackageInfo(symbol, period, rights) : KLinePackageInfo();
  }

 private:
  testsupport::HoldPoint* const point_;
};

// A history load asks the registry's reference data outside the lifeline
// the teardown waits out: the teardown waits for that call before it
// deletes the reference data.
TEST_F(KLineTeardownTest, TheTeardownWaitsForACallIntoTheReferenceData) {
  // Puts the held version into the registry slot first. The subject started next without an
  // argument takes its reference data from the registry and so meets this one.
  stock::Services().Acquire<CStockCommon>(stock::ServiceSlot::StockCommon, 0,
                                          [this] { return new HeldReference(&point_); });
  std::unique_ptr<CStockKLine, void (*)(CStockKLine*)> subject(stock::StartPolling<CStockKLine>(),
                                                               [](CStockKLine* s) { delete s; });
  point_.Arm();
  std::vector<KLineItem> bars;
  // The load runs on its own thread because it will stop at the hold point until the test releases
  // it.
  std::thread load([&] { subject->LoadHistory(&bars, L"sh600000", 257, 10); });
  EXPECT_TRUE(point_.WaitReached());  // not ASSERT: the thread is joined below
  std::thread teardown([] { DestroyStockMarket(); });
  // Either outcome ends the wait: the teardown reports that it is waiting, or the reference data
  // is already gone. In the second case the last check of the test names the fault instead of a
  // timeout.
  EXPECT_TRUE(testsupport::WaitFor([this] {
    return testsupport::CountInLog(L"StockMarket: teardown waits for a call under way.") == 1 || point_.IsGone();
  }));
  // The release has to come before both joins: the load is held at the point and the teardown
  // waits for the load, so joining first would hang.
  point_.Release();
  teardown.join();
  load.join();
  EXPECT_FALSE(point_.WentWhileHeld()) << "the reference data was deleted under the call";
}

TEST_F(KLineTeardownTest, ALateReplyAfterTheTeardownBringsNothingBack) {
  ASSERT_TRUE(service_.SetFault("/pc/rt/get_day_kline", R"("delay_ms":300,"count":1)"));
  GetStockKLine()->FetchKLine(L"sh600000", kPeriodDay, kRightsNone, 10);
  // Waits until the request has reached the service, so that the teardown falls between request
  // and reply.
  ASSERT_TRUE(testsupport::WaitFor([&] { return service_.RequestCount("/pc/rt/get_day_kline") == 1; }));
  DestroyStockMarket();
  base::TaskManagerInstance().RevokeAllTasks(false);  // the reply has come and gone
  EXPECT_FALSE(stock::Services().Exists(stock::ServiceSlot::StockCommon)) << "the reference data came back";
  EXPECT_EQ(nullptr, GetStockCommon());
  EXPECT_EQ(nullptr, GetStockKLine());
}

// The reply handler downloads packages outside the subject's lifeline: the
// teardown waits for no download, and the load gives up before the next one.
TEST_F(KLineTeardownTest, TheTeardownDoesNotWaitForPackageDownloads) {
  auto* reference = static_cast<CStockCommon*>(GetStockCommon());
  // The registry's reference data is a different object from the fixture's common_, so it has to
  // read the metadata for itself before counts are known.
  ASSERT_TRUE(reference->CheckKLineMeta());
  const int count = reference->GetKLinePackageInfo(L"sh600000", kPeriodDay, kRightsNone).count;
  ASSERT_GE(count, 2);
  const std::string newest = "/kline.sh600000.day.bfq." + std::to_string(count - 1) + ".gzip";
  ASSERT_TRUE(service_.SetFault(newest, R"("delay_ms":8000,"count":1)"));
  GetStockKLine()->FetchKLine(L"sh600000", kPeriodDay, kRightsNone, 300);  // two packages
  // The first download is now held by the service for eight seconds, and the second has not been
  // asked for. The teardown below has to cut in exactly here.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Packages("sh600000", "day.bfq", count - 1) == 1; }));

  const auto start = std::chrono::steady_clock::now();
  DestroyStockMarket();
  // Half the held reply's delay: room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000))
      << "the teardown waited for the download";
  // Lets the running load finish before counting. Checked any sooner, a zero for the second
  // package could just mean that the load had not come that far.
  base::TaskManagerInstance().RevokeAllTasks(false);
  EXPECT_EQ(0, Packages("sh600000", "day.bfq", count - 2)) << "a download after the teardown";
  EXPECT_FALSE(stock::Services().Exists(stock::ServiceSlot::StockCommon));
}

}  // namespace
