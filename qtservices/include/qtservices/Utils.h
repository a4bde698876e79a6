#pragma once

#include <string>

#include <QDate>
#include <QString>

#include "qtservices/Export.h"

namespace utils {

// Numbers with the Chinese units 万 (10^4) and 亿 (10^8); negative values are
// never scaled.
LUMISK_EXPORT QString FormatNum(double value);
LUMISK_EXPORT QString CalcUnit(double value);
LUMISK_NO_EXPORT double CalcNum(double value, int decimals);

// "星期一" ... "星期日"; empty for an invalid date.
LUMISK_EXPORT QString GetDayOfWeek(const QDate& date);

// Start with the session: an XDG autostart entry for the client program.
LUMISK_EXPORT bool GetAutoStartState();
LUMISK_EXPORT void SetAutoStartState(bool on);

// The installed version as the installer recorded it; empty when absent.
LUMISK_NO_EXPORT QString GetQuorvaneVersion();

// With the test switch TestNetwork on, Qt's network classes go through the
// system proxy for `address`; otherwise nothing changes.
LUMISK_EXPORT void InitSystempProxy(const wchar_t* address);

}  // namespace utils

namespace lumisk {

// Lower-case hexadecimal MD5 of the first n UTF-8 bytes of the text, n being
// its length in UTF-16 code units (the whole text for ASCII).  The server
// checks password digests made this way, so the bytes must stay as they are.
LUMISK_EXPORT std::wstring Encrypt_MD5(const wchar_t* text);
// True when Encrypt_MD5 covers every byte of the text: it is plain ASCII.
// Any other character makes the UTF-8 longer than the count, so the digest
// would leave the text's end out.
LUMISK_EXPORT bool Encrypt_MD5CoversAll(const wchar_t* text);
LUMISK_EXPORT std::wstring EncryptUserId(unsigned int id);

}  // namespace lumisk
