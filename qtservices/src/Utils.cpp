/*
 * Independent helpers for the client. Numbers are shortened to units of 万 (ten thousand) and 亿 (a
 * hundred million), and dates are turned into Chinese weekday names. Others switch the autostart
 * entry, read the installed version from the registry, and take over the system proxy when a test
 * setting asks for it. The MD5 helpers turn text and user ids into hex digests.
 */
#include "qtservices/Utils.h"

#include <cmath>
#include <string>

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

#include "common/Identity.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/Registry.h"

namespace utils {

namespace {

constexpr double kWan = 10000.0;
constexpr double kYi = 100000000.0;

// Rounds halves up in size, with a small nudge for values that binary fractions hold just too low:
// 1.005 at 2 decimals becomes 100.5001, then 101, then 1.01. More than 4 decimals count as 4. The
// second nudge leaves a tiny excess in the result, so print it with fixed decimals.
double RoundTo(double x, int decimals) {
  const int n = decimals < 4 ? decimals : 4;
  const bool negative = x < -0.000001;
  double v = (negative ? -x : x) + 0.000001;
  for (int i = 0; i < n; ++i) v *= 10;
  v = std::floor(v + 0.5);
  v += 0.000001;
  for (int i = 0; i < n; ++i) v /= 10;
  return negative ? -v : v;
}

}  // namespace

// Pairs with CalcUnit, which must keep the same limits: 12345 at 2 decimals gives 1.23 here and 万
// there. Below 10000, negatives included, the value comes back unrounded.
double CalcNum(double value, int decimals) {
  if (value < kWan) return value;
  if (value < kYi) return RoundTo(value / kWan, decimals);
  return RoundTo(value / kYi, decimals);
}

QString CalcUnit(double value) {
  if (value < kWan) return QString();
  if (value < kYi) return QString::fromUtf8("万");
  return QString::fromUtf8("亿");
}

// Number and unit in one text: 123456789 gives "1.23亿", while 1234.6 gives "1235" with no unit.
QString FormatNum(double value) {
  if (value < kWan) return QString::number(value, 'f', 0);
  if (value < kYi) return QString::number(RoundTo(value / kWan, 2), 'f', 2) + QString::fromUtf8("万");
  return QString::number(RoundTo(value / kYi, 2), 'f', 2) + QString::fromUtf8("亿");
}

QString GetDayOfWeek(const QDate& date) {
  static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  if (!date.isValid()) return QString();
  const int day = date.dayOfWeek();  // 1 = Monday
  if (day < 1 || day > 7) return QString();
  return QString::fromUtf8(kNames[day - 1]);
}

}  // namespace utils

namespace utils {

namespace {
const wchar_t kAutoStartName[] = L"Hollorin.Quorvane.exe";
const wchar_t kUninstallKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane";
}  // namespace

bool GetAutoStartState() { return platform::autostart::Get(kAutoStartName, nullptr); }

void SetAutoStartState(bool on) {
  if (!on) {
    platform::autostart::Remove(kAutoStartName);
    return;
  }
  const std::wstring dir = common::AppDir();
  // With no program folder known, the existing entry is left as it was.
  if (dir.empty()) return;
  // Quoted as one argument, so a folder with blanks stays one program path.
  platform::autostart::Set(kAutoStartName, platform::JoinCommandLine({dir + L"/quorvane"}), L"Quorvane");
}

QString GetQuorvaneVersion() {
  std::wstring version;
  if (!platform::registry::GetString(kUninstallKey, L"DisplayVersion", &version)) return QString();
  return QString::fromStdWString(version);
}

void InitSystempProxy(const wchar_t* address) {
  if (!common::GetTestValueBool(L"TestNetwork", false)) return;
  const QUrl url(address ? QString::fromWCharArray(address) : QString());
  const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
  // Applies to the whole process; only the first proxy of the list is used.
  if (!proxies.isEmpty()) QNetworkProxy::setApplicationProxy(proxies.first());
}

}  // namespace utils

namespace lumisk {

// Null or empty text gives an empty result, not the digest of nothing.
std::wstring Encrypt_MD5(const wchar_t* text) {
  if (!text || !*text) return std::wstring();
  const std::wstring wide(text);
  const std::string utf8 = common::ws2s(wide);
  // The digest covers at most as many bytes as the text has UTF-16 units. ASCII is covered whole;
  // two characters of three UTF-8 bytes each have only 2 of their 6 bytes hashed.
  std::size_t n = common::Utf16Length(wide);
  if (n > utf8.size()) n = utf8.size();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(utf8.data(), int(n)), QCryptographicHash::Md5).toHex();
  return QString::fromLatin1(digest).toStdWString();
}

// Tells whether Encrypt_MD5 hashes the whole text, which pure ASCII ensures with one byte per
// unit.
bool Encrypt_MD5CoversAll(const wchar_t* text) {
  if (!text) return true;
  for (; *text; ++text) {
    // The unsigned cast makes a negative wchar_t count as outside ASCII.
    if (static_cast<unsigned long>(*text) > 0x7F) return false;
  }
  return true;
}

std::wstring EncryptUserId(unsigned int id) { return Encrypt_MD5(std::to_wstring(id).c_str()); }

}  // namespace lumisk
