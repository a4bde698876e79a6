#pragma once

#include <string>

#include <QDate>
#include <QString>

namespace utils {

// Numbers with the Chinese units 万 (10^4) and 亿 (10^8); negative values are
// never scaled.
QString FormatNum(double value);
QString CalcUnit(double value);
double CalcNum(double value, int decimals);

// "星期一" ... "星期日"; empty for an invalid date.
QString GetDayOfWeek(const QDate& date);

// Start with the session: an XDG autostart entry for the client program.
bool GetAutoStartState();
void SetAutoStartState(bool on);

// The installed version as the installer recorded it; empty when absent.
QString GetQuorvaneVersion();

// With the test switch TestNetwork on, Qt's network classes go through the
// system proxy for `address`; otherwise nothing changes.
void InitSystempProxy(const wchar_t* address);

}  // namespace utils

namespace lumisk {

// Lower-case hexadecimal MD5 of the first n UTF-8 bytes of the text, n being
// its length in UTF-16 code units (the whole text for ASCII).  The server
// checks password digests made this way, so the bytes must stay as they are.
std::wstring Encrypt_MD5(const wchar_t* text);
std::wstring EncryptUserId(unsigned int id);

}  // namespace lumisk
