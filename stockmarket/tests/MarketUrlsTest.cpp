// The market request URLs: paths, parameters, the server's words, signing,
// and the plain K-line addresses.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <QUrl>
#include <QUrlQuery>

#include "MarketUrls.h"
#include "qtservices/UrlHelper.h"

namespace {

// Checks the text the stock::url builders return, without sending a request. The signed builders
// run as rows of one table: the test body calls the row's builder, splits the URL into host, path
// and query, and compares the query after OwnParams has taken out what the signed URLs share.
// Separate tests recompute the sign from the decoded parameters and probe the symbol array and the
// number-to-word functions directly. The K-line addresses carry no sign and are compared as whole
// strings, on other ports than the signed ones.
typedef std::map<std::string, std::string> Params;

// The query of a signed URL without the common parameters and the sign.
Params OwnParams(const std::wstring& url) {
  // A common parameter added to the signed URLs must be added here too, or the rows below fail on
  // an unexpected entry. A builder's own parameter must not take one of these names, because it
  // would vanish from the comparison.
  static const char* const kCommon[] = {"os", "ov", "sv", "cuid", "app", "channel", "token", "sign"};
  Params params;
  // Full decoding turns %22 and the like back into characters, so the table can hold JSON arrays
  // as plain text. The map drops the order of the parameters, and a repeated name keeps its last
  // value.
  for (const auto& item : QUrlQuery(QUrl(QString::fromStdWString(url))).queryItems(QUrl::FullyDecoded))
    params[item.first.toStdString()] = item.second.toStdString();
  // Erasing a name that is absent does nothing, so this step does not prove that the common
  // parameters were sent.
  for (const char* name : kCommon) params.erase(name);
  return params;
}

// One row of the table. The builder is kept as a callable so that the URL is made inside the
// running test, not while the parameter table is being set up.
struct BuilderCase {
  const char* name;
  std::function<std::wstring()> build;
  const char* path;
  Params params;
};

class SignedBuilders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(SignedBuilders, SendTheirPathAndParameters) {
  const std::wstring url = GetParam().build();
  const QUrl parsed(QString::fromStdWString(url));
  // Without path and query only scheme, host and port are left.
  EXPECT_EQ("http://127.0.0.1:9", parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString());
  EXPECT_EQ(GetParam().path, parsed.path().toStdString());
  // The maps must match entirely: a surplus parameter fails like a missing one, and a parameter
  // sent with an empty value differs from one that was not sent.
  EXPECT_EQ(GetParam().params, OwnParams(url));
  const QUrlQuery query(parsed);
  // OwnParams has removed these two, so their presence is checked on the untouched query. The
  // value of the sign is checked in SignatureCoversTheGivenParameters.
  EXPECT_TRUE(query.hasQueryItem("sign"));
  EXPECT_TRUE(query.hasQueryItem("cuid"));
}

const std::vector<std::wstring> kThree = {L"sh000001", L"sz399001", L"sz399006"};

// The builders take their numbers in different orders, which the rows pin down. StockList(0, 49,
// 9, 2, 4) is start, end, key, direction, type and gives 0, 49, amt, desc, gem, while StockRank(1,
// 19, 2, 10) starts with the type and gives cn_a, mc, desc, 10. Plate members sort by the plate
// words: key 6 becomes change there, where the stock words would give b1p. Unknown types and
// directions are still sent, with an empty value. Row names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Market, SignedBuilders,
    ::testing::Values(
        BuilderCase{"detail_list", [] { return stock::url::StockDetailList(kThree); }, "/pc/rt/stock_detail_list",
                    {{"stock_arr", R"(["sh000001","sz399001","sz399006"])"}}},
        BuilderCase{"detail_list_empty", [] { return stock::url::StockDetailList({}); }, "/pc/rt/stock_detail_list",
                    {{"stock_arr", "[]"}}},
        BuilderCase{"stock_list", [] { return stock::url::StockList(0, 49, 9, 2, 4); }, "/pc/rt/get",
                    {{"stock_type", "gem"}, {"sort_key", "amt"}, {"sort_type", "desc"}, {"start", "0"}, {"end", "49"}}},
        BuilderCase{"stock_list_unknown_kind", [] { return stock::url::StockList(-1, 20, 0, 3, 6); }, "/pc/rt/get",
                    {{"stock_type", ""}, {"sort_key", "change"}, {"sort_type", ""}, {"start", "-1"}, {"end", "20"}}},
        BuilderCase{"plate_list", [] { return stock::url::PlateList(10, 29, 20, 1, 2); }, "/pc/rt/get_bk_detail",
                    {{"bk_type", "gn"}, {"sort_key", "lead"}, {"sort_type", "asc"}, {"start", "10"}, {"end", "29"}}},
        BuilderCase{"plate_members", [] { return stock::url::PlateStockList(L"BK100001", 6, 2, 0, 19); },
                    "/pc/rt/get_bk_zone_list",
                    {{"bk_code", "BK100001"}, {"sort_key", "change"}, {"sort_type", "desc"}, {"start", "0"}, {"end", "19"}}},
        BuilderCase{"stock_prices", [] { return stock::url::StockPriceList(1, 1, 0); }, "/pc/rt/stock_price_list",
                    {{"stock_type", ""}, {"sort_key", "code"}, {"sort_type", "asc"}}},
        BuilderCase{"plate_prices", [] { return stock::url::PlatePriceList(23, 2, 1); }, "/pc/rt/bk_price_list",
                    {{"bk_type", "hy"}, {"sort_key", "cud"}, {"sort_type", "desc"}}},
        BuilderCase{"stock_rank", [] { return stock::url::StockRank(1, 19, 2, 10); }, "/pc/rt/get_stock_rank",
                    {{"stock_type", "cn_a"}, {"sort_key", "mc"}, {"sort_type", "desc"}, {"num", "10"}}},
        BuilderCase{"five_minute", [] { return stock::url::StockFiveMinuteChange(5, 24, 1); },
                    "/pc/rt/stock_five_change", {{"stock_type", "sme"}, {"sort_key", "change"}, {"sort_type", "asc"}}},
        BuilderCase{"plate_rank", [] { return stock::url::PlateRank(3, 7, 2, 5); }, "/pc/rt/get_bk_rank",
                    {{"bk_type", ""}, {"sort_key", "change"}, {"sort_type", "desc"}, {"num", "5"}}},
        BuilderCase{"day_minutes", [] { return stock::url::DayMinutes({L"sh600000"}); }, "/pc/rt/get_day_time",
                    {{"stock_arr", R"(["sh600000"])"}}},
        BuilderCase{"past_day_minutes", [] { return stock::url::PastDayMinutes(L"sz000001", 20261215); },
                    "/pc/rt/get_day_htime", {{"stock", "sz000001"}, {"date", "20261215"}}},
        BuilderCase{"past_days_minutes", [] { return stock::url::PastDaysMinutes(L"sz000001", 20261215, 5); },
                    "/pc/rt/get_choice_htime", {{"stock", "sz000001"}, {"date", "20261215"}, {"rn", "5"}}},
        BuilderCase{"day_kline", [] { return stock::url::DayKLine(L"sh600000"); }, "/pc/rt/get_day_kline",
                    {{"stock_arr", R"(["sh600000"])"}}},
        BuilderCase{"version", [] { return stock::url::StockVersion(); }, "/pc/rt/stock_version", {}},
        BuilderCase{"monitor", [] { return stock::url::UnusualEvents(20261216ull); }, "/pc/monitor/get_monitor",
                    {{"date", "20261216"}}},
        BuilderCase{"new_shares", [] { return stock::url::NewShares(); }, "/pc/rt/stock_buy", {}},
        BuilderCase{"margin", [] { return stock::url::MarginTrade(); }, "/pc/rt/stock_trade", {}},
        BuilderCase{"in_out", [] { return stock::url::CapitalInOut({L"sh600000", L"sz300001"}); },
                    "/pc/rt/stock_in_out", {{"stock_arr", R"(["sh600000","sz300001"])"}}},
        BuilderCase{"strength", [] { return stock::url::StrengthRating(0); }, "/pc/rt/stock_min_num", {{"date", "0"}}},
        BuilderCase{"distribution", [] { return stock::url::Distribution(20261216); }, "/pc/rt/stock_distribute_num",
                    {{"date", "20261216"}}},
        BuilderCase{"money_effect", [] { return stock::url::MoneyEffect(20261216); }, "/pc/rt/stock_min_average",
                    {{"date", "20261216"}}},
        BuilderCase{"basic_info", [] { return stock::url::BasicInfo(); }, "/pc/rt/get_basic_info", {}},
        BuilderCase{"plate_items", [] { return stock::url::PlateItems(); }, "/pc/rt/get_bk_list", {}},
        BuilderCase{"index_items", [] { return stock::url::IndexItems(); }, "/pc/rt/stock_index_list", {}},
        BuilderCase{"trade_dates", [] { return stock::url::TradeDates(2026); }, "/pc/rt/trade_date", {{"date", "2026"}}},
        BuilderCase{"stock_in_plates", [] { return stock::url::StockInPlates(); }, "/pc/rt/stock_in_bk",
                    {{"category", "hy"}}}),
    [](const ::testing::TestParamInfo<BuilderCase>& info) { return info.param.name; });

