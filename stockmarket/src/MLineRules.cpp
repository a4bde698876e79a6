/*
 * Turns the server's minute-line replies into days of per-minute values and keeps a date-ordered
 * cache of such days. Both reply parsers hand each day's array to ParseMinutes, which carries its
 * running state from one minute to the next; the history parser also passes an average from day to
 * day. StoreMLineDays fills the cache that LookUpMLineDays searches, and both depend on its
 * ascending dates.
 */
#include "MLineRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "JsonRead.h"
#include "common/MarketStatus.h"
#include "qtservices/Reply.h"

namespace stock {
namespace {

constexpr double kTolerance = 0.001;

}  // namespace

// The running totals start at zero on each call, so one call must cover a whole day; a day split
// over two calls would count its earlier volume again.
void ParseMinutes(const QJsonArray& minutes, double carried, MLineDay* day) {
  uint64_t highest_volume = 0;
  double highest_amount = 0;
  double weighted = 0;
  day->minutes.reserve(day->minutes.size() + static_cast<size_t>(minutes.size()));
  const MLineItem* previous = nullptr;
  for (int i = 0; i < minutes.size(); ++i) {
    const QJsonObject object = minutes.at(i).toObject();
    MLineItem item;
    item.time = object.value(QStringLiteral("min")).toInt(0);
    if (item.time == 0) item.time = object.value(QStringLiteral("time")).toInt(0);
    const uint64_t cumulative_volume = reply::UInt64(object.value(QStringLiteral("vol")));
    const double cumulative_amount = object.value(QStringLiteral("amt")).toDouble();
    // Must be set before the price fallback below, which uses it when the first minute has no
    // price.
    if (i == 0) day->preclose = object.value(QStringLiteral("preclose")).toDouble();
    double price = object.value(QStringLiteral("last")).toDouble();
    item.qrr = object.value(QStringLiteral("qrr")).toDouble();
    // A minute without a price repeats the last known one, so the line stays flat instead of
    // dropping to zero.
    if (std::fabs(price) < kTolerance) price = previous ? previous->price : day->preclose;
    item.price = price;
    // Measured against the highest total so far, so a total that falls back gives 0 and is not
    // counted twice: totals 100, 90, 130 give 100, 0, 30.
    item.volume = cumulative_volume > highest_volume ? cumulative_volume - highest_volume : 0;
    item.amount = cumulative_amount > highest_amount + kTolerance ? cumulative_amount - highest_amount : 0;
    weighted += static_cast<double>(item.volume) * price;
    // Volume-weighted average: 100 traded at 10, then a total of 300 at 11, gives (1000 + 2200) /
    // 300 = 10.67. While the total is 0 there is nothing to divide by, so the previous average, or
    // for the first minute its price, stands in.
    if (cumulative_volume != 0)
      item.average = weighted / static_cast<double>(cumulative_volume);
    else if (previous)
      item.average = previous->average;
    else
      item.average = std::fabs(price) < kTolerance ? carried : price;
    item.change = price - day->preclose;
    item.change_ratio = day->preclose != 0 ? item.change * 100 / day->preclose : 0;
    // The first minute is compared with preclose, a tie counting as rising; a later minute at an
    // unchanged price keeps the direction of the one before.
    if (!previous)
      item.rising = price >= day->preclose - kTolerance;
    else if (std::fabs(price - previous->price) < kTolerance)
      item.rising = previous->rising;
    else
      item.rising = price > previous->price + kTolerance;
    if (cumulative_volume > highest_volume) highest_volume = cumulative_volume;
    if (cumulative_amount > highest_amount) highest_amount = cumulative_amount;
    day->minutes.push_back(item);
    previous = &day->minutes.back();
  }
}

std::vector<StockMLineData> ParseTodayMLines(const QJsonObject& root) {
  std::vector<StockMLineData> records;
  const QJsonObject payload = root.value(QStringLiteral("data")).toObject();
  if (payload.isEmpty()) return records;
  const uint32_t date = json::DigitsNumber(payload.value(QStringLiteral("date")).toString());
  for (const QJsonValue& element : payload.value(QStringLiteral("list")).toArray()) {
    const QJsonObject object = element.toObject();
    // Each element is an object whose first key is the symbol and whose value is the minute array.
    // The empty test must come first, as begin() of an empty object has nothing to read.
    if (object.isEmpty() || object.begin().value().isNull() || object.begin().value().isUndefined()) continue;
    StockMLineData record;
    record.symbol = object.begin().key().toStdWString();
    MLineDay day;
    day.date = date;
    ParseMinutes(object.begin().value().toArray(), 0, &day);
    record.days.push_back(std::move(day));
    records.push_back(std::move(record));
  }
  return records;
}

std::list<MLineDay> ParseHistoryMLines(const QJsonObject& root, int max_days) {
  std::list<MLineDay> days;
  const QJsonObject payload = root.value(QStringLiteral("data")).toObject();
  if (payload.isEmpty() || max_days <= 0) return days;
  const QJsonArray list = payload.value(QStringLiteral("list")).toArray();
  // Newest first: the days asked for are the first ones.  One older day is
  // read as well, for the average it carries into the oldest kept day.
  const int read = std::min(list.size(), max_days + 1);
  double carried = 0;
  // Runs backwards to go from oldest to newest. With max_days 3 and ten days listed, indexes 3 to
  // 0 are read, and index 3 only supplies the average.
  for (int i = read - 1; i >= 0; --i) {
    const QJsonObject object = list.at(i).toObject();
    if (object.isEmpty() || object.begin().key().isEmpty()) continue;
    MLineDay day;
    day.date = json::DigitsNumber(object.begin().key());
    ParseMinutes(object.begin().value().toArray(), carried, &day);
    // A day without minutes passes the average of the day before it on.
    if (!day.minutes.empty()) carried = day.minutes.back().average;
    if (i < max_days) days.push_back(std::move(day));
  }
  return days;
}

std::list<MLineDay> LookUpMLineDays(const std::list<MLineDay>& cached, unsigned long date, int count) {
  std::list<MLineDay> out;
  if (cached.empty() || count <= 0) return out;
  const unsigned long before = stock::GetLastTradingDate(date);
  // The oldest cached day must be strictly earlier than the trading day sought; an equal date also
  // counts as a miss.
  if (!(cached.front().date < before)) return out;
  auto last = cached.begin();
  while (last != cached.end() && last->date < before) ++last;
  if (last == cached.end()) return out;
  auto first = last;
  ++last;  // one past P
  // Stops at the start of the cache, so fewer than `count` days may come back.
  for (int n = 1; n < count && first != cached.begin(); ++n) --first;
  out.assign(first, last);
  return out;
}

void StoreMLineDays(std::list<MLineDay>& cached, const std::list<MLineDay>& days) {
  // The days come from the server: put them in order first (the first of
  // equal dates counts), then merge in one pass over the cache.
  std::vector<const MLineDay*> sorted;
  sorted.reserve(days.size());
  for (const MLineDay& day : days) sorted.push_back(&day);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const MLineDay* a, const MLineDay* b) { return a->date < b->date; });
  auto it = cached.begin();
  const MLineDay* previous = nullptr;
  // Neither list is rescanned: dates only grow, and inserting into a std::list leaves `it` valid,
  // still at the first later day.
  for (const MLineDay* day : sorted) {
    if (previous && previous->date == day->date) continue;
    previous = day;
    while (it != cached.end() && it->date < day->date) ++it;
    if (it == cached.end() || it->date != day->date) cached.insert(it, *day);
  }
}

}  // namespace stock
