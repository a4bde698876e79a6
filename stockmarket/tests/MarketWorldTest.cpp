// The local service's market world: quotes that move only while the market
// trades, its trading calendar and the calendar control.
#include <gtest/gtest.h>

#include <vector>

#include "MarketTestSupport.h"
#include "MarketUrls.h"
#include "network/Http.h"

using namespace markettest;

namespace {

// Drives the local service's simulated market over HTTP: a test sets the service clock, asks for
// quotes or the calendar through the stock::url builders, and compares the JSON of two moments.
// QuotesAt combines the clock step and the request, and this function does the request for both
// kinds of reply. Its checks record a failure but do not stop the test, so a failed request yields
// an empty object; a reply without an errno counts as failed. The service clock and calendar are
// shared state, which is why the fixture resets the service before each test.
QJsonObject Get(const std::wstring& url) {
  std::vector<char> body;
  EXPECT_TRUE(GetSync(url, body, std::map<std::string, std::string>(), 10));
  const QJsonObject root = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
  EXPECT_EQ(0, root.value("errno").toInt(-1));
  return root.value("data").toObject();
}

// The quotes of the symbols at China time hh:mm of `date`, without "time".
QJsonArray QuotesAt(unsigned long date, int hour, int minute, const std::vector<std::wstring>& symbols) {
  // The clock has to move before the request, as the quotes depend on it. It stays at this moment
  // for later requests of the test.
  EXPECT_TRUE(SetServiceClock(date, hour, minute));
  QJsonArray quotes;
  for (const QJsonValue& v : Get(stock::url::StockDetailList(symbols)).value("list").toArray()) {
    QJsonObject q = v.toObject();
    // The time is dropped so that equality speaks of the figures and not of the moment they were
    // asked for.
    q.remove("time");
    quotes.append(q);
  }
  return quotes;
}

// Symbols of both exchanges and of plates, so that each rule is checked on more than one kind of
// quote.
const std::vector<std::wstring> kSample = {L"sh000001", L"sz399006", L"sh600000", L"sz002001", L"sz300070",
                                           L"BK100001", L"BK300003"};

class MarketWorld : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().Reset()); }
};

// Two moments of one day, and whether the volume must grow between them.
struct StillCase {
  const char* name;
  unsigned long date;
  int hour1, minute1, hour2, minute2;
  bool moves;
};

class MarketWorldMoves : public MarketWorld, public ::testing::WithParamInterface<StillCase> {};

TEST_P(MarketWorldMoves, OnlyWhileTheMarketTrades) {
  const StillCase& c = GetParam();
  const QJsonArray first = QuotesAt(c.date, c.hour1, c.minute1, kSample);
  const QJsonArray second = QuotesAt(c.date, c.hour2, c.minute2, kSample);
  // Without this check two failed requests would give two empty arrays, which compare equal and
  // pass the still cases.
  ASSERT_EQ(static_cast<int>(kSample.size()), first.size());
  if (!c.moves) {
    EXPECT_EQ(first, second);
    return;
  }
  // Volume adds up through the day and so must rise for each symbol, whereas a price may move
  // either way or return to its old value.
  for (int i = 0; i < first.size(); ++i)
    EXPECT_GT(second[i].toObject().value("vol").toDouble(), first[i].toObject().value("vol").toDouble()) << i;
}