// Rebuilds the sign from what the URL itself carries. The common parameters stay in the map here,
// since the sign covers them as well as the builder's own, and it is computed over decoded values.
TEST(MarketUrls, SignatureCoversTheGivenParameters) {
  const std::wstring url = stock::url::StockRank(1, 4, 2, 10);
  Params all;
  for (const auto& item : QUrlQuery(QUrl(QString::fromStdWString(url))).queryItems(QUrl::FullyDecoded))
    all[item.first.toStdString()] = item.second.toStdString();
  const std::string sign = all["sign"];
  // The sign cannot cover itself, so it is copied first and then taken out of the map before the
  // recomputation.
  all.erase("sign");
  EXPECT_EQ(QString::fromStdWString(UrlHelper::Signiture(all)).toStdString(), sign);
}

TEST(MarketUrls, SymbolArrayIsUtf8JsonWithoutBlanks) {
  EXPECT_EQ("[]", stock::SymbolArray({}));
  EXPECT_EQ(R"(["sh600000"])", stock::SymbolArray({L"sh600000"}));
  EXPECT_EQ("[\"\xE6\xB5\x8B\",\"BK100001\"]", stock::SymbolArray({L"\u6d4b", L"BK100001"}));
}

// A word function with the numbers to try on it, including some outside its range.
struct WordCase {
  std::function<std::string(int)> word;
  std::vector<std::pair<int, const char*>> table;
};

