#pragma once

#include <chrono>

#include "base/Export.h"

namespace base {

// Long timing constants (poll periods, heartbeat cycles, refresh intervals)
// pass through here so tests can run them fast: the environment variable
// QUORVANE_TIME_SCALE (a factor such as 0.01) scales every such constant.
// Read once; 1.0 when unset or invalid.
FENDREL_EXPORT double TimeScale();

// `ms` scaled by TimeScale(), at least 1 ms when `ms` is positive.
FENDREL_EXPORT std::chrono::milliseconds ScaledMs(long long ms);

}  // namespace base
