/*
 * Checks how minute lines are read from server replies and how days are kept in a cache. JSON
 * literals go through the parsers, which turn running totals into per-minute values and fill in
 * missing prices; lists from Days() go through storing and look-up. An average passes from minute
 * to minute and, in a history reply, from day to day, so days must be read in order of time.
 * Replies name the newest day first, while results and cache run oldest first.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "MLineRules.h"

namespace {

// Qt returns a null document for text it cannot parse, and its object() is empty, so a typing
// error in a literal looks like an empty reply and raises no error here.
QJsonObject Json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
QJsonArray Array(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).array(); }

// The carried value is the average to begin with, used when the first minutes offer neither a
// traded volume nor a price.
MLineDay Minutes(const char* array, double carried = 0) {
  MLineDay day;
  stock::ParseMinutes(Array(array), carried, &day);
  return day;
}

// The server sends totals since the opening, and each minute is the rise over the one before: 250
// - 100 = 150. A total that falls, 400 to 300, gives 0; in unsigned arithmetic the difference
// would become enormous.
TEST(MLineMinutes, CumulativeValuesBecomePerMinuteValues) {
  const MLineDay day = Minutes(R"([
      {"min":930,"vol":100,"amt":1000,"preclose":10,"last":10,"qrr":1.5},
      {"min":931,"vol":250,"amt":1000.0005,"last":10},
      {"min":932,"vol":250,"amt":2600,"last":10},
      {"min":933,"vol":400,"amt":4100,"last":10},
      {"min":934,"vol":300,"amt":3000,"last":10}])");
  ASSERT_EQ(day.minutes.size(), 5u);
  EXPECT_DOUBLE_EQ(day.preclose, 10);
  const uint64_t volumes[] = {100, 150, 0, 150, 0};
  // The third amount is 2600 - 1000.0005 = 1599.9995, which shows that the tiny rise is reported
  // as 0 but the total behind it still serves as the base for the next minute.
  const double amounts[] = {1000, 0, 1599.9995, 1500, 0};  // a rise within 0.001 counts as none
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(day.minutes[i].volume, volumes[i]) << i;
    // The tolerance is far below 0.0005, so 1600 in place of 1599.9995 would fail.
    EXPECT_NEAR(day.minutes[i].amount, amounts[i], 1e-6) << i;
  }
  EXPECT_DOUBLE_EQ(day.minutes[0].qrr, 1.5);
  EXPECT_EQ(day.minutes[0].time, 930);
}

TEST(MLineMinutes, PricesAverageAndChange) {
  // Every minute trades 100 shares. The average weighs each minute's price by its volume and does
  // not use amt: the amounts would give 5000 / 500 = 10, the prices give 5098 / 500 = 10.196.
  const MLineDay day = Minutes(R"([
      {"min":0,"time":930,"vol":100,"amt":1000,"preclose":10,"last":10.00},
      {"min":931,"vol":200,"amt":2000,"last":10.00},
      {"min":932,"vol":300,"amt":3000,"last":9.99},
      {"min":933,"vol":400,"amt":4000,"last":0},
      {"min":934,"vol":500,"amt":5000,"last":11}])");
  ASSERT_EQ(day.minutes.size(), 5u);
  EXPECT_EQ(day.minutes[0].time, 930) << "min 0 takes time";
  // A first price equal to the preclose counts as rising, and so does an unchanged 10.00. The drop
  // to 9.99 does not, nor does the minute that merely repeats 9.99.
  const bool rising[] = {true, true, false, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(day.minutes[i].rising, rising[i]) << i;
  EXPECT_DOUBLE_EQ(day.minutes[3].price, 9.99) << "a price of 0 repeats the previous one";
  // Running average: (100*10 + 100*10 + 100*9.99 + 100*9.99 + 100*11) / 500.
  EXPECT_NEAR(day.minutes[4].average, (1000 + 1000 + 999 + 999 + 1100) / 500.0, 1e-9);
  // Change is measured from the day's preclose and not from the previous minute: 11 - 10 = 1, and
  // the ratio is in percent, 1 / 10 * 100 = 10.
  EXPECT_NEAR(day.minutes[4].change, 1, 1e-12);
  EXPECT_NEAR(day.minutes[4].change_ratio, 10, 1e-9);
}

// The first minute has no earlier one to repeat, so the gaps are filled from the preclose and,
// failing that, from the average handed in.
TEST(MLineMinutes, FirstMinuteFallbacks) {
  // No price: the preclose; no volume: the price as average.
  MLineDay day = Minutes(R"([{"min":930,"vol":0,"preclose":8,"last":0}])");
  EXPECT_DOUBLE_EQ(day.minutes[0].price, 8);
  EXPECT_DOUBLE_EQ(day.minutes[0].average, 8);
  EXPECT_TRUE(day.minutes[0].rising);
  // Neither price nor preclose: the carried average.
  day = Minutes(R"([{"min":930,"vol":0,"last":0},{"min":931,"vol":0,"last":0}])", 7.5);
  EXPECT_DOUBLE_EQ(day.minutes[0].average, 7.5);
  EXPECT_DOUBLE_EQ(day.minutes[1].average, 7.5);
  // Without a preclose the ratio would divide by zero, so 0 has to be set explicitly.
  EXPECT_DOUBLE_EQ(day.minutes[0].change_ratio, 0) << "preclose 0 gives ratio 0";
}

// Of the five list entries only the two that hold a symbol with an array of minutes become
// records; null, an empty object and a bare number are passed over and do not spoil the rest.
TEST(MLineReplies, TodayReplyGivesOneRecordPerSymbol) {
  const QJsonObject root = Json(R"({"errno":0,"data":{"date":"2024-01-05","list":[
      {"sh600000":[{"min":930,"vol":10,"preclose":10,"last":10},{"min":931,"vol":30,"last":11}]},
      {"sz000001":[{"min":930,"vol":5,"preclose":20,"last":21}]},
      {"sz000002":null}, {}, 5]}})");
  const std::vector<StockMLineData> records = stock::ParseTodayMLines(root);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].symbol, L"sh600000");
  ASSERT_EQ(records[0].days.size(), 1u);
  EXPECT_EQ(records[0].days.front().date, 20240105u);
  EXPECT_EQ(records[0].days.front().minutes.size(), 2u);
  EXPECT_EQ(records[1].symbol, L"sz000001");
  // This record follows one that traded at 10 and 11, so a value other than 21 would mean that the
  // average leaked across symbols.
  EXPECT_DOUBLE_EQ(records[1].days.front().minutes[0].average, 21) << "each record starts its own average";
  EXPECT_TRUE(stock::ParseTodayMLines(Json(R"({"errno":0,"data":{}})")).empty());
}

// The reply is walked backwards: 2024-01-03 sets the average 9.5, the next day has no minutes and
// leaves it alone, and 2024-01-05, with no price or volume of its own, takes it over. Reading in
// reply order would leave that day nothing to carry. Dates are accepted with and without dashes.
TEST(MLineReplies, HistoryReplyGoesOldestFirstAndCarriesTheAverage) {
  const QJsonObject root = Json(R"({"errno":0,"data":{"list":[
      {"2024-01-05":[{"min":930,"vol":0,"last":0}]},
      {"20240104":[]},
      {"20240103":[{"min":930,"vol":10,"preclose":9,"last":9.5}]}]}})");
  const std::list<MLineDay> days = stock::ParseHistoryMLines(root, 3);
  ASSERT_EQ(days.size(), 3u);
  auto it = days.begin();
  EXPECT_EQ(it->date, 20240103u);
  ++it;
  EXPECT_EQ(it->date, 20240104u);
  EXPECT_TRUE(it->minutes.empty());
  ++it;
  EXPECT_EQ(it->date, 20240105u);
  EXPECT_DOUBLE_EQ(it->minutes[0].average, 9.5) << "carried over the empty day";
}

std::list<MLineDay> Days(std::initializer_list<uint32_t> dates) {
  std::list<MLineDay> days;
  for (uint32_t d : dates) {
    MLineDay day;
    day.date = d;
    days.push_back(day);
  }
  return days;
}

std::vector<uint32_t> DatesOf(const std::list<MLineDay>& days) {
  std::vector<uint32_t> dates;
  for (const MLineDay& d : days) dates.push_back(d.date);
  return dates;
}

// A reply of `n` days, newest (2024-01-05 backwards, one a calendar day)
// first; the third newest has neither price nor volume, the fourth trades at 13.
QJsonObject HistoryReply(int n) {
  QJsonArray list;
  for (int i = 0; i < n; ++i) {
    QJsonObject minute{{"min", 930}, {"vol", 10}, {"preclose", 10}, {"last", 10}};
    // This day cannot form an average of its own, so whatever it shows was carried from the older
    // day at i = 3. That one trades at 13 while the others trade at 10, which makes the source
    // recognisable.
    if (i == 2) minute = QJsonObject{{"min", 930}, {"vol", 0}, {"last", 0}};
    if (i == 3) minute["last"] = 13;
    list.append(QJsonObject{{QString::number(20240105 - i), QJsonArray{minute}}});
  }
  return QJsonObject{{"errno", 0}, {"data", QJsonObject{{"list", list}}}};
}

// The server may send more days than asked for: only the newest days asked
// for are read, the oldest kept one still carrying the average of the day
// before it.
TEST(MLineReplies, HistoryReplyIsCutToTheDaysAskedFor) {
  const QJsonObject huge = HistoryReply(20000);
  const struct {
    int asked;
    std::vector<uint32_t> dates;
  } cases[] = {{2, {20240104, 20240105}}, {1, {20240105}}, {0, {}}, {-3, {}}};
  // Asking for no days or a negative number yields an empty list, however long the reply is; the
  // limit must not wrap round to a large count.
  for (const auto& c : cases) EXPECT_EQ(DatesOf(stock::ParseHistoryMLines(huge, c.asked)), c.dates) << c.asked;
  EXPECT_EQ(stock::ParseHistoryMLines(huge, 10).size(), 10u);
  EXPECT_EQ(DatesOf(stock::ParseHistoryMLines(HistoryReply(4), 10)),
            (std::vector<uint32_t>{20240102, 20240103, 20240104, 20240105}))
      << "fewer days than asked for: all of them";

  // Three of four days are kept, yet the average of the first kept one depends on the fourth.
  // Cutting the reply to exactly three before parsing would lose it.
  const std::list<MLineDay> kept = stock::ParseHistoryMLines(HistoryReply(4), 3);
  ASSERT_EQ(DatesOf(kept), (std::vector<uint32_t>{20240103, 20240104, 20240105}));
  EXPECT_DOUBLE_EQ(kept.front().minutes.at(0).average, 13) << "carried from 2024-01-02, read but not kept";
}

// Days are stored into an empty cache, then in front, behind and across what is there. The 99
// marks a second copy of 2024-01-02, a date already cached, so finding it afterwards would mean
// that a cached day was overwritten.
TEST(MLineCache, StoringKeepsOneDayPerDateAscending) {
  std::list<MLineDay> cached;
  stock::StoreMLineDays(cached, Days({20240103, 20240104}));
  stock::StoreMLineDays(cached, Days({20240101, 20240102}));
  stock::StoreMLineDays(cached, Days({20240108}));
  std::list<MLineDay> overlap = Days({20240102, 20240105});
  overlap.front().preclose = 99;
  stock::StoreMLineDays(cached, overlap);
  EXPECT_EQ(DatesOf(cached), (std::vector<uint32_t>{20240101, 20240102, 20240103, 20240104, 20240105, 20240108}));
  for (const MLineDay& d : cached) EXPECT_NE(d.preclose, 99) << "a cached day stays";

  // Days out of order, repeated, or between cached ones: each date once, in order.
  std::list<MLineDay> mixed = Days({20240110, 20240106, 20240107, 20240106, 20240103});
  // Marks 2024-01-10 with 1 and the first of the two 2024-01-06 entries with 2. The second one
  // keeps 0, so the value found in the cache tells which of the pair was stored.
  mixed.front().preclose = 1;
  (++mixed.begin())->preclose = 2;
  stock::StoreMLineDays(cached, mixed);
  EXPECT_EQ(DatesOf(cached), (std::vector<uint32_t>{20240101, 20240102, 20240103, 20240104, 20240105, 20240106,
                                                    20240107, 20240108, 20240110}));
  std::vector<double> precloses;
  for (const MLineDay& d : cached) precloses.push_back(d.preclose);
  EXPECT_EQ(precloses, (std::vector<double>{0, 0, 0, 0, 0, 2, 0, 0, 1})) << "of two equal dates the first";
}

TEST(MLineCache, LookUpEndsAtTheTradingDayBefore) {
  // 2024-01-08 is a Monday: the trading day before it is Friday 2024-01-05.
  const std::list<MLineDay> cached = Days({20240102, 20240103, 20240104, 20240105, 20240108});
  // The date asked about is itself excluded, although the cache holds it, and the days are counted
  // back from the Friday.
  EXPECT_EQ(DatesOf(stock::LookUpMLineDays(cached, 20240108, 3)), (std::vector<uint32_t>{20240103, 20240104, 20240105}));
  // Asking for nine days when four earlier ones are cached returns those four.
  EXPECT_EQ(DatesOf(stock::LookUpMLineDays(cached, 20240108, 9)),
            (std::vector<uint32_t>{20240102, 20240103, 20240104, 20240105}));
  EXPECT_TRUE(stock::LookUpMLineDays(cached, 20240103, 2).empty()) << "the cache does not reach before 2024-01-02";
  EXPECT_TRUE(stock::LookUpMLineDays(std::list<MLineDay>(), 20240108, 2).empty());
}

}  // namespace
