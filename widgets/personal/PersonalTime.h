#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "widgets/framework/ChinaTime.h"

namespace personal {

// Seconds since 1970 (taken as an unsigned 32-bit number) in China time, as
// every shown time, "yyyy-MM-dd  hh:mm" with two blanks.
inline QString DisplayTime(uint64_t seconds) {
  return FennimorUtil::ChinaTime(static_cast<uint32_t>(seconds)).toString("yyyy-MM-dd  hh:mm");
}

}  // namespace personal
