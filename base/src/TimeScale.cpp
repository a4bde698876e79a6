/*
 * Stretches or shrinks millisecond waits by a factor read from the environment, falling back to
 * 1.0 when the text is unusable.
 */
#include "base/TimeScale.h"

#include <cmath>
#include <cstdlib>

namespace base {

double TimeScale() {
  static const double scale = [] {
    const char* text = std::getenv("QUORVANE_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value) || value <= 0.0) return 1.0;
    return value;
  }();
  return scale;
}

std::chrono::milliseconds ScaledMs(long long ms) {
  if (ms <= 0) return std::chrono::milliseconds(ms);
  // With a scale of 0.001, 100 ms rounds to 0 and is raised to 1, so a positive wait stays
  // positive.
  const long long scaled = std::llround(static_cast<double>(ms) * TimeScale());
  return std::chrono::milliseconds(scaled < 1 ? 1 : scaled);
}

}  // namespace base
