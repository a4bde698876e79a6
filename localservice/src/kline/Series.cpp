/*
 * Computes minute, day, week and month price series from the world's prices and from hashes that
 * start at an instrument's salt, so no market data has to be stored. DailyBar sums up one day,
 * DailyBars strings the trading days together, and PeriodBars takes that list, adjusts it for
 * dividends and merges it into weeks or months. DayVolume feeds both the minute and the daily
 * series, which keeps their volumes in step. The only shared state is the small cache inside
 * DailyBars, guarded by its own mutex.
 */
#include "Series.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include "Generated.h"

namespace localservice {
namespace kline {
namespace {


double Round(double v, double step) { return std::round(v / step) * step; }

// Splits the decimal digits: 20240315 becomes year 2024, month 3, day 15.
QDate DateOf(int64_t yyyymmdd) {
  return QDate(static_cast<int>(yyyymmdd / 10000), static_cast<int>(yyyymmdd / 100 % 100),
               static_cast<int>(yyyymmdd % 100));
}

// Share of the day's volume traded after `second` of the session.
double Progress(int second) { return std::pow(static_cast<double>(second) / market::kSessionSeconds, 0.8); }

// Draws the day's turnover from the salt and date, then rounds down to whole hundreds. With Unit()
// at 0.5 the turnover is 0.02, so 1002000 shares give 20040, cut to 20000. Anything but a stock
// uses a fixed share count.
double DayVolume(const market::Instrument& item, const QDate& day) {
  Hash h;
  h.h = item.salt;
  h.Add(DateNumber(day));
  const double turnover = 0.005 + 0.03 * h.Unit();
  const double shares = item.kind == market::Instrument::kStock ? item.shares : 3.0e11;
  return std::floor(shares * turnover / 100.0) * 100.0;
}

// The dividend factor of a day: 0.97 on about one trading day a year.
double DividendFactor(const market::Instrument& item, int64_t date) {
  if (item.kind != market::Instrument::kStock) return 1.0;
  Hash h;
  h.h = item.salt;
  h.Add("dividend").Add(date);
  return h.Mod(240) == 0 ? 0.97 : 1.0;
}

}  // namespace

int PeriodOf(const std::string& word) {
  if (word == "day") return kDay;
  if (word == "week") return kWeek;
  if (word == "month") return kMonth;
  return 0;
}

// bfq leaves prices alone, qfq scales the earlier ones down and hfq the later ones up, as done in
// PeriodBars. Any other word gives 0.
int RightsOf(const std::string& word) {
  if (word == "bfq") return kNone;
  if (word == "qfq") return kForward;
  if (word == "hfq") return kBackward;
  return 0;
}

// Clock time as hhmm for the n-th trading minute. Minute 120 is 1130 and minute 121 is 1301, so
// the lunch break is skipped and 1300 never appears.
int MinuteTime(int n) {
  const int m = n <= 120 ? 9 * 60 + 30 + n : 13 * 60 + (n - 120);
  return m / 60 * 100 + m % 60;
}

// Seconds of trading, not of the clock: the break adds nothing, so minute 121 is second 7260.
int MinuteSecond(int n) { return n <= 120 ? n * 60 : 7200 + (n - 120) * 60; }

std::vector<Minute> DayMinutes(const market::World& world, const market::Instrument& item, const QDate& day,
                               int count) {
  std::vector<Minute> minutes;
  const double volume = DayVolume(item, day);
  double amount = 0, previous_volume = 0;
  // Minutes 0 to 240 give at most 241 entries, however large count is; a count of zero or less
  // gives none.
  for (int n = 0; n < count && n <= 240; ++n) {
    Minute m;
    m.time = MinuteTime(n);
    const int second = MinuteSecond(n);
    m.last = world.PriceAt(item, day, second);
    // vol and amt are running totals since the open, so minute 0 has zero of both.
    const double cumulative = std::floor(volume * Progress(second) / 100.0) * 100.0;
    // Only the volume added since the previous minute is priced at this minute's price. The sum
    // itself stays unrounded, so rounding errors do not pile up.
    amount += (cumulative - previous_volume) * m.last;
    previous_volume = cumulative;
    m.vol = static_cast<int64_t>(cumulative);
    m.amt = Round(amount, 0.01);
    Hash h;
    h.h = item.salt;
    h.Add(DateNumber(day)).Add("qrr").Add(static_cast<int64_t>(n));
    m.qrr = Round(0.5 + 1.5 * h.Unit(), 0.01);
    minutes.push_back(m);
  }
  return minutes;
}

Bar DailyBar(const market::World& world, const market::Instrument& item, const QDate& d) {
  Bar bar;
  bar.date = DateNumber(d);
  bar.preclose = world.CloseOn(item, world.PreviousTradingDay(d));
  bar.open = world.PriceAt(item, d, 0);
  bar.last = world.PriceAt(item, d, market::kSessionSeconds);
  // Starting from open and last guarantees that both lie within low and high, whatever the samples
  // below give.
  bar.high = std::max(bar.open, bar.last);
  bar.low = std::min(bar.open, bar.last);
  // Every tenth minute is close enough for a day's range.
  for (int n = 10; n < 240; n += 10) {
    const double p = world.PriceAt(item, d, MinuteSecond(n));
    bar.high = std::max(bar.high, p);
    bar.low = std::min(bar.low, p);
  }
  const double volume = DayVolume(item, d);
  bar.vol = static_cast<int64_t>(volume);
  // Prices the whole volume at the mean of preclose and last: 20000 shares at 10 and 11 give
  // 210000.
  bar.amt = Round(volume * (bar.preclose + bar.last) / 2.0, 0.01);
  // Percent of the shares traded: 20000 of 1000000 is 2. The test of shares also prevents a
  // division by zero.
  bar.tr = item.kind == market::Instrument::kStock && item.shares > 0 ? Round(volume / item.shares * 100.0, 0.01) : 0;
  return bar;
}

std::vector<Bar> DailyBars(const market::World& world, const market::Instrument& item, int64_t last_date) {
  // Series are asked again and again (every package, every query): keep the
  // latest few.  A past day's bar never changes.
  struct Entry {
    // Entries are matched by this address and last_date alone, so instruments must stay where they
    // are and one World must serve the whole process.
    const market::Instrument* item;
    int64_t last_date;
    std::vector<Bar> bars;
  };
  static std::mutex mutex;
  static std::list<Entry> recent;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
      if (it->item != &item || it->last_date != last_date) continue;
      // Moves the hit to the front without copying; the iterator stays valid, so it can still be
      // read below.
      recent.splice(recent.begin(), recent, it);
      return it->bars;
    }
  }
  // Built without the lock, so a long build does not hold up other callers. Two threads may build
  // the same series; both copies are then kept and use two places.
  std::vector<Bar> bars;
  const QDate end = DateOf(last_date);
  bars.reserve(2000);
  for (QDate d = DateOf(kFirstDate); d.isValid() && d <= end; d = d.addDays(1))
    if (world.IsTradingDay(d)) bars.push_back(DailyBar(world, item, d));
  std::lock_guard<std::mutex> lock(mutex);
  recent.push_front(Entry{&item, last_date, bars});
  // Hits move to the front, so the back holds the entry unused for longest.
  if (recent.size() > 32) recent.pop_back();
  return bars;
}

