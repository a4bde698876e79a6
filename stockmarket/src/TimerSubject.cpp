/*
 * Gives the subjects a clock in units of 100 ns, which an atomic hook can replace, and a polling
 * interval that lasts until the next market status but at most kMaxIntervalSeconds.
 */
#include "stockmarket/TimerSubject.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "common/MarketStatus.h"
#include "common/TimeUtils.h"

namespace stock {
namespace {
std::atomic<std::int64_t (*)()> g_clock{nullptr};
}

std::int64_t SubjectClockNow() {
  if (auto* hook = g_clock.load()) return hook();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

int MarketPhaseInterval() {
  const long span = TimeSpanToNextMarketStatus(static_cast<unsigned long>(common::GetCurrentServerTime()));
  return static_cast<int>(std::min<long>(span, kMaxIntervalSeconds));
}

namespace testing {
// Passing null brings the steady clock back.
void SetSubjectClockForTest(std::int64_t (*now_100ns)()) { g_clock.store(now_100ns); }
}  // namespace testing

}  // namespace stock
