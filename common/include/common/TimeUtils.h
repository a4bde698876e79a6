#pragma once

// Date numbers (yyyymmdd), times (64-bit seconds since 1970 UTC), the server
// clock and the window-to-front hook.
//
// Every conversion between a time and a date number, weekday or clock time
// is made in China Standard Time (UTC+8, no daylight saving) whatever the
// machine's time zone, because the trading calendar and the session phases
// are those of the Shanghai and Shenzhen exchanges.
#include <cstdint>
#include <functional>
#include <string>

#include "common/Export.h"

namespace common {

constexpr std::int64_t kChinaUtcOffsetSeconds = 8 * 3600;

// year = date / 10000, month = (date % 10000) / 100, day = date % 100.
TALLOMIR_EXPORT void AnalyzeDate(unsigned long date, int& year, int& month, int& day);

// The time of `date` at hour:minute:second (China time).  Fields out of range
// are normalised (day 0 is the last day of the previous month, month 13 the
// January of the next year, second 60 the next minute); -1 when the date
// cannot be represented.
TALLOMIR_EXPORT std::int64_t DateToTime(unsigned long date, int hour, int minute, int second);

// The China-time date of `time` as yyyymmdd; 0 when it cannot be converted.
TALLOMIR_EXPORT unsigned long TimeToDate(std::int64_t time);

// China-time calendar fields of a time; false when it cannot be converted.
struct ClockFields {
  int year = 0, month = 0, day = 0;     // month 1-12
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;                      // 0 Sunday .. 6 Saturday
};
TALLOMIR_EXPORT bool TimeToFields(std::int64_t time, ClockFields& fields);

// `time` in China time formatted with a wcsftime pattern; at most 35
// characters, otherwise (or when the time cannot be converted) empty.
TALLOMIR_EXPORT std::wstring FormatTime(std::int64_t time, const std::wstring& pattern);

// True when both dates lie in the same Sunday-to-Saturday week.
TALLOMIR_EXPORT bool IsSameWeek(unsigned long date1, unsigned long date2);

// Midnight of the server date moved by the given numbers of years, months
// and days (the sums are normalised like DateToTime).
TALLOMIR_NO_EXPORT std::int64_t MoveTimeRelativeNow(int years, int months, int days);

// The server clock.  SyncServerTime records the server's time together with
// a monotonic tick; GetCurrentServerTime then runs on from it in whole
// seconds.  Before the first synchronisation it follows the system clock.
TALLOMIR_EXPORT void SyncServerTime(std::int64_t server_time);
TALLOMIR_EXPORT std::int64_t GetCurrentServerTime();
TALLOMIR_EXPORT unsigned long GetCurrentServerDate();

// Brings a window to the front and shows it without leaving it topmost.
// The library knows no windows: the GUI layer installs the hook (taking the
// window pointer it was handed); without a hook the call does nothing.
using WindowTopHook = std::function<void(void* window)>;
TALLOMIR_EXPORT void SetWindowTopHook(WindowTopHook hook);
TALLOMIR_EXPORT void SetWindowTop(void* window);

}  // namespace common