// Counts the bars of the given period, not always days: consecutive trading days with the same key
// count once.
int TradingDaysUpTo(const market::World& world, int64_t last_date, int period) {
  int count = 0;
  int64_t group = -1;
  const QDate end = DateOf(last_date);
  for (QDate d = DateOf(kFirstDate); d.isValid() && d <= end; d = d.addDays(1)) {
    if (!world.IsTradingDay(d)) continue;
    int week_year = 0;
    const int week = d.weekNumber(&week_year);
    // The week's own year must be used: 30 December 2024 is in week 1 of 2025, key 202501,
    // together with 2 January. The keys have to match those in PeriodBars, or the count would
    // differ from the bars.
    const int64_t key = period == kDay ? DateNumber(d) : (period == kWeek ? week_year * 100 + week : DateNumber(d) / 100);
    if (key != group) ++count;
    group = key;
  }
  return count;
}

// Expects daily bars with the oldest first; both the multipliers and the grouping depend on that
// order.
std::vector<Bar> PeriodBars(const market::Instrument& item, const std::vector<Bar>& daily, int period, int rights) {
  std::vector<double> mult(daily.size(), 1.0);
  if (rights == kForward) {
    // Earlier prices scaled down by every later dividend.
    double m = 1;
    for (size_t i = daily.size(); i-- > 0;) {
      // Stored before the day's own factor is applied, so a dividend day keeps its price. With a
      // 0.97 dividend on the second of three days the multipliers are 0.97, 1 and 1.
      mult[i] = m;
      m *= DividendFactor(item, daily[i].date);
    }
  } else if (rights == kBackward) {
    // Later prices scaled up by every earlier dividend.
    double m = 1;
    for (size_t i = 0; i < daily.size(); ++i) {
      // Here the factor is applied first, so the dividend day is scaled too: the same three days
      // get 1, 1.0309 and 1.0309.
      m /= DividendFactor(item, daily[i].date);
      mult[i] = m;
    }
  }
  std::vector<Bar> adjusted = daily;
  for (size_t i = 0; i < adjusted.size(); ++i) {
    // Untouched days skip the rounding to 0.001 and keep their exact prices. Volume, amount and
    // turnover are never adjusted.
    if (mult[i] == 1.0) continue;
    Bar& b = adjusted[i];
    b.preclose = Round(b.preclose * mult[i], 0.001);
    b.open = Round(b.open * mult[i], 0.001);
    b.high = Round(b.high * mult[i], 0.001);
    b.last = Round(b.last * mult[i], 0.001);
    b.low = Round(b.low * mult[i], 0.001);
  }
  if (period == kDay) return adjusted;
  std::vector<Bar> grouped;
  int64_t group = -1;
  for (const Bar& b : adjusted) {
    int week_year = 0;
    const int week = DateOf(b.date).weekNumber(&week_year);
    const int64_t key = period == kWeek ? week_year * 100 + week : b.date / 100;
    if (key != group) {
      // The first day supplies the group's date, preclose and open, which later days leave alone.
      grouped.push_back(b);
      group = key;
      continue;
    }
    Bar& g = grouped.back();
    g.high = std::max(g.high, b.high);
    g.low = std::min(g.low, b.low);
    g.last = b.last;
    g.vol += b.vol;
    g.amt = Round(g.amt + b.amt, 0.01);
    g.tr = Round(g.tr + b.tr, 0.01);
  }
  return grouped;
}

int PackageSize(int period) { return period == kDay ? 250 : (period == kWeek ? 100 : 40); }

int PackageCount(size_t bars, int period) {
  // Adding size - 1 rounds the division up: 250 daily bars fill one package, 251 need two, and
  // none need none.
  const size_t size = static_cast<size_t>(PackageSize(period));
  return static_cast<int>((bars + size - 1) / size);
}

}  // namespace kline
}  // namespace localservice
