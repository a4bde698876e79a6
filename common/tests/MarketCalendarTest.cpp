// Runs under TZ=America/New_York and again under TZ=Asia/Shanghai.
#include <gtest/gtest.h>

#include <atomic>

#include "common/LegalHoliday.h"
#include "common/MarketStatus.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "testsupport/TestEnv.h"

namespace {

// Nothing here advances this tick, so the server time stands still at the last sync and results do
// not depend on how long a test runs.
std::atomic<std::uint64_t> g_calendarTick{0};
std::uint64_t CalendarTick() { return g_calendarTick.load(); }

// CheckMarketStatus takes its moments as unsigned long, and 0 there means "now".
unsigned long At(unsigned long date, int h, int m, int s) {
  return static_cast<unsigned long>(common::DateToTime(date, h, m, s));
}

// The calendar is one object per process, so holidays set in one test are still listed in later
// ones. Tests that rely on a year's list set it themselves.
common::LegalHoliday& Calendar() { return *pattern::CSingleton<common::LegalHoliday>::GetInstance(); }

class MarketTest : public ::testing::Test {
 protected:
  // Installing the tick also forgets the last sync, so each test has to call Today or
  // SyncServerTime before it relies on the date.
  void SetUp() override { common::testing::SetServerClockTickForTest(&CalendarTick); }
  void TearDown() override { common::testing::SetServerClockTickForTest(nullptr); }
  void Today(unsigned long date, int h = 12) { common::SyncServerTime(common::DateToTime(date, h, 0, 0)); }
};

}  // namespace