TEST(MarketUrls, EnumerationWords) {
  // Unknown numbers fall back in two ways. Stock type, plate type and direction give an empty
  // word, while period, rights and the sort keys give a usable default: day, bfq and change. Keys
  // 20 to 23 have words of their own for plates only; the stock function answers change for 20 and
  // 23.
  const std::vector<WordCase> cases = {
      {stock::StockTypeWord, {{0, ""}, {1, "cn_a"}, {2, "sh_a"}, {3, "sz_a"}, {4, "gem"}, {5, "sme"}, {6, ""}}},
      {stock::PlateTypeWord, {{0, ""}, {1, "hy"}, {2, "gn"}, {3, ""}}},
      {stock::SortDirectionWord, {{0, ""}, {1, "asc"}, {2, "desc"}, {3, ""}}},
      {stock::KLinePeriodWord, {{0, "day"}, {1, "day"}, {2, "week"}, {3, "month"}, {4, "day"}}},
      {stock::KLineRightsWord, {{0, "bfq"}, {1, "bfq"}, {2, "qfq"}, {3, "hfq"}, {9, "bfq"}}},
      {stock::StockSortKeyWord,
       {{0, "change"}, {1, "code"}, {2, "name"}, {3, "last"}, {4, "change"}, {5, "diff"}, {6, "b1p"},
        {7, "s1p"}, {8, "tr"}, {9, "amt"}, {10, "vol"}, {11, "pe"}, {12, "high"}, {13, "low"}, {14, "open"},
        {15, "preclose"}, {16, "amp"}, {17, "qrr"}, {18, "cr"}, {19, "mc"}, {20, "change"}, {23, "change"},
        {24, "change"}, {-1, "change"}}},
      {stock::PlateSortKeyWord,
       {{0, "change"}, {1, "code"}, {5, "diff"}, {6, "change"}, {7, "change"}, {8, "tr"}, {19, "mc"},
        {20, "lead"}, {21, "lead_change"}, {22, "bpin"}, {23, "cud"}, {24, "change"}}},
  };
  for (const WordCase& c : cases) {
    // The streamed number tells which entry of a table failed; the function has to be found from
    // the words in the message.
    for (const auto& entry : c.table) EXPECT_EQ(entry.second, c.word(entry.first)) << entry.first;
  }
}

