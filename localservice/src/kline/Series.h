#pragma once
// The K-line world of the local service: daily bars of every symbol over
// several years, their week and month bars and price adjustments, the
// minutes of a day, and how the static packages cut the bars.  Everything is
// a pure function of the seed, the symbol and the date, so a bar never
// changes once its day is over.
#include <cstdint>
#include <string>
#include <vector>

#include <QDate>

#include "market/World.h"

namespace localservice {
namespace kline {

struct Bar {
  int64_t date = 0;  // yyyymmdd
  double preclose = 0, open = 0, high = 0, last = 0, low = 0;
  int64_t vol = 0;
  double amt = 0, tr = 0;
};

struct Minute {
  int time = 0;  // hhmm
  double last = 0;
  int64_t vol = 0;  // cumulative
  double amt = 0;   // cumulative
  double qrr = 0;
};

// Period words "day", "week", "month"; adjustment words "bfq", "qfq", "hfq".
enum Period { kDay = 1, kWeek = 2, kMonth = 3 };
enum Rights { kNone = 1, kForward = 2, kBackward = 3 };
int PeriodOf(const std::string& word);  // 0 for an unknown word
int RightsOf(const std::string& word);

// The first day of the generated history.
constexpr int64_t kFirstDate = 20190102;

// Raw daily bars of an instrument from kFirstDate up to and including
// `last_date`, as the market world's quotes make them: preclose the close of
// the trading day before, open the price at 09:30, close the day's close,
// high and low over the minutes, the whole day's volume and amount.
std::vector<Bar> DailyBars(const market::World& world, const market::Instrument& item, int64_t last_date);
// The raw bar of one trading day.
Bar DailyBar(const market::World& world, const market::Instrument& item, const QDate& day);
// How many bars of the period the days up to `last_date` make.
int TradingDaysUpTo(const market::World& world, int64_t last_date, int period);
// `daily` adjusted and grouped into the period (week and month bars carry
// the date of their first day).  Adjustment applies the instrument's
// dividend days (about one a year) backward or forward.
std::vector<Bar> PeriodBars(const market::Instrument& item, const std::vector<Bar>& daily, int period, int rights);

// The first `count` of the 241 minutes (09:30-11:30, 13:00-15:00) of a
// trading day, as the quotes of that day move.
std::vector<Minute> DayMinutes(const market::World& world, const market::Instrument& item, const QDate& day,
                               int count = 241);
// hhmm of the n-th minute of a session day, and its second of the session.
int MinuteTime(int n);
int MinuteSecond(int n);

// Bars per package of a period; package 0 holds the oldest bars.
int PackageSize(int period);
int PackageCount(size_t bars, int period);

}  // namespace kline
}  // namespace localservice
