/*
 * Feeds literal reply bodies and metadata text to the reference data readers and checks the items,
 * rows, dates and counts that come out. The JSON readers take their input, fill an out-parameter
 * and return whether the reply was usable, so a caller can tell an empty result from a failed
 * load. The K-line metadata goes through two steps: ReadKLineMeta splits the text into one piece
 * per symbol, and ReadPackageCounts then parses such a piece into counts keyed by MakeKLineCode.
 * There is no service or shared fixture, so the tests do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceReaders.h"
#include "stockmarket/KLineTypes.h"

namespace {

using stock::refdata::KLineMeta;
using stock::refdata::PlateRow;

// Reducing a list to its kinds lets one assertion check length, order and values together.
std::vector<int> Kinds(const std::vector<BaseInfoItem>& items) {
  std::vector<int> kinds;
  for (const BaseInfoItem& item : items) kinds.push_back(item.kind);
  return kinds;
}

TEST(ReferenceReaders, StockListsTakeTheirKindFromTheBoard) {
  const std::string body =
      R"({"errno":0,"sh":[{"c":"sh600000","n":"浦发银行","py":"pfyh","b":"MB"}],)"
      R"("sz":[{"c":"sz300001","b":"gem"},{"c":"sz002001","b":"SME"},{"c":"sz000001"}]})";
  std::vector<BaseInfoItem> sh, sz;
  ASSERT_TRUE(stock::refdata::ReadStockLists(body.data(), body.size(), &sh, &sz));
  ASSERT_EQ(sh.size(), 1u);
  EXPECT_EQ(sh[0].code, L"sh600000");
  EXPECT_EQ(sh[0].name, L"浦发银行");
  EXPECT_EQ(sh[0].pinyin, L"pfyh");
  EXPECT_EQ(Kinds(sh), (std::vector<int>{6}));
  // "gem" gives 4, "SME" gives 5, and an entry with no board falls back to 1. The "MB" entry in
  // the sh list gives 6.
  EXPECT_EQ(Kinds(sz), (std::vector<int>{4, 5, 1}));
}

// A reply that does not carry both lists is a failed load, never an empty market.
TEST(ReferenceReaders, ListRepliesWithoutTheirListsFail) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The refused case carries both lists, so for the stock reader only its errno makes it fail. The
  // last two bodies have a good sh list and a missing or mistyped sz, which shows that half a
  // reply is not accepted.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "{\"sh\":["},
      {"refused", R"({"errno":3,"errmsg":"x","sh":[],"sz":[]})"},
      {"no sz", R"({"errno":0,"sh":[]})"},
      {"sz not a list", R"({"errno":0,"sh":[],"sz":{}})"},
  };
  for (const Case& c : cases) {
    std::vector<BaseInfoItem> a, b;
    EXPECT_FALSE(stock::refdata::ReadStockLists(c.body.data(), c.body.size(), &a, &b)) << c.what;
    EXPECT_FALSE(stock::refdata::ReadIndexLists(c.body.data(), c.body.size(), &a, &b)) << c.what;
    EXPECT_FALSE(stock::refdata::ReadPlateLists(c.body.data(), c.body.size(), &a, &b)) << c.what;
  }
  // Both lists are present but empty, here inside "data" where the index reader looks for them.
  // That is a success: what counts is whether the lists are there, not whether they hold anything.
  const std::string empty_market = R"({"errno":0,"data":{"sh":[],"sz":[]}})";
  std::vector<BaseInfoItem> a, b;
  EXPECT_TRUE(stock::refdata::ReadIndexLists(empty_market.data(), empty_market.size(), &a, &b));
}

TEST(ReferenceReaders, PlatesSplitIntoIndustryAndConcept) {
  const std::string body =
      R"({"errno":0,"bk_lists":[{"bk":"BK1","t":1},{"bk":"BK2","t":3},{"bk":"BK3","t":2},{"bk":"BK4"}]})";
  std::vector<BaseInfoItem> industry, concept;
  // Type 1 goes to industry and type 3 to concept. BK3 with type 2 and BK4 with no type land in
  // neither list, so four entries yield two.
  ASSERT_TRUE(stock::refdata::ReadPlateLists(body.data(), body.size(), &industry, &concept));
  ASSERT_EQ(industry.size(), 1u);
  ASSERT_EQ(concept.size(), 1u);
  EXPECT_EQ(industry[0].code, L"BK1");
  EXPECT_EQ(concept[0].code, L"BK2");
  // The kind is the reader's own numbering, not a copy of the reply's type: BK2 arrives with t 3
  // and leaves with kind 2.
  EXPECT_EQ(concept[0].kind, 2);
}

TEST(ReferenceReaders, PlatesOfEachStockAreSortedBySymbol) {
  const std::string body =
      R"({"errno":0,"data":{"sz000001":[["BK1","银行"]],"sh600000":[["BK1","银行"],["BK2"]],"sh600004":"x"}})";
  std::vector<PlateRow> rows;
  ASSERT_TRUE(stock::refdata::ReadStockPlates(body.data(), body.size(), &rows));
  // The reply starts with sz000001, yet the rows come out in symbol order. A stock whose value is
  // not a list keeps its row with no plates, and a plate without a second element gets an empty
  // name.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].symbol, L"sh600000");
  EXPECT_EQ(rows[1].symbol, L"sh600004");
  EXPECT_EQ(rows[2].symbol, L"sz000001");
  ASSERT_EQ(rows[0].plates.size(), 2u);
  EXPECT_EQ(rows[0].plates[1].code, L"BK2");
  EXPECT_EQ(rows[0].plates[1].name, L"");
  EXPECT_TRUE(rows[1].plates.empty());
  EXPECT_EQ(rows[2].plates[0].name, L"银行");
}

TEST(ReferenceReaders, HolidaysBecomeDatesOfTheYear) {
  const std::string body = R"({"errno":0,"data":{"list":["01-01","0210","1231999999"]}})";
  std::vector<unsigned long> dates;
  ASSERT_TRUE(stock::refdata::ReadHolidays(body.data(), body.size(), 2024, &dates));
  // The caller supplies the year: 2024 with "01-01" gives 20240101, and "0210" shows that the dash
  // is optional. The overlong third entry is dropped without failing the rest.
  EXPECT_EQ(dates, (std::vector<unsigned long>{20240101, 20240210}));

  // These leave the calendar as it is.
  for (const std::string& keep :
       {std::string(), std::string(R"({"errno":0,"data":{"list":[]}})"), std::string(R"({"errno":1})")}) {
    std::vector<unsigned long> none;
    // An empty list returns false even with errno 0, unlike the empty stock or index lists,
    // because the caller is to keep the calendar it already has.
    EXPECT_FALSE(stock::refdata::ReadHolidays(keep.data(), keep.size(), 2024, &none)) << keep;
  }
}

TEST(ReferenceReaders, MetaTextReadsItsLinesWhereverItEnds) {
  const std::string text =
      "v:11.10\np:12\nsh600000:{\"d\":{\"b\":3,\"q\":2},\"w\":{\"h\":1}}\nno colon here\n:empty key\nsz000001:[1]";
  // Each line is split at a colon, and v and p are taken out as header values. A line without a
  // colon is skipped while one with an empty key is kept under "", which leaves three symbols:
  // sh600000, "" and sz000001.
  const KLineMeta meta = stock::refdata::ReadKLineMeta(text.data(), text.size());
  EXPECT_EQ(meta.version, "11.10");
  EXPECT_EQ(meta.p, 12);
  ASSERT_EQ(meta.symbols.count("sz000001"), 1u) << "the last line has no line feed";
  EXPECT_EQ(meta.symbols.at("sz000001").text, "[1]");
  EXPECT_EQ(meta.symbols.count(""), 1u);
  EXPECT_EQ(meta.symbols.size(), 3u);
  EXPECT_EQ(stock::refdata::ReadKLineMetaVersion(text.data(), text.size()), "11.10");
  EXPECT_EQ(stock::refdata::ReadKLineMetaVersion("p:1\n", 4), "");

  std::map<int, int> counts;
  ASSERT_TRUE(stock::refdata::ReadPackageCounts(meta.symbols.at("sh600000").text, &counts));
  // The outer letter gives the first argument of the code and the inner one the second: d is 1 and
  // w is 2; b, q and h are 1, 2 and 3. So "w":{"h":1} becomes code (2, 3) with count 1.
  EXPECT_EQ(counts, (std::map<int, int>{
                        {MakeKLineCode(1, 1), 3}, {MakeKLineCode(1, 2), 2}, {MakeKLineCode(2, 3), 1}}));
  std::map<int, int> none;
  EXPECT_FALSE(stock::refdata::ReadPackageCounts("{\"d\":", &none));
  EXPECT_TRUE(none.empty());
}

// A count below 1 means no packages; anything else is kept as it stands.
TEST(ReferenceReaders, PackageCountsBelowOneReadAsNone) {
  const std::pair<const char*, int> cases[] = {
      {"-2147483648", 0}, {"-1", 0}, {"0", 0}, {"-0.5", 0}, {"1", 1}, {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    std::map<int, int> counts;
    ASSERT_TRUE(stock::refdata::ReadPackageCounts(std::string("{\"w\":{\"b\":") + c.first + "}}", &counts))
        << c.first;
    // A count below one still produces an entry, with value 0, rather than leaving the code out.
    // The two extreme int values check that neither end wraps: the lowest becomes 0 and the
    // highest is kept.
    EXPECT_EQ(counts, (std::map<int, int>{{MakeKLineCode(2, 1), c.second}})) << c.first;
  }
}

}  // namespace
