#pragma once
// Message times are shown in China time whatever the machine's zone.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "common/TimeUtils.h"

namespace messageui {

inline uint64_t Minute(uint64_t seconds) { return seconds / 60 * 60; }

inline QString FormatMinute(uint64_t seconds, const char* format) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::OffsetFromUTC,
                                       static_cast<int>(common::kChinaUtcOffsetSeconds))
      .toString(QString::fromLatin1(format));
}

}  // namespace messageui
