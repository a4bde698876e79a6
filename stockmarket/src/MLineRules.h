#pragma once
// The minute-line subject's rules that need no network: the minute parser,
// the replies of the today and history requests, and the day cache.
#include <list>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

#include "stockmarket/MLineTypes.h"

namespace stock {

// Reads minute objects into `day` (minutes appended, preclose from the first
// minute).  The server sends cumulative volume and amount; the minutes get
// per-minute values and the running average.  `carried` is the average a
// first minute without price and volume starts from.
void ParseMinutes(const QJsonArray& minutes, double carried, MLineDay* day);

// "/pc/rt/get_day_time": one record per listed symbol, each with one day.
std::vector<StockMLineData> ParseTodayMLines(const QJsonObject& root);

// "/pc/rt/get_choice_htime" (days newest first): the newest `max_days` days
// the reply holds (the days asked for; a longer list is cut), oldest first,
// each day's average carried from the day before.
std::list<MLineDay> ParseHistoryMLines(const QJsonObject& root, int max_days);

// The cached days that answer "`count` days before `date`": up to `count`
// days ending with the first cached day at or after the trading day before
// `date`; empty when the cache does not reach back that far.
std::list<MLineDay> LookUpMLineDays(const std::list<MLineDay>& cached, unsigned long date, int count);

// Adds `days` to the ascending cache, in date order whatever order they come
// in; a date already cached keeps its cached day, and of equal dates in
// `days` the first counts.  One pass over the cache.
void StoreMLineDays(std::list<MLineDay>& cached, const std::list<MLineDay>& days);

}  // namespace stock