// The still spans stop a minute short of the next phase, at 9:14, 9:29 and 12:59. The call auction
// counts as still: figures start to move only with continuous trading.
INSTANTIATE_TEST_SUITE_P(
    Market, MarketWorldMoves,
    ::testing::Values(StillCase{"before_the_auction", 20261216, 8, 0, 9, 14, false},
                      StillCase{"call_auction", 20261216, 9, 15, 9, 29, false},
                      StillCase{"morning", 20261216, 9, 31, 10, 5, true},
                      StillCase{"midday_break", 20261216, 11, 31, 12, 59, false},
                      StillCase{"afternoon", 20261216, 13, 1, 14, 30, true},
                      StillCase{"after_the_close", 20261216, 15, 1, 23, 0, false},
                      StillCase{"saturday", 20261219, 10, 0, 14, 0, false}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

// Monday before the opening repeats Friday evening's quotes in full, the old preclose included.
// Only once trading runs has Friday's last price become the preclose.
TEST_F(MarketWorld, TheMorningBeginsWhereTheLastTradingDayEnded) {
  const QJsonArray friday = QuotesAt(20261211, 20, 0, kSample);
  const QJsonArray monday = QuotesAt(20261214, 9, 0, kSample);
  EXPECT_EQ(friday, monday);
  const QJsonArray trading = QuotesAt(20261214, 10, 0, kSample);
  for (int i = 0; i < friday.size(); ++i)
    EXPECT_EQ(friday[i].toObject().value("last"), trading[i].toObject().value("preclose")) << i;
}

TEST_F(MarketWorld, QuotesCarryTheFieldsTheClientReads) {
  const QJsonArray quotes = QuotesAt(20261216, 10, 30, {L"sh600000", L"sh000001", L"BK300003", L"sh999999"});
  ASSERT_EQ(3, quotes.size());  // unknown symbols are left out
  const QJsonObject stock = quotes[0].toObject();
  for (const char* key : {"code", "name", "last", "change", "diff", "open", "high", "low", "preclose", "vol", "amt",
                          "tr", "pe", "pb", "mc", "cmc", "tso", "shares", "amp", "qrr", "cr", "status", "b1p",
                          "b5p", "s1p", "s5v"})
    EXPECT_TRUE(stock.contains(key)) << key;
  const double preclose = stock.value("preclose").toDouble();
  // The price stays within ten percent of the preclose, with a cent of room for rounding: from a
  // preclose of 10 it may reach 11.01 or 8.99.
  EXPECT_LE(stock.value("last").toDouble(), preclose * 1.1 + 0.01);
  EXPECT_GE(stock.value("last").toDouble(), preclose * 0.9 - 0.01);
  EXPECT_LE(stock.value("low").toDouble(), stock.value("last").toDouble());
  EXPECT_GE(stock.value("high").toDouble(), stock.value("last").toDouble());
  // The commission ratio is a fraction; the views print it in percent.
  for (const QJsonValue& quote : quotes) {
    const double cr = quote.toObject().value("cr").toDouble();
    EXPECT_TRUE(cr >= -1.0 && cr <= 1.0) << cr;
  }
  // The reply keeps the order asked for, so quotes[1] is sh000001, with its three counts, and
  // quotes[2] is the plate, with its lead.
  for (const char* key : {"num_u", "num_z", "num_d"}) EXPECT_TRUE(quotes[1].toObject().contains(key)) << key;
  EXPECT_TRUE(quotes[2].toObject().contains("lead"));
  EXPECT_EQ("sh000001", quotes[1].toObject().value("code").toString().toStdString());
}

TEST_F(MarketWorld, TheCalendarControlMakesADayAHoliday) {
  std::string body;
  // 16 December 2026 is a Wednesday, so only this calendar can keep the market shut on it.
  ASSERT_EQ(200, Service().Http("POST", "/__control/market/holidays",
                                R"({"year":2026,"dates":[20260101,20261216]})", &body));
  const QJsonArray tuesday = QuotesAt(20261215, 20, 0, kSample);
  EXPECT_EQ(tuesday, QuotesAt(20261216, 10, 0, kSample));
  const QJsonArray list = Get(stock::url::TradeDates(2026)).value("list").toArray();
  // The list holds the closed days, written as month and day. The outer parentheses keep the macro
  // from splitting the braced list at its comma.
  EXPECT_EQ((QJsonArray{"01-01", "12-16"}), list);
  ASSERT_EQ(200, Service().Http("POST", "/__control/market/holidays",
                                R"({"year":2026,"dates":[20260101,20260102,20260103,20260501,20260502,20260503,20260504,20260505,20261001,20261002,20261003,20261004,20261005,20261006,20261007]})",
                                &body));
  // A new calendar for a year replaces the old one. Had the two been merged, 16 December would
  // have remained and made sixteen.
  EXPECT_EQ(15, Get(stock::url::TradeDates(2026)).value("list").toArray().size());
}

}  // namespace