TEST(MarketUrls, StaticFilesAndQueryServiceAreUnsigned) {
  EXPECT_EQ(L"http://127.0.0.1:7/static/kline.meta.gzip", stock::url::KLineMeta());
  // The numbers pass through the period and rights words, so 2 and 2 become week.qfq, and the last
  // argument is written as it is.
  EXPECT_EQ(L"http://127.0.0.1:7/static/kline.sh600000.week.qfq.3.gzip",
            stock::url::KLinePackage(L"sh600000", 2, 2, 3));
  EXPECT_EQ(L"http://127.0.0.1:7/static/kline.sz399001.day.bfq.0.gzip",
            stock::url::KLinePackage(L"sz399001", 1, 0, 0));
  // Only the quotation marks are escaped, as %22; braces, brackets, colons and commas stay plain.
  // The mtime, offset and limit are the same in both queries, and a plate symbol is accepted as
  // well as a stock.
  EXPECT_EQ(L"http://127.0.0.1:6/kql?q={%22foo%22:[%22kline.month%22,{%22symbol%22:%22sh600000%22,"
            L"%22mtime%22:0,%22type%22:%22hfq%22,%22offset%22:0,%22limit%22:2}]}",
            stock::url::KLineQuery(L"sh600000", 3, 3));
  EXPECT_EQ(L"http://127.0.0.1:6/kql?q={%22foo%22:[%22kline.day%22,{%22symbol%22:%22BK100001%22,"
            L"%22mtime%22:0,%22type%22:%22bfq%22,%22offset%22:0,%22limit%22:2}]}",
            stock::url::KLineQuery(L"BK100001", 0, 0));
}

TEST(MarketUrls, ASymbolThatCouldLeaveItsPathGivesNoAddress) {
  // Some of these have the wrong length, such as seven or nine characters. Others have exactly
  // eight, like sh/../.., sh600 00 and the one ending in an accented letter, so a length check
  // alone would let them through; xx600000 fails on its prefix only.
  for (const wchar_t* symbol : {L"", L"sh60000", L"sh6000000", L"sh/../..", L"sh60%2F00", L"xx600000",
                                L"sh600 00", L"sh60000\u00e9"}) {
    // Both builders put the symbol into the address text, so each must refuse it, and an empty
    // string is the sign of refusal.
    EXPECT_EQ(L"", stock::url::KLinePackage(symbol, 1, 1, 1)) << symbol;
    EXPECT_EQ(L"", stock::url::KLineQuery(symbol, 1, 1)) << symbol;
  }
}

}  // namespace
