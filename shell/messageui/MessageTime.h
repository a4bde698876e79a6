#pragma once
// Message times are shown in China time whatever the machine's zone.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "widgets/framework/ChinaTime.h"

namespace messageui {

inline uint64_t Minute(uint64_t seconds) { return seconds / 60 * 60; }

inline QString FormatMinute(uint64_t seconds, const char* format) {
  return FennimorUtil::ChinaTime(static_cast<std::int64_t>(seconds)).toString(QString::fromLatin1(format));
}

}  // namespace messageui
