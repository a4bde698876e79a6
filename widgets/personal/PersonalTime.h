#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace personal {

// Seconds since 1970 (taken as an unsigned 32-bit number) in local time,
// "yyyy-MM-dd  hh:mm" with two blanks.
inline QString DisplayTime(uint64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(seconds)).toString("yyyy-MM-dd  hh:mm");
}

}  // namespace personal
