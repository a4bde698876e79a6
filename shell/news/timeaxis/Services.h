#pragma once

#include <functional>

#include <QDate>

class ITimelinePublisher;

// What the time-axis widgets call: the news service's timeline publisher
// (unless a test put another in) and today's date in China time.
namespace timeaxis {

ITimelinePublisher* Timeline();
void SetTimelineForTest(std::function<ITimelinePublisher*()> timeline);
QDate Today();
// A test fixes "now" with a valid date; an invalid one returns to the clock.
void SetTodayForTest(const QDate& today);

}  // namespace timeaxis
