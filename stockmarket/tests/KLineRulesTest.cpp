/*
 * Checks the K-line rules from the bottom up: version comparison and the choice of stale packages,
 * symbol checks and package file names, the parsing of package text and server replies, and the
 * joining of bars into a history. Most inputs are built in memory; one test works on real files in
 * the folder of sh600000 and expects an exact listing there. Merge cases compare dates first,
 * because a history has to stay ascending without repeats, and then use prices to tell which
 * source a bar came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

#include <zlib.h>

#include "KLineRules.h"
#include "SymbolRules.h"
#include "VersionRules.h"
#include "common/MarketStatus.h"
#include "common/Strings.h"
#include "testsupport/TestEnv.h"

namespace {

using stock::KLinePackagePath;

// Builds a bar around one price, with high and low 1 above and below it and amt as vol times last:
// Bar(d, 10, 100) has high 11, low 9 and amt 1000. Expectations further down, such as a month's
// high of 11 and low of 8, rest on these offsets, so changing them breaks tests far from here.
KLineItem Bar(uint32_t date, double last = 10, uint64_t vol = 100) {
  KLineItem bar;
  bar.date = date;
  bar.preclose = last;
  bar.open = last;
  bar.high = last + 1;
  bar.low = last - 1;
  bar.last = last;
  bar.vol = vol;
  bar.amt = static_cast<double>(vol) * last;
  bar.tr = 0.5;
  return bar;
}

std::vector<uint32_t> Dates(const std::vector<KLineItem>& bars) {
  std::vector<uint32_t> dates;
  for (const KLineItem& bar : bars) dates.push_back(bar.date);
  return dates;
}

TEST(KLineVersions, DottedVersionsCompareAsNumbers) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  } cases[] = {
      {L"11.10", L"11.9", 1}, {L"9", L"10", -1},     {L"12.3", L"11.9", 1}, {L"11.9", L"11.8", 1},
      {L"11.9", L"11.9", 0},  {L"11.9", L"11.9.0", 0}, {L"11.9.1", L"11.9", 1}, {L"011", L"11", 0},
      {L"2.a", L"2.b", -1},   {L"123456789012345678901", L"99", 1},
  };
  for (const Case& c : cases) {
    // Copying wide characters one by one into a narrow string is enough here, since the cases hold
    // plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(c.a, c.a + wcslen(c.a)) << " vs "
                                    << std::string(c.b, c.b + wcslen(c.b)));
    const int got = stock::CompareVersions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the comparison may return a value of any size and only
    // its sign is fixed by the test.
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
  }
}

TEST(KLineVersions, EmptyVersionIsNeverAChange) {
  EXPECT_FALSE(stock::IsNewerVersion(L"", L"11.9"));
  EXPECT_FALSE(stock::IsNewerVersion(L"", L""));
  EXPECT_TRUE(stock::IsNewerVersion(L"1", L""));
  // The candidate comes first and the version held comes second; swapping 10 and 9 turns the
  // answer round, so callers must keep this order.
  EXPECT_TRUE(stock::IsNewerVersion(L"10", L"9"));
  EXPECT_FALSE(stock::IsNewerVersion(L"9", L"10"));
}

// The result is the index of the first package to drop, everything from there on being stale: with
// 5 stored, 4 means only the last one and 0 means all. A change of the part before the dot, as
// from 11.9 to 12.3, drops all; a change behind it drops the last. A stored count of 0 outranks
// the other rules and gives -1, even under forward adjustment.
TEST(KLineVersions, StalePackagesOfAVersionChange) {
  struct Case {
    const wchar_t* meta;
    const wchar_t* stored;
    int rights;
    int stored_count;
    int first;
  } cases[] = {
      {L"12.3", L"11.9", kRightsNone, 5, 0},      // new major version: all
      {L"11.10", L"11.9", kRightsNone, 5, 4},     // only the newest, which grows
      {L"11.9", L"11.8", kRightsBackward, 5, 4},
      {L"11.9", L"11.8", kRightsForward, 5, 0},   // forward adjustment rewrites every package
      {L"12", L"11", kRightsNone, 5, 4},          // no dots: the newest only
      {L"12.3", L"", kRightsNone, 0, -1},         // nothing stored, nothing to remove
      {L"12.3", L"11.9", kRightsForward, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stock::FirstStalePackage(c.meta, c.stored, c.rights, c.stored_count), c.first)
        << c.rights << " " << c.stored_count;
  }
}

// A usable symbol is sh, sz or bk in either case followed by exactly six digits. The bad cases
// miss by one character in length, by prefix, or by a character that is no ASCII digit. Separators
// and dots have to be refused because the symbol becomes a folder name in the package path.
TEST(KLineSymbols, OnlyCheckedEightCharacterSymbolsNameFiles) {
  for (const wchar_t* good : {L"sh600000", L"SZ000001", L"sz399001", L"bk000123"}) EXPECT_TRUE(stock::IsSafeSymbol(good));
  for (const wchar_t* bad : {L"", L"sh60000", L"sh6000000", L"xx600000", L"sh/../..", L"sh..\\abc", L"sh 60000",
                             L"sh60000\u00e9", L"sh6000.0"}) {
    EXPECT_FALSE(stock::IsSafeSymbol(bad));
    EXPECT_EQ(KLinePackagePath(bad, 257, 0), L"");
  }
  // A null pointer is an allowed argument and is refused like a bad symbol.
  EXPECT_FALSE(stock::IsSafeSymbol(static_cast<const wchar_t*>(nullptr)));
  const std::wstring path = KLinePackagePath(L"sh600000", 257, 3);
  const std::wstring tail = L"/K/sh600000/257.3.dat";
  // Guards the subtraction below: sizes are unsigned, so a path shorter than the tail would wrap
  // round to a huge offset. Only the tail is compared, which leaves the root folder free to differ
  // between environments.
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

// The stale-package pass walks these, not every number up to a count.
TEST(KLinePackages, OnlyOurFileNamesCountAsPackagesOnDisk) {
  const std::string folder = common::ws2s(stock::GetKLineFilePath(L"sh600000"));
  // With -p this also creates the symbol's folder, which the streams below need, since opening a
  // file does not create its directory.
  ASSERT_EQ(0, system(("mkdir -p '" + folder + "/257.5.dat'").c_str()));  // a folder, not a package
  // The number between the dots must be written the plain way: leading zeros, signs, letters,
  // nothing at all, or a value beyond the int range such as 99999999999 disqualify the name. So
  // does text after .dat, and 2570.1.dat must not pass as a 257 package merely because it starts
  // with the same digits.
  for (const char* name : {"257.0.dat", "257.12.dat", "257.3.dat", "257.007.dat", "257.+4.dat", "257.-1.dat",
                           "257.x.dat", "257..dat", "257.99999999999.dat", "2570.1.dat", "258.3.dat", "257.6.dat.part",
                           "trace.db"})
    std::ofstream(folder + "/" + name) << "x";
  // The order is numeric and not that of the names: 3 comes before 12, whereas sorted text would
  // put 257.12.dat first.
  EXPECT_EQ(stock::KLinePackagesOnDisk(L"sh600000", 257), (std::vector<int>{0, 3, 12}));
  EXPECT_EQ(stock::KLinePackagesOnDisk(L"sh600000", 258), (std::vector<int>{3}));
  EXPECT_TRUE(stock::KLinePackagesOnDisk(L"sz000001", 257).empty()) << "no folder";
  EXPECT_TRUE(stock::KLinePackagesOnDisk(L"sh/../..", 257).empty());
}

// A line is a JSON array in the order date, preclose, open, high, last, low, vol, amt, tr. Note
// that last stands before low: the first line's 10.4 is its last price and 9.9 its low.
TEST(KLinePackages, LinesBecomeBarsAndBrokenLinesAreSkipped) {
  const std::string text =
      "[20240102,10,10.1,10.5,10.4,9.9,1200,12480.5,0.5]\n"
      "\n"
      " [ 20240103 , 10.4 , 1.04e1 , 10.9 , 10.8 , 10.2 , 900 , 9500 , 0.4 ] \r\n"
      "[20240104,1,2,3\n"                            // broken: skipped
      "not json at all\n"                            // skipped
      "[20240105,1,2,3]\n"                           // too short: an initial bar
      "{\"date\":20240108}\n"                        // no array: an initial bar
      "[20240109,\"10\",11,12,13,9,7000000000,1,2]\n"  // a text element reads 0
      "[20240111,1,2,3,4,5,6,7,8,1e999]\n"           // a tenth element out of range: skipped
      "[20240112,1,2,3,4,5,6,7,8,9,-2e400]\n"        // so is an eleventh
      "[20240110.7,-1,0,0,0,0,-5,0,0,99]";           // no final line feed
  const std::vector<KLineItem> bars = stock::ParseKLinePackageText(text.data(), text.size());
  // Of the eleven lines, the blank one, the two that are no valid JSON and the two with numbers
  // out of range give nothing, which leaves six bars. Skipped lines leave no gap, so the indexes
  // below count bars and not lines.
  ASSERT_EQ(bars.size(), 6u);
  EXPECT_EQ(bars[0].date, 20240102u);
  EXPECT_DOUBLE_EQ(bars[0].preclose, 10);
  EXPECT_DOUBLE_EQ(bars[0].open, 10.1);
  EXPECT_DOUBLE_EQ(bars[0].high, 10.5);
  EXPECT_DOUBLE_EQ(bars[0].last, 10.4);
  EXPECT_DOUBLE_EQ(bars[0].low, 9.9);
  EXPECT_EQ(bars[0].vol, 1200u);
  EXPECT_DOUBLE_EQ(bars[0].amt, 12480.5);
  EXPECT_DOUBLE_EQ(bars[0].tr, 0.5);
  EXPECT_EQ(bars[1].date, 20240103u);
  EXPECT_DOUBLE_EQ(bars[1].open, 10.4);
  // A line that parses but holds too few elements is replaced whole by an initial bar: the date is
  // 20160101, and the 20240105 it did contain is lost.
  EXPECT_EQ(bars[2].date, 20160101u);
  EXPECT_DOUBLE_EQ(bars[2].last, 0);
  EXPECT_EQ(bars[3].date, 20160101u);
  EXPECT_EQ(bars[4].date, 20240109u);
  EXPECT_DOUBLE_EQ(bars[4].preclose, 0);
  // Seven billion is above the 4,294,967,295 of 32 bits, so this fails if the volume passes
  // through a narrower type.
  EXPECT_EQ(bars[4].vol, 7000000000u);
  // The fraction of 20240110.7 is cut off, the extra tenth element is ignored, and the line counts
  // although the text ends without a line feed.
  EXPECT_EQ(bars[5].date, 20240110u);
  EXPECT_EQ(bars[5].vol, 0u) << "a negative volume reads 0";
}

// Every number of a line reads as the double from_chars gives, bit for bit:
// the short decimals read in the scan's own pass as well as the others.
TEST(KLinePackages, NumbersReadAsFromChars) {
  // The values lie on both sides of where short cuts in decimal conversion stop being exact: 15
  // digits against 16, plain decimals against exponents. 4503599627370497.5 lies halfway between
  // two neighbouring doubles and must round to the even one, and 1e22 is the largest power of ten
  // a double holds exactly.
  const char* const numbers[] = {"0",          "-0",         "0.1",     "10.25",   "-3.14159",
                                 "12.30",      "0.07",       "9.995",   "1234567.891",
                                 "123456789012345",          "99999999999999.9",  "0.000000000000001",
                                 "1234567890123456",         "0.1234567890123456", "1.5e3",  "-2E-2",
                                 "4503599627370497.5",       "1e22"};
  for (const char* number : numbers) {
    // The number goes into the second element, preclose, because the date in front of it is cut to
    // an integer and would hide differences.
    const std::string line = std::string("[20240102,") + number + ",1,2,3,4,5,6,7]";
    const std::vector<KLineItem> bars = stock::ParseKLinePackageText(line.data(), line.size());
    ASSERT_EQ(bars.size(), 1u) << number;
    double expected = 0;
    const auto result = std::from_chars(number, number + std::strlen(number), expected);
    ASSERT_EQ(result.ec, std::errc()) << number;
    // Bytes are compared because == calls -0 and 0 equal, which would let a lost sign pass.
    EXPECT_EQ(std::memcmp(&bars[0].preclose, &expected, sizeof expected), 0)
        << number << " read as " << bars[0].preclose;
  }
}

// Both lists are ascending on entry and the result must be too. In the overlap case 2, 4, 6 meets
// 1, 4, 5, 7: the 4 occurs in both, appears once in the result, and is the cached one.
TEST(KLinePackages, BlocksJoinAscendingAndCachedBarsWin) {
  struct Case {
    const char* what;
    std::vector<uint32_t> cached;
    std::vector<uint32_t> block;
    std::vector<uint32_t> joined;
  } cases[] = {
      {"empty cache takes the block", {}, {3, 4}, {3, 4}},
      {"older block goes in front", {5, 6}, {1, 2}, {1, 2, 5, 6}},
      {"newer block goes at the end", {1, 2}, {5, 6}, {1, 2, 5, 6}},
      {"overlap is merged by date", {2, 4, 6}, {1, 4, 5, 7}, {1, 2, 4, 5, 6, 7}},
      {"an empty block changes nothing", {1}, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KLineItem> cached, block;
    // Cached bars get price 1 and block bars price 2, so that the price shows afterwards which
    // list a bar was taken from.
    for (uint32_t d : c.cached) cached.push_back(Bar(d, 1));
    for (uint32_t d : c.block) block.push_back(Bar(d, 2));
    stock::AddKLineBlock(cached, block);
    EXPECT_EQ(Dates(cached), c.joined);
    for (const KLineItem& bar : cached) {
      const bool was_cached = std::find(c.cached.begin(), c.cached.end(), bar.date) != c.cached.end();
      EXPECT_DOUBLE_EQ(bar.last, was_cached ? 1 : 2) << bar.date;
    }
  }
}

// Here values are found by member name and not by position, an unknown member is ignored, and the
// dashes are dropped from the date: 2024-01-05 becomes 20240105.
TEST(KLineToday, ReplyGivesTodaysBar) {
  const std::string reply =
      R"({"errno":0,"data":{"date":"2024-01-05","list":[{"sh600000":{"preclose":10,"open":10.1,"high":10.8,)"
      R"("last":10.6,"low":9.9,"vol":12345,"amt":130000.5,"tr":0.8,"other":1}}]}})";
  KLineItem bar;
  ASSERT_TRUE(stock::ParseTodayKLine(reply.data(), reply.size(), &bar));
  EXPECT_EQ(bar.date, 20240105u);
  EXPECT_DOUBLE_EQ(bar.preclose, 10);
  EXPECT_DOUBLE_EQ(bar.open, 10.1);
  EXPECT_DOUBLE_EQ(bar.high, 10.8);
  EXPECT_DOUBLE_EQ(bar.last, 10.6);
  EXPECT_DOUBLE_EQ(bar.low, 9.9);
  EXPECT_EQ(bar.vol, 12345u);
  EXPECT_DOUBLE_EQ(bar.amt, 130000.5);
  EXPECT_DOUBLE_EQ(bar.tr, 0.8);

  // A volume of 0 means there is no bar for today, even with a price of 10 present. An empty list,
  // an errno other than 0 and text that ends too early are answered with false as well.
  for (const std::string& none : {
           std::string(R"({"errno":0,"data":{"date":"20240105","list":[{"sh600000":{"last":10,"vol":0}}]}})"),
           std::string(R"({"errno":0,"data":{"date":"20240105","list":[]}})"),
           std::string(R"({"errno":7,"data":{"date":"20240105","list":[{"x":{"vol":5}}]}})"),
           std::string(R"({"errno":0,"data":)"),
           std::string()}) {
    KLineItem untouched;
    EXPECT_FALSE(stock::ParseTodayKLine(none.data(), none.size(), &untouched)) << none;
  }
}

// Elements follow the order of a package line, so the ninth is tr. A short array is treated
// differently, though: here its three elements are kept and the rest read 0, whereas a short
// package line turns into an initial bar.
TEST(KLineToday, QueryServiceAnswer) {
  const std::string reply = R"({"data":{"foo":{"list":[[20240103,1,2,3,4,5,6,7,8],[20240104,4,5]]}}})";
  const std::vector<KLineItem> bars = stock::ParseQueryKLines(reply.data(), reply.size());
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].date, 20240103u);
  EXPECT_DOUBLE_EQ(bars[0].tr, 8);
  EXPECT_EQ(bars[1].date, 20240104u);
  EXPECT_DOUBLE_EQ(bars[1].open, 5);
  EXPECT_DOUBLE_EQ(bars[1].high, 0) << "a missing element reads 0";
  const std::string broken = "{\"data\":";
  EXPECT_TRUE(stock::ParseQueryKLines(broken.data(), broken.size()).empty());
  EXPECT_TRUE(stock::ParseQueryKLines(nullptr, 0).empty());
}

// The last argument is the largest number of bars to keep. Adding 20240105 to three bars with a
// limit of 3 drops 20240102 from the front; with a limit of 10 the next bar simply makes four.
TEST(KLineToday, DayBarAppendsOnceAndKeepsTheCount) {
  std::vector<KLineItem> history = {Bar(20240102), Bar(20240103), Bar(20240104)};
  stock::MergeTodayKLine(history, Bar(20240104, 99), kPeriodDay, kRightsNone, 3);
  EXPECT_EQ(Dates(history), (std::vector<uint32_t>{20240102, 20240103, 20240104}));
  EXPECT_DOUBLE_EQ(history.back().last, 10) << "a bar of the same date changes nothing";
  stock::MergeTodayKLine(history, Bar(20240105, 11), kPeriodDay, kRightsNone, 3);
  EXPECT_EQ(Dates(history), (std::vector<uint32_t>{20240103, 20240104, 20240105}));
  stock::MergeTodayKLine(history, Bar(20240108, 12), kPeriodDay, kRightsNone, 10);
  EXPECT_EQ(history.size(), 4u);

  // With no history there is no earlier close to scale onto, so backward adjustment must cope with
  // an empty list and still put today's bar in.
  std::vector<KLineItem> empty;
  stock::MergeTodayKLine(empty, Bar(20240105), kPeriodDay, kRightsBackward, 120);
  EXPECT_EQ(Dates(empty), (std::vector<uint32_t>{20240105}));
}

TEST(KLineToday, WeekAndMonthBarsTakeTodayIn) {
  // Both bars get values of their own in place of Bar's derived ones, so that a sum, a maximum and
  // a plain copy cannot give the same number.
  KLineItem week_bar = Bar(20240101, 10, 1000);  // Monday
  week_bar.high = 12;
  week_bar.low = 9;
  week_bar.amt = 500;
  week_bar.tr = 1;
  KLineItem today = Bar(20240105, 11, 300);  // Friday of the same week
  today.high = 13;
  today.low = 8.5;
  today.amt = 40;
  today.tr = 0.25;
  std::vector<KLineItem> history = {Bar(20231225), week_bar};
  // Today falls into the week of the last bar and is folded into it. Date, open and preclose stay
  // those of the week, last comes from today, high and low widen to 13 and 8.5, and the flows add
  // up: 1000 + 300 = 1300, 500 + 40 = 540, 1 + 0.25 = 1.25.
  stock::MergeTodayKLine(history, today, kPeriodWeek, kRightsNone, 2);
  ASSERT_EQ(history.size(), 2u);
  const KLineItem& merged = history.back();
  EXPECT_EQ(merged.date, 20240101u);
  EXPECT_DOUBLE_EQ(merged.open, 10);
  EXPECT_DOUBLE_EQ(merged.preclose, 10);
  EXPECT_DOUBLE_EQ(merged.high, 13);
  EXPECT_DOUBLE_EQ(merged.low, 8.5);
  EXPECT_DOUBLE_EQ(merged.last, 11);
  EXPECT_EQ(merged.vol, 1300u);
  EXPECT_DOUBLE_EQ(merged.amt, 540);
  EXPECT_DOUBLE_EQ(merged.tr, 1.25);

  // The next week: appended, the oldest bar dropped beyond the count.
  stock::MergeTodayKLine(history, Bar(20240108, 12), kPeriodWeek, kRightsNone, 2);
  EXPECT_EQ(Dates(history), (std::vector<uint32_t>{20240101, 20240108}));

  std::vector<KLineItem> months = {Bar(20231201), Bar(20240102, 10, 10)};
  KLineItem high_day = Bar(20240131, 9, 5);
  high_day.high = 9.5;  // not above the month's high
  stock::MergeTodayKLine(months, high_day, kPeriodMonth, kRightsNone, 120);
  EXPECT_EQ(Dates(months), (std::vector<uint32_t>{20231201, 20240102}));
  // The month keeps its own high of 11 over today's 9.5, while the low falls from 9 to today's 8
  // and the volume grows from 10 to 15.
  EXPECT_DOUBLE_EQ(months.back().high, 11);
  EXPECT_DOUBLE_EQ(months.back().low, 8);
  EXPECT_EQ(months.back().vol, 15u);
  stock::MergeTodayKLine(months, Bar(20250101, 9, 5), kPeriodMonth, kRightsNone, 120);
  EXPECT_EQ(Dates(months), (std::vector<uint32_t>{20231201, 20240102, 20250101})) << "same month, other year";
}

// The factor is the newest stored close divided by today's preclose, 20 / 10 = 2, and each price
// of today is multiplied by it: open 10.5 becomes 21 and last 11 becomes 22. Without it the curve
// would show a false drop from 20 to 11.
TEST(KLineToday, BackwardAdjustmentRescalesOntoTheNewestClose) {
  KLineItem newest = Bar(20240104);
  // Only the close is raised; the other prices stay around 10, so a factor taken from the wrong
  // field would show.
  newest.last = 20;
  KLineItem today = Bar(20240105);
  today.preclose = 10;
  today.open = 10.5;
  today.high = 12;
  today.low = 9;
  today.last = 11;
  std::vector<KLineItem> history = {newest};
  stock::MergeTodayKLine(history, today, kPeriodDay, kRightsBackward, 120);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_DOUBLE_EQ(history.back().preclose, 20);
  EXPECT_DOUBLE_EQ(history.back().last, 22);
  EXPECT_DOUBLE_EQ(history.back().open, 21);
  EXPECT_DOUBLE_EQ(history.back().high, 24);
  EXPECT_DOUBLE_EQ(history.back().low, 18);

  // Forward adjustment leaves the bar; a preclose of 0 gives no factor.
  for (int rights : {kRightsForward, kRightsBackward}) {
    KLineItem unpriced = today;
    // The forward case keeps a usable preclose, so only the adjustment mode can hold the bar
    // unchanged; the backward case gets 0, where 20 / 0 would make every price infinite.
    unpriced.preclose = rights == kRightsBackward ? 0 : 10;
    std::vector<KLineItem> h = {newest};
    stock::MergeTodayKLine(h, unpriced, kPeriodDay, rights, 120);
    EXPECT_DOUBLE_EQ(h.back().last, 11) << rights;
    EXPECT_DOUBLE_EQ(h.back().preclose, unpriced.preclose) << rights;
  }
}

}  // namespace
