#pragma once
// The count axes of the market-breadth tiles.  Counts come from the service
// as any 32-bit number, so the axis is worked out in double (a count near
// the int limit plus the axis' headroom does not fit an int) and a count is
// drawn no lower than the axis' 0.
#include <algorithm>
#include <cmath>

namespace stock {

// A count as drawn on an axis that starts at 0.
inline double DrawnCount(double count) { return std::isnan(count) ? 0 : std::max(count, 0.0); }

// The up-and-down distribution: a tenth above the tallest bar, rounded down
// to five hundreds, and five hundred more.
inline double UpdownAxisTop(double maximum) {
  return std::floor(DrawnCount(maximum) * 1.1 / 500) * 500 + 500;
}

// The strength rating: 50 up to 45, 100 up to 95, above that the hundreds of
// the largest count plus 5, and a hundred more.
inline double StrengthAxisTop(double maximum) {
  maximum = DrawnCount(maximum);
  if (maximum > 95) return std::floor((maximum + 5) / 100) * 100 + 100;
  return maximum > 45 ? 100 : 50;
}

}  // namespace stock
