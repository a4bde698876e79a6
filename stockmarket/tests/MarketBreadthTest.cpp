// The money effect, the strength rating and the rise and fall distribution.
#include <gtest/gtest.h>

#include <cmath>

#include "MarketBreadthImpl.h"
#include "MarketTestSupport.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"

using namespace markettest;

namespace {

// These paths also serve as keys: requests are counted by them, and the failure cases use them to
// choose which statistic breaks.
const char kMoney[] = "/pc/rt/stock_min_average";
const char kStrength[] = "/pc/rt/stock_min_num";
const char kDistribution[] = "/pc/rt/stock_distribute_num";

// The search resumes one character after each hit, so overlapping matches count too: aa occurs
// twice in aaa.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// How many requests of `path` asked for `date`.
int RequestsFor(const char* path, unsigned long date) {
  // The closing quote belongs to the pattern, so that a search for 0 matches just that key and no
  // longer date starting with the same digit.
  return Occurrences(Service().Requests(path), "\"date\":\"" + std::to_string(date) + "\"");
}

class BreadthTest : public MarketDayTest {};

// Stocks that did not move have a bucket as well, which is why this sum can be compared with up +
// down + nochange.
int BucketSum(const DistributionItem& item) {
  int sum = 0;
  for (const auto* half : {&item.first_half, &item.second_half})
    for (const DistributionBucket& b : *half) sum += b.count;
  return sum;
}

TEST_F(BreadthTest, TodaysThreeStatisticsAgreeWithEachOther) {
  IMoneyEffect* money = GetMoneyEffect();
  IStrengthRating* strength = GetStrengthRating();
  IStockDistribution* distribution = GetStockDistribution();
  Recorder<MoneyEffectItems> m;
  Recorder<StrengthRatingItems> s;
  Recorder<DistributionItem> d;
  // Each observer is attached, given its key and then resumed; key 0 stands for today.
  money->Attach(&m);
  strength->Attach(&s);
  distribution->Attach(&d);
  money->SetKey(&m, 0);
  strength->SetKey(&s, 0);
  distribution->SetKey(&d, 0);
  money->Resume(&m, true);
  strength->Resume(&s, true);
  distribution->Resume(&d, true);
  ASSERT_TRUE(m.WaitForCount(1));
  ASSERT_TRUE(s.WaitForCount(1));
  ASSERT_TRUE(d.WaitForCount(1));
  // The recorders are local variables, so polling has to end before they go out of scope. It also
  // means that the results read below no longer change.
  DestroyStockMarket();  // stops the polls before the observers go
  base::testing::ReopenServiceRegistries();
  DrainTasks();

  const MoneyEffectItems curve = m.Last();
  ASSERT_EQ(31u, curve.size());  // 09:30 to 10:00, one point a minute
  EXPECT_EQ(930, curve.front().time);
  EXPECT_EQ(1000, curve.back().time);
  for (const MoneyEffectItem& point : curve) EXPECT_LT(std::fabs(point.average), 10.0);
  const StrengthRatingItems series = s.Last();
  ASSERT_EQ(31u, series.size());
  EXPECT_EQ(1000, series.back().min);
  const DistributionItem day = d.Last();
  EXPECT_EQ(300, day.up + day.down + day.nochange);  // every A share of the market
  EXPECT_EQ(300, BucketSum(day));
  // The strength series counts the stocks at their limit prices, not the
  // risers and fallers: a stock at its limit moved 10 %, so it sits in the
  // outermost bucket of the same moment's distribution.
  EXPECT_GT(day.up + day.down, 0);
  // The calls to back() and front() below are undefined on an empty vector, so the test must stop
  // here if a half is missing.
  ASSERT_FALSE(day.first_half.empty());
  ASSERT_FALSE(day.second_half.empty());
  // Buckets run from the largest fall to the largest rise, so the last of the second half is the
  // top one. The bound is at most and not equal, because that bucket can also hold stocks that
  // moved strongly without being at their limit.
  EXPECT_LE(series.back().up, day.second_half.back().count);
  EXPECT_LE(series.back().down, day.first_half.front().count);
  ASSERT_EQ(10u, day.first_half.size());
  ASSERT_EQ(10u, day.second_half.size());
  double ratios = 0;
  for (const auto* half : {&day.first_half, &day.second_half})
    for (const DistributionBucket& b : *half) {
      // The ratio is a share of all counted stocks and not of one half: 30 of 300 gives 0.1. Over
      // both halves the shares add up to 1, apart from rounding.
      EXPECT_DOUBLE_EQ(b.count / 300.0, b.ratio);
      ratios += b.ratio;
    }
  EXPECT_NEAR(1.0, ratios, 1e-9);
}

// Two observers of one statistic hold different days, which shows that polling is decided by key
// and not for the statistic as a whole.
TEST_F(BreadthTest, APastDayIsFetchedOnRequestAndNeverPolled) {
  IMoneyEffect* money = GetMoneyEffect();
  Recorder<MoneyEffectItems> past, today;
  money->Attach(&past);
  money->Attach(&today);
  money->SetKey(&past, kYesterday);
  money->SetKey(&today, 0);
  money->Resume(&past, false);
  money->Resume(&today, false);
  money->Refresh();
  ASSERT_TRUE(past.WaitForCount(1));
  ASSERT_EQ(241u, past.Last().size());  // the whole day
  EXPECT_EQ(1500, past.Last().back().time);
  // Four deliveries for today mean that several polls have gone by. Only then does a count of 1
  // for the past day say anything.
  ASSERT_TRUE(today.WaitForCount(4));  // the worker polls today
  DestroyStockMarket();
  base::testing::ReopenServiceRegistries();
  DrainTasks();
  EXPECT_EQ(1u, past.Count());
  EXPECT_EQ(1, RequestsFor(kMoney, kYesterday));
  // A lower bound, because a further poll may have sent its request before the market was
  // destroyed.
  EXPECT_GE(RequestsFor(kMoney, 0), 4);
}

// Both keys mean the same day but are kept apart, so one poll sends a request for each and each
// observer gets its own reply.
TEST_F(BreadthTest, TodayAsZeroAndAsANumberAreTwoKeys) {
  // A local object is polled by calling OnTimer by hand, which is what allows exact counts here,
  // unlike the test above.
  CStrengthRating strength;
  Recorder<StrengthRatingItems> zero, dated;
  strength.Attach(&zero);
  strength.Attach(&dated);
  strength.SetKey(&zero, 0);
  strength.SetKey(&dated, kToday);
  // With false, resuming does not fetch by itself; the single request per key expected below comes
  // from OnTimer alone.
  strength.Resume(&zero, false);
  strength.Resume(&dated, false);
  strength.OnTimer();  // a poll: both are today
  ASSERT_TRUE(zero.WaitForCount(1));
  ASSERT_TRUE(dated.WaitForCount(1));
  DrainTasks();
  EXPECT_EQ(1u, zero.Count());
  EXPECT_EQ(1u, dated.Count());
  EXPECT_EQ(1, RequestsFor(kStrength, 0));
  EXPECT_EQ(1, RequestsFor(kStrength, kToday));
  strength.SetKey(&dated, kYesterday);
  // Read after SetKey, because a move to another day may itself deliver an empty record, which
  // must not be taken for a poll result.
  const std::size_t before = dated.Count();
  strength.OnTimer();  // a past day is not polled
  // The second delivery for today proves that the poll has run, so an unchanged count for the
  // other observer is a result and not just an early look.
  ASSERT_TRUE(zero.WaitForCount(2));
  DrainTasks();
  EXPECT_EQ(before, dated.Count());
  EXPECT_EQ(0, RequestsFor(kStrength, kYesterday));
}

// Which key changes clear the observer's picture with an empty record first.
TEST_F(BreadthTest, MovingToAnotherDayDeliversAnEmptyRecordFirst) {
  // An empty record is due when the day really changes, so that the old day's figures do not stay
  // on view under the new one. The first key has nothing to clear, and going from 0 to kToday and
  // back stays on the same day, which leaves three empty records in seven steps.
  struct Step {
    unsigned long key;
    bool empty_first;
  } steps[] = {{kYesterday, false},  // the first key
               {kYesterday, false},  // the same again
               {20261214, true},     // another past day
               {0, true},            // today
               {kToday, false},      // today as a number is still today
               {0, false},
               {20261211, true}};
  // Nothing is resumed or polled in this test, so the deliveries counted come from SetKey.
  CStockDistribution distribution;
  Recorder<DistributionItem> d;
  distribution.Attach(&d);
  std::size_t seen = 0;
  for (const Step& step : steps) {
    distribution.SetKey(&d, step.key);
    seen += step.empty_first ? 1 : 0;
    ASSERT_EQ(seen, d.Count()) << step.key;  // on this thread, at once
    // Starts at 1, a key that no step uses, so a GetKey that wrote nothing would be noticed.
    unsigned long held = 1;
    ASSERT_TRUE(distribution.GetKey(&d, &held));
    EXPECT_EQ(step.key, held);
  }
  const DistributionItem empty = d.Last();
  EXPECT_EQ(0, empty.up + empty.down + empty.nochange);
  EXPECT_TRUE(empty.first_half.empty() && empty.second_half.empty());
}

TEST_F(BreadthTest, DistributionBucketsSplitInHalvesWithTheirRatios) {
  // Three counts split at 3 / 2 = 1: one bucket in the first half, two in the second. The sum is
  // 4, so the ratios are 1 / 4 and 3 / 4. Text in place of a number, as in down, reads 0.
  DistributionItem item = stock::ReadDistribution(
      Json(R"({"data":{"up":5,"down":"x","nochange":2,"list":[1,3,0]}})"));
  EXPECT_EQ(5, item.up);
  EXPECT_EQ(0, item.down);
  EXPECT_EQ(2, item.nochange);
  ASSERT_EQ(1u, item.first_half.size());
  ASSERT_EQ(2u, item.second_half.size());
  EXPECT_DOUBLE_EQ(0.25, item.first_half[0].ratio);
  EXPECT_DOUBLE_EQ(0.75, item.second_half[0].ratio);
  EXPECT_EQ(3, item.second_half[0].count);
  EXPECT_DOUBLE_EQ(0.0, item.second_half[1].ratio);

  std::string counts;
  // Builds the counts 0 to 20, which add up to 210. With 21 buckets the middle one, index 10,
  // opens the second half, giving 10 and 11.
  for (int i = 0; i < 21; ++i) counts += (i ? "," : "") + std::to_string(i);
  item = stock::ReadDistribution(Json(("{\"data\":{\"list\":[" + counts + "]}}").c_str()));
  ASSERT_EQ(10u, item.first_half.size());
  ASSERT_EQ(11u, item.second_half.size());
  EXPECT_EQ(10, item.second_half[0].count);
  EXPECT_DOUBLE_EQ(20.0 / 210.0, item.second_half.back().ratio);

  // With a sum of 0 the division would give NaN, which equals nothing, so this comparison also
  // catches a missing guard.
  item = stock::ReadDistribution(Json(R"({"data":{"list":[0,0,0,0]}})"));
  for (const auto* half : {&item.first_half, &item.second_half})
    for (const DistributionBucket& b : *half) EXPECT_EQ(0.0, b.ratio);

  // Large counts do not overflow the sum.
  item = stock::ReadDistribution(Json(R"({"data":{"list":[2000000000,2000000000]}})"));
  // The two counts add up to 4,000,000,000, beyond the 2,147,483,647 of a 32-bit int; a wrapped
  // sum would give a ratio other than 0.5.
  EXPECT_DOUBLE_EQ(0.5, item.first_half.at(0).ratio);

  // The three totals are read from their own members and not derived from the buckets, so they
  // survive an empty list.
  item = stock::ReadDistribution(Json(R"({"data":{"up":1,"down":2,"nochange":3,"list":[]}})"));
  EXPECT_EQ(6, item.up + item.down + item.nochange);
  EXPECT_TRUE(item.first_half.empty() && item.second_half.empty());
}

TEST_F(BreadthTest, SeriesReadTheirPointsWithZerosForMissingMembers) {
  const MoneyEffectItems curve =
      stock::ReadMoneyEffect(Json(R"({"data":{"list":[{"time":931,"average":-0.25},{"time":932}]}})"));
  ASSERT_EQ(2u, curve.size());
  EXPECT_EQ(931, curve[0].time);
  // Exact comparison is fine, since -0.25 has an exact binary form.
  EXPECT_EQ(-0.25, curve[0].average);
  EXPECT_EQ(0.0, curve[1].average);
  const StrengthRatingItems series = stock::ReadStrengthRating(Json(R"({"data":{"list":[{"min":933,"up":7}]}})"));
  ASSERT_EQ(1u, series.size());
  EXPECT_EQ(933, series[0].min);
  EXPECT_EQ(7, series[0].up);
  EXPECT_EQ(0, series[0].down);
  EXPECT_TRUE(stock::ReadMoneyEffect(Json(R"({"data":{"list":[]}})")).empty());
  // A reply without a data member reads as an empty series, the same as an empty list.
  EXPECT_TRUE(stock::ReadStrengthRating(Json(R"({"errno":0})")).empty());
}

class BreadthFailure : public BreadthTest, public ::testing::WithParamInterface<PathFailure> {};

// All three statistics run while one path is made to fail. The other two must still deliver once,
// which shows that a failure stays with its own statistic.
TEST_P(BreadthFailure, IsLoggedAndDeliversNothing) {
  const PathFailure& c = GetParam();
  // The case supplies a bare JSON member such as errno with its value, and the count is appended
  // to it, so a new case must not end in a comma or bring its own braces.
  ASSERT_TRUE(Service().SetFault(c.path, std::string(c.fault) + R"(,"count":1)"));
  CMoneyEffect money;
  CStrengthRating strength;
  CStockDistribution distribution;
  Recorder<MoneyEffectItems> m;
  Recorder<StrengthRatingItems> s;
  Recorder<DistributionItem> d;
  money.Attach(&m);
  strength.Attach(&s);
  distribution.Attach(&d);
  // A past day is not polled, so no later poll can add a delivery or a second log line to the
  // counts below.
  money.SetKey(&m, kYesterday);
  strength.SetKey(&s, kYesterday);
  distribution.SetKey(&d, kYesterday);
  money.Resume(&m, true);
  strength.Resume(&s, true);
  distribution.Resume(&d, true);
  // A failed fetch delivers nothing that could be waited for, so the arrival of the request is the
  // signal used instead.
  ASSERT_TRUE(Service().WaitForRequests(c.path, 1));
  DrainTasks();
  // As a std::string the path is compared by its text; two char pointers would be compared by
  // address.
  const std::string path = c.path;
  EXPECT_EQ(path == kMoney ? 0u : 1u, m.Count());
  EXPECT_EQ(path == kStrength ? 0u : 1u, s.Count());
  EXPECT_EQ(path == kDistribution ? 0u : 1u, d.Count());
  EXPECT_EQ(1, CountInLog(c.line)) << LogText();
}

// A dropped transfer, a reply delayed by 4500 ms and a 502 status share the log text ending in
// Failed, while a reply that arrives with an errno logs that number and unreadable JSON logs a
// parse error. The expected lines are matched against the log, so rewording a message means
// changing it here too.
INSTANTIATE_TEST_SUITE_P(
    Breadth, BreadthFailure,
    ::testing::Values(
        PathFailure{"money_transport", kMoney, R"("body":"drop")", L"MoneyEffect::FetchMoneyEffect Failed."},
        PathFailure{"money_errno", kMoney, R"("errno":3)", L"MoneyEffect::FetchMoneyEffect Response Error Code: 3"},
        PathFailure{"strength_json", kStrength, R"("body":"malformed")", L"StrengthRating::FetchStrengthRating Json Parse Error Code: "},
        PathFailure{"strength_late", kStrength, R"("delay_ms":4500)", L"StrengthRating::FetchStrengthRating Failed."},
        PathFailure{"distribution_errno", kDistribution, R"("errno":11)", L"StockDistribution::FetchDistribution Response Error Code: 11"},
        PathFailure{"distribution_status", kDistribution, R"("status":502)", L"StockDistribution::FetchDistribution Failed."}),
    PathFailureName);

}  // namespace
