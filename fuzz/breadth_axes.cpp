// The market-breadth tiles' count axes over counts from the service (any
// 32-bit number, 4 bytes each): the drawn counts lie on the axis, between
// its 0 and its top, and the tops keep their steps.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BreadthAxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double maximum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    int32_t count;
    std::memcpy(&count, data + i, 4);
    const double drawn = stock::DrawnCount(count);
    if (!(drawn >= 0) || (count >= 0 && drawn != count)) __builtin_trap();
    maximum = std::max(maximum, drawn);
  }
  const double updown = stock::UpdownAxisTop(maximum);
  if (!std::isfinite(updown) || updown <= maximum || updown < 500 || std::fmod(updown, 500) != 0) __builtin_trap();
  const double strength = stock::StrengthAxisTop(maximum);
  if (!std::isfinite(strength) || strength <= maximum || (strength != 50 && std::fmod(strength, 100) != 0))
    __builtin_trap();
  return 0;
}
