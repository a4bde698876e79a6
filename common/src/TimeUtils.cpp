/*
 * Converts between UTC seconds, packed yyyymmdd dates and China wall-clock fields, and keeps a
 * running estimate of the server's time. The conversions shift by a fixed offset and use UTC
 * library calls, so the machine's time zone plays no part. A sync stores a server time together
 * with a tick, and later readings add the time elapsed since that tick. Separately, a callback
 * under its own lock receives windows passed to SetWindowTop.
 */
#include "common/TimeUtils.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <mutex>

#include "TestSeam.h"

namespace common {
namespace {

bool ToChinaTm(std::int64_t time, std::tm& out) {
  // A server time at the end of the range has no China clock (the shift
  // would overflow).
  if (time > std::numeric_limits<std::int64_t>::max() - kChinaUtcOffsetSeconds) return false;
  const std::time_t shifted = static_cast<std::time_t>(time + kChinaUtcOffsetSeconds);
  if (!gmtime_r(&shifted, &out)) return false;
  // gmtime_r describes its result as UTC, so offset and zone are set by hand for patterns that
  // print them.
  out.tm_gmtoff = kChinaUtcOffsetSeconds;
  out.tm_zone = "CST";
  return true;
}

struct ServerClock {
  // Guards the fields below. base (seconds) and tick (milliseconds) belong to the same moment and
  // mean nothing apart.
  std::mutex lock;
  bool synced = false;
  std::int64_t base = 0;
  std::uint64_t tick = 0;
  std::uint64_t (*tick_source)() = nullptr;
};

// The clock and the hook live until the process ends: poll threads read
// them while it exits.
ServerClock& Clock() {
  static ServerClock* const clock = new ServerClock;
  return *clock;
}

std::uint64_t SteadyMs() {
  using namespace std::chrono;
  // The epoch of steady_clock is arbitrary, so only the difference between two readings has a
  // meaning.
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::mutex& HookLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

WindowTopHook& Hook() {
  static WindowTopHook* const hook = new WindowTopHook;
  return *hook;
}

}  // namespace

void AnalyzeDate(unsigned long date, int& year, int& month, int& day) {
  // Splits by decimal places without a range check: 20161230 gives 2016, 12 and 30.
  year = static_cast<int>(date / 10000);
  month = static_cast<int>((date % 10000) / 100);
  day = static_cast<int>(date % 100);
}

std::int64_t DateToTime(unsigned long date, int hour, int minute, int second) {
  int year, month, day;
  AnalyzeDate(date, year, month, day);
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const std::time_t utc = timegm(&fields);  // normalises fields out of range
  if (utc == static_cast<std::time_t>(-1)) return -1;
  return static_cast<std::int64_t>(utc) - kChinaUtcOffsetSeconds;
}

bool TimeToFields(std::int64_t time, ClockFields& fields) {
  std::tm tm{};
  if (!ToChinaTm(time, tm)) return false;
  fields.year = tm.tm_year + 1900;
  fields.month = tm.tm_mon + 1;
  fields.day = tm.tm_mday;
  fields.hour = tm.tm_hour;
  fields.minute = tm.tm_min;
  fields.second = tm.tm_sec;
  fields.weekday = tm.tm_wday;
  return true;
}

unsigned long TimeToDate(std::int64_t time) {
  ClockFields f;
  // 0 stands for "no date"; a negative year would wrap in the unsigned cast below.
  if (!TimeToFields(time, f) || f.year < 0) return 0;
  return static_cast<unsigned long>(f.year) * 10000 + static_cast<unsigned long>(f.month) * 100 +
         static_cast<unsigned long>(f.day);
}

std::wstring FormatTime(std::int64_t time, const std::wstring& pattern) {
  std::tm tm{};
  if (!ToChinaTm(time, tm)) return std::wstring();
  wchar_t buffer[36];
  // wcsftime returns 0 when text and terminator need more than 36 characters, so the result is
  // then empty.
  const std::size_t n = wcsftime(buffer, 36, pattern.c_str(), &tm);
  return std::wstring(buffer, n);
}

bool IsSameWeek(unsigned long date1, unsigned long date2) {
  if (date1 == date2) return true;
  auto week_start = [](unsigned long date) -> std::int64_t {
    const std::int64_t t = DateToTime(date, 0, 0, 0);
    ClockFields f;
    if (!TimeToFields(t, f)) return t;
    // Weekday 0 is Sunday, so weeks start there: Saturday 20161231 goes back six days to 20161225,
    // while Sunday 20170101 is its own start.
    return t - static_cast<std::int64_t>(f.weekday) * 86400;
  };
  return week_start(date1) == week_start(date2);
}

std::int64_t MoveTimeRelativeNow(int years, int months, int days) {
  int year, month, day;
  AnalyzeDate(GetCurrentServerDate(), year, month, day);
  const long n = static_cast<long>(year + years) * 10000 + static_cast<long>(month + months) * 100 + (day + days);
  return DateToTime(n < 0 ? 0ul : static_cast<unsigned long>(n), 0, 0, 0);
}

void SyncServerTime(std::int64_t server_time) {
  ServerClock& clock = Clock();
  std::lock_guard<std::mutex> guard(clock.lock);
  clock.base = server_time;
  clock.tick = clock.tick_source ? clock.tick_source() : SteadyMs();
  clock.synced = true;
}

std::int64_t GetCurrentServerTime() {
  ServerClock& clock = Clock();
  std::lock_guard<std::mutex> guard(clock.lock);
  if (!clock.synced) return static_cast<std::int64_t>(std::time(nullptr));
  // The tick source runs with the lock held, so it must not call back into this clock.
  const std::uint64_t now = clock.tick_source ? clock.tick_source() : SteadyMs();
  // The division drops the partial second: 2999 ms after the sync add 2.
  return clock.base + static_cast<std::int64_t>((now - clock.tick) / 1000);
}

unsigned long GetCurrentServerDate() { return TimeToDate(GetCurrentServerTime()); }

void SetWindowTopHook(WindowTopHook hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(hook);
}

void SetWindowTop(void* window) {
  WindowTopHook hook;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    // The copy is called after the lock is released, so a hook may install another one without
    // deadlock.
    hook = Hook();
  }
  if (hook && window) hook(window);
}

namespace seam {

void SetServerClockTick(std::uint64_t (*tick_ms)()) {
  ServerClock& clock = Clock();
  std::lock_guard<std::mutex> guard(clock.lock);
  clock.tick_source = tick_ms;
  // A tick from the old source cannot be compared with the new one, so readings use the system
  // time until the next sync.
  clock.synced = false;
  clock.base = 0;
  clock.tick = 0;
}

}  // namespace seam
}  // namespace common