TEST_F(MarketTest, PhasesOfATradingDay) {
  // The phase depends on today as well as on the hour, so today must be the day under test.
  Today(20161230);  // a Friday, not listed
  struct Case {
    int h, m, s, phase;
  } cases[] = {{8, 59, 59, 1},  {9, 0, 0, 2},    {9, 14, 59, 2},  {9, 15, 0, 3},  {9, 29, 59, 3},
               {9, 30, 0, 4},   {11, 30, 59, 4}, {11, 31, 0, 5},  {12, 59, 59, 5}, {13, 0, 0, 6},
               {15, 0, 59, 6},  {15, 1, 0, 7},   {0, 0, 0, 1},    {23, 59, 59, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(stock::CheckMarketStatus(At(20161230, c.h, c.m, c.s)), c.phase) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(MarketTest, OtherDaysAndNow) {
  Today(20161230, 10);
  EXPECT_EQ(stock::CheckMarketStatus(0), stock::kMorningTrading);
  // A day after today counts as not yet open, and a day before today as closed, whatever the hour;
  // 3:00 on the 29th gives 7 as well.
  EXPECT_EQ(stock::CheckMarketStatus(At(20161231, 10, 0, 0)), 1);  // Saturday, and after today
  EXPECT_EQ(stock::CheckMarketStatus(At(20161229, 10, 0, 0)), 7);  // before today
  EXPECT_EQ(stock::CheckMarketStatus(At(20161229, 3, 0, 0)), 7);
  Today(20161231, 10);
  EXPECT_EQ(stock::CheckMarketStatus(0), stock::kNotOpen);  // weekend
}

TEST_F(MarketTest, ListedHolidayIsNotOpen) {
  // The dates are given out of order on purpose: GetHolidays must return them sorted, as checked
  // at the end.
  Calendar().SetHolidays(2017, {20170131, 20170102, 20170127});
  Today(20170102, 10);  // a Monday, listed
  EXPECT_EQ(stock::CheckMarketStatus(At(20170102, 9, 15, 0)), 1);
  EXPECT_EQ(stock::CheckMarketStatus(At(20170102, 10, 0, 0)), 1);
  EXPECT_EQ(stock::CheckMarketStatus(At(20170102, 15, 0, 59)), 1);
  // From 10:00:00 to 23:59:59 are 13 h 59 min 59 s, or 50399 seconds.
  EXPECT_EQ(stock::TimeSpanToNextMarketStatus(At(20170102, 10, 0, 0)), 50399);
  Today(20170103, 10);
  EXPECT_EQ(stock::CheckMarketStatus(At(20170103, 10, 0, 0)), 4);
  std::vector<unsigned long> list;
  ASSERT_TRUE(Calendar().GetHolidays(2017, list));
  EXPECT_EQ(list, (std::vector<unsigned long>{20170102, 20170127, 20170131}));
}

// The one reading of the sessions every chart's minute keys come from.
TEST(TradingSession, MinuteSlotsOfTheTwoSessions) {
  struct Case {
    // Slots count minutes from 9:30 and skip the lunch break: 11:30 is slot 120 and 13:00 follows
    // as 121, so 15:00 is 241. The minute part is not checked: 1060 reads as 10 h 60 min, 90
    // minutes after 9:30.
    int hhmm, slot;
  } cases[] = {{929, -1},  {930, 0},   {959, 29},   {1000, 30},  {1060, 90},  {1130, 120}, {1131, -1},
               {1259, -1}, {1300, 121}, {1400, 181}, {1459, 240}, {1500, 241}, {1501, -1},  {0, -1}, {-930, -1}};
  for (const Case& c : cases) EXPECT_EQ(stock::TradingMinuteSlot(c.hhmm), c.slot) << c.hhmm;
  // Checked at compile time, so TradingMinuteSlot must stay constexpr. It ties the last slot to
  // the number of slots in a day.
  static_assert(stock::TradingMinuteSlot(stock::kAfternoonCloseTime) == stock::kTradingMinutes - 1);
  EXPECT_EQ(stock::TradingDayMoment(20161230, stock::kMorningCloseTime), common::DateToTime(20161230, 11, 30, 0));
}

TEST_F(MarketTest, TimeSpanToNextMarketStatus) {
  Today(20161230);
  struct Case {
    int h, m, s;
    long span;
  } cases[] = {{8, 0, 0, 3600}, {9, 10, 0, 300}, {10, 0, 0, 3},      {12, 0, 0, 3600},
               {15, 30, 0, 30599}, {23, 59, 58, 3}, {9, 20, 0, 3},    {14, 0, 0, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(stock::TimeSpanToNextMarketStatus(At(20161230, c.h, c.m, c.s)), c.span) << c.h << ":" << c.m;
  }
  EXPECT_EQ(stock::TimeSpanToNextMarketStatus(At(20161231, 10, 0, 0)), 50399);  // Saturday: to 23:59:59
}

TEST_F(MarketTest, TradingDates) {
  Calendar().SetHolidays(2016, {20161007, 20161001, 20161002, 20161003, 20161004, 20161005, 20161006});
  // Going back from Monday the 10th skips the weekend of the 8th and 9th and the listed 1st to
  // 7th, which leaves Friday, 30 September.
  EXPECT_EQ(stock::GetLastTradingDate(20161010), 20160930ul);
  EXPECT_TRUE(Calendar().IsHoliday(20161008));   // Saturday
  EXPECT_TRUE(Calendar().IsHoliday(20161004));   // listed
  EXPECT_FALSE(Calendar().IsHoliday(20161010));  // Monday
  Today(20161008);
  EXPECT_EQ(stock::GetLatestTradingDate(), 20160930ul);
  EXPECT_EQ(stock::GetLastTradingDate(0), 20160930ul);
  Today(20161010);
  // The latest trading date may be today itself, while GetLastTradingDate looks strictly before
  // its date.
  EXPECT_EQ(stock::GetLatestTradingDate(), 20161010ul);
  // 14 holidays in a row before the date: the date itself.
  std::vector<unsigned long> february;
  for (unsigned long d = 20150215; d <= 20150228; ++d) february.push_back(d);
  Calendar().SetHolidays(2015, february);
  // The search gives up before it reaches Friday, 13 February, the nearest trading day.
  EXPECT_EQ(stock::GetLastTradingDate(20150301), 20150301ul);
}

TEST_F(MarketTest, LatestTradedDateWaitsForTheOpen) {
  Calendar().SetHolidays(2016, {20161007, 20161001, 20161002, 20161003, 20161004, 20161005, 20161006});
  struct Case {
    unsigned long today;
    int h, m;
    unsigned long traded;
  } cases[] = {
      {20161010, 0, 0, 20160930},   // Monday after the holidays, before the open
      {20161010, 9, 14, 20160930},  // preparation
      {20161010, 9, 29, 20160930},  // call auction: no minute yet
      {20161010, 9, 30, 20161010},  // the first minute
      {20161010, 12, 0, 20161010},  {20161010, 23, 59, 20161010},
      {20161008, 10, 0, 20160930},  // Saturday
      {20161011, 8, 0, 20161010},
  };
  for (const Case& c : cases) {
    // Set directly because Today takes whole hours, and the cases around 9:30 need the minute.
    common::SyncServerTime(common::DateToTime(c.today, c.h, c.m, 0));
    EXPECT_EQ(stock::GetLatestTradedDate(), c.traded) << c.today << " " << c.h << ":" << c.m;
    // The calendar's own latest day does not wait for the open.
    EXPECT_EQ(stock::GetLatestTradingDate(), c.today == 20161008 ? 20160930ul : c.today);
  }
}

TEST(LegalHoliday, YearNeverSet) {
  common::LegalHoliday calendar;
  std::vector<unsigned long> list{1};
  EXPECT_FALSE(calendar.GetHolidays(2031, list));
  // A failed call leaves the caller's list as it was.
  EXPECT_EQ(list, std::vector<unsigned long>{1});
  // Weekends are holidays even in a year without a list.
  EXPECT_TRUE(calendar.IsHoliday(20310104));   // Saturday
  EXPECT_FALSE(calendar.IsHoliday(20310101));  // Wednesday, not listed
  EXPECT_EQ(pattern::CSingleton<common::LegalHoliday>::GetInstance(),
            pattern::CSingleton<common::LegalHoliday>::GetInstance());
}

TEST(Symbols, Classes) {
  struct Case {
    const wchar_t* symbol;
    int type, index, plate;
  } cases[] = {{L"sh000001", 1, 1, 0}, {L"SZ399001", 1, 2, 0}, {L"sh600000", 2, 0, 0}, {L"sz000001", 2, 0, 0},
               {L"bk100001", 3, 0, 1}, {L"BK300001", 3, 0, 2}, {L"bkxxxxxx", 3, 0, 0}, {L"600000", 0, 0, 0},
               {L"hk000001", 0, 0, 0}, {L"sh0000011", 0, 0, 0}, {nullptr, 0, 0, 0},   {L"中中000001", 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(stock::CheckSymbol(c.symbol), c.type);
    EXPECT_EQ(stock::CheckIndexType(c.symbol), c.index);
    EXPECT_EQ(stock::CheckPlateType(c.symbol), c.plate);
  }
  EXPECT_TRUE(stock::IsSupportUnusualEvent(L"SH000001"));
  EXPECT_FALSE(stock::IsSupportUnusualEvent(L"sz399001"));
  EXPECT_FALSE(stock::IsSupportUnusualEvent(nullptr));
}

TEST(Symbols, StockStatus) {
  const wchar_t* codes[] = {L"L", L"S", L"D", L"U", L"C", L"SH", L"SD", L"SC", L"SI", L"SF", L"ST", L"SR", L"SW"};
  // The order of the codes is the contract: each one's position is its status number. Case
  // matters, so "sh" is unknown and gives 0xFFFF.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(stock::ConvertStockStatus(codes[i]), i);
  EXPECT_EQ(stock::ConvertStockStatus(L"sh"), 0xFFFF);
  EXPECT_EQ(stock::ConvertStockStatus(L""), 0xFFFF);
}

TEST(Symbols, KLineFolders) {
  const std::string home = testsupport::TestHome();
  // Widens byte by byte, which is right only for an ASCII home path.
  const std::wstring data = std::wstring(home.begin(), home.end()) + L"/data";
  EXPECT_EQ(stock::GetStockDataPath(), data + L"/Hollorin/Quorvane/stocks");
  EXPECT_EQ(stock::GetKLineMetaFilePath(), data + L"/Hollorin/Quorvane/stocks/K");
  EXPECT_EQ(stock::GetKLineFilePath(L"sh600000"), data + L"/Hollorin/Quorvane/stocks/K/sh600000");
  // Only plain letters and digits name a file; the empty symbol would name
  // the folder itself.
  for (const wchar_t* symbol : {L"../../x", L"sh/60000", L"..\\evil", L"..", L".", L"", L"sh\"}]}&x", L"sh60 000",
                                L"sh60000\n", L"行情60000", L"sh6000.0"}) {
    EXPECT_EQ(stock::GetKLineFilePath(symbol), L"") << symbol;
  }
  EXPECT_EQ(stock::GetKLineFilePath(nullptr), L"");
  // The symbol's case is kept in the file name.
  EXPECT_EQ(stock::GetKLineFilePath(L"BK300001"), data + L"/Hollorin/Quorvane/stocks/K/BK300001");
}
