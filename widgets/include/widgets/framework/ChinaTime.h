#pragma once
// Shown times and "today": China time, the zone of the market's dates,
// whatever the machine's zone, and the server clock rather than the
// machine's, so that every page agrees with the market pages.
#include <QDate>
#include <QDateTime>

#include <cstdint>

#include "widgets/Export.h"

namespace FennimorUtil {

// A time (seconds since 1970) in China time: every time the client shows
// goes through it.
FENNIMOR_EXPORT QDateTime ChinaTime(std::int64_t seconds);
// A flash's time, and any other the service sends as it sends its flashes'
// (a 64-bit field whose low 32 bits are the seconds since 1970), in China
// time.
FENNIMOR_EXPORT QDateTime FlashTime(std::uint64_t field);
// The server clock now, in China time, and its date: every "now" and
// "today" that shown times are compared with.
FENNIMOR_EXPORT QDateTime ServerNow();
FENNIMOR_EXPORT QDate ServerToday();

}  // namespace FennimorUtil
