/*
 * Gives the time-axis widgets their timeline publisher and current day, each from a file-wide
 * override when one is set and otherwise from the live source.
 */
#include "news/timeaxis/Services.h"

#include <QDateTime>

#include "newscenter/NewsCenter.h"
#include "shell/TelegraphWidgetDay.h"  // telegraph::FlashTime: China time of a stamp

namespace timeaxis {
namespace {
std::function<ITimelinePublisher*()> g_timeline;
QDate g_today;
}  // namespace

ITimelinePublisher* Timeline() { return g_timeline ? g_timeline() : GetTimelinePublisher(); }
void SetTimelineForTest(std::function<ITimelinePublisher*()> timeline) { g_timeline = std::move(timeline); }

QDate Today() {
  // A default QDate is invalid, so the clock counts until an override is set.
  if (g_today.isValid()) return g_today;
  return telegraph::FlashTime(static_cast<uint64_t>(QDateTime::currentSecsSinceEpoch())).date();
}

void SetTodayForTest(const QDate& today) { g_today = today; }

}  // namespace timeaxis
