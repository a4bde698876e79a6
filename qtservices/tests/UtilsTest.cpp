/*
 * Pins down the helpers in utils and lumisk: number formatting, weekday names, the MD5 text
 * digest, auto-start, the recorded version and the proxy set-up. The number and digest tests are
 * tables of fixed inputs and results. The others work on shared process state (program folder,
 * registry, http_proxy, Qt's application proxy), so each sets up what it needs, and the proxy
 * tests also put their variable back. Auto-start is checked twice, through the getter and through
 * the desktop entry it leaves on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>

#include "common/Paths.h"
#include "common/TestHooks.h"
#include "testsupport/TestEnv.h"
#include "platform/Autostart.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"
#include "qtservices/Utils.h"

// The unit is picked from the unrounded value: 9999.6 is below 10000, so it gets no unit even
// though it prints as 10000, and 99999999 stays in 万 as 10000.00 instead of becoming 1.00亿.
// Negative values never get a unit here, whatever their size. 15550 is 1.555万 and has to round up
// to 1.56.
TEST(FormatNum, UnitsAndRounding) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {9999.6, "10000"},      {12345, "1.23万"},        {10000, "1.00万"},   {99999999, "10000.00万"},
      {250000000, "2.50亿"},  {-50000, "-50000"},       {0, "0"},           {1234.4, "1234"},
      {123456789, "1.23亿"},  {-300000000, "-300000000"}, {15550, "1.56万"},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::FormatNum(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(CalcNum, ScalesRoundsAndKeepsTheSmallAddend) {
  // 234567 / 10000 = 23.4567, which is 23.5 at one decimal; the remaining 0.0000001 is the addend
  // callers get with the scaled value.
  EXPECT_DOUBLE_EQ(utils::CalcNum(234567, 1), 23.5000001);
  EXPECT_DOUBLE_EQ(utils::CalcNum(234567, 6), utils::CalcNum(234567, 4));
  EXPECT_NEAR(utils::CalcNum(234567, 4), 23.4567, 1e-6);
  // Below 10000 the value comes back unrounded, even though one decimal was asked for; negative
  // values pass through in the same way.
  EXPECT_DOUBLE_EQ(utils::CalcNum(9999.87, 1), 9999.87);
  EXPECT_DOUBLE_EQ(utils::CalcNum(-123456789, 2), -123456789);
  EXPECT_NEAR(utils::CalcNum(345678901, 2), 3.46, 1e-5);

  // CalcUnit has to switch at the same limits as CalcNum, since the number and its unit are two
  // separate calls. 100000000 itself already counts as 亿.
  EXPECT_EQ(utils::CalcUnit(234567), QString::fromUtf8("万"));
  EXPECT_EQ(utils::CalcUnit(9999), QString());
  EXPECT_EQ(utils::CalcUnit(100000000), QString::fromUtf8("亿"));
  EXPECT_EQ(utils::CalcUnit(-500000000), QString());
}

TEST(GetDayOfWeek, ChineseNamesMondayFirst) {
  const char* names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  const QDate monday(2026, 12, 14);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(utils::GetDayOfWeek(monday.addDays(i)), QString::fromUtf8(names[i]));
  // A null date and an impossible one (30 February) are both invalid QDates and give an empty
  // name.
  EXPECT_EQ(utils::GetDayOfWeek(QDate()), QString());
  EXPECT_EQ(utils::GetDayOfWeek(QDate(2026, 2, 30)), QString());
}

TEST(EncryptMd5, KeepsTheServersBytes) {
  struct Case { const wchar_t* text; const char* digest; };
  const Case cases[] = {
      {L"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {L"0", "cfcd208495d565ef66e7dff9f98764da"},
      // "中文" is 2 UTF-16 units: only its first 2 UTF-8 bytes (E4 B8) count.
      {L"中文", "ae3c8c42dde85f557dea5c4b9e07663e"},
      // One non-BMP character is 2 units: again the first 2 of its 4 bytes (F0 9F).
      {L"\U0001F600", "488b53197c272f240fe59f0142c2150b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lumisk::Encrypt_MD5(c.text), QString::fromLatin1(c.digest).toStdWString());
  }
  EXPECT_EQ(lumisk::Encrypt_MD5(L""), L"");
  // A null pointer is accepted and gives the same result as an empty text.
  EXPECT_EQ(lumisk::Encrypt_MD5(nullptr), L"");
  // The id is hashed as its decimal text, so 0 has the digest of "0" above. The largest 32-bit
  // value shows that it is printed as unsigned, not as -1.
  EXPECT_EQ(lumisk::EncryptUserId(0), L"cfcd208495d565ef66e7dff9f98764da");
  EXPECT_EQ(lumisk::EncryptUserId(4294967295u), lumisk::Encrypt_MD5(L"4294967295"));
}

// Exactly the texts whose digest is that of all their UTF-8 bytes count as covered.
TEST(EncryptMd5, CoversAllExactlyWhenTheDigestTakesEveryByte) {
  const struct {
    const wchar_t* text;
    bool covered;
  } cases[] = {
      {L"123456", true},       {L"Secret_1 !~", true},        {L"\x7f", true},
      {L"\u043f\u0430\u0440\u043e\u043b\u044c123", false},  // Cyrillic "parol" + 123
      {L"abc\u00e9", false},   {L"\u4e2d\u6587", false},      {L"a\U0001F600", false},
  };
  // Each text is checked twice against the same flag: once on the predicate and once by comparing
  // the real digest with one taken over all the UTF-8 bytes. The predicate therefore cannot drift
  // away from what Encrypt_MD5 does.
  for (const auto& c : cases) {
    const QByteArray whole = QString::fromWCharArray(c.text).toUtf8();
    const std::wstring digest =
        QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Md5).toHex()).toStdWString();
    EXPECT_EQ(c.covered, lumisk::Encrypt_MD5CoversAll(c.text)) << whole.toStdString();
    EXPECT_EQ(c.covered, lumisk::Encrypt_MD5(c.text) == digest) << whole.toStdString();
  }
  EXPECT_TRUE(lumisk::Encrypt_MD5CoversAll(L""));
  EXPECT_TRUE(lumisk::Encrypt_MD5CoversAll(nullptr));
}

namespace {
// Points the program folder at a folder of the test's home (with a blank in
// its name) and undoes it afterwards.
struct ProgramFolder {
  std::wstring path;
  ProgramFolder() : path(QString::fromStdString(testsupport::TestHome() + "/My Apps/bin").toStdWString()) {
    common::testing::SetAppDirForTest(path);
    common::testing::ResetTestModeForTest();
  }
  // Runs on an early return from a failed ASSERT too, so the folder does not leak into later
  // tests. The reset goes with both folder changes, because the switch file is looked for in the
  // program folder.
  ~ProgramFolder() {
    common::testing::SetAppDirForTest(L"");
    common::testing::ResetTestModeForTest();
  }
};
}  // namespace

TEST(AutoStart, SetGetRemoveWithAQuotedProgramPath) {
  ProgramFolder folder;
  EXPECT_FALSE(utils::GetAutoStartState());
  utils::SetAutoStartState(true);
  EXPECT_TRUE(utils::GetAutoStartState());

  const std::string file = platform::autostart::FilePath(L"Hollorin.Quorvane.exe");
  platform::desktop::Entry entry;
  ASSERT_TRUE(platform::desktop::Read(file, &entry));
  // The blank in "My Apps" would split an unquoted path into two arguments. This is an ASSERT
  // because entry.exec[0] is read next.
  ASSERT_EQ(entry.exec.size(), 1u);
  EXPECT_EQ(QString::fromStdString(entry.exec[0]), QString::fromStdWString(folder.path + L"/quorvane"));
  // The session's start-up list shows the product, with its icon.
  EXPECT_EQ(entry.name, "Quorvane");
  EXPECT_EQ(entry.icon, "quorvane");
  std::vector<std::string> argv;
  const std::string text = testsupport::ReadFile(file);
  const std::size_t at = text.find("\nExec=");
  ASSERT_NE(at, std::string::npos);
  // "\nExec=" is 6 characters long, so the value starts at at + 6. The search for the line's end
  // starts at at + 1 to step over the newline that was just matched.
  const std::string exec = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  EXPECT_EQ(exec.front(), '"') << exec;
  ASSERT_TRUE(platform::desktop::ParseExecValue(exec, &argv));
  EXPECT_EQ(argv, entry.exec);

  utils::SetAutoStartState(false);
  EXPECT_FALSE(utils::GetAutoStartState());
  // Removing an entry that is already gone must be harmless.
  utils::SetAutoStartState(false);
  EXPECT_FALSE(utils::GetAutoStartState());
}

TEST(QuorvaneVersion, ReadsWhatTheInstallerRecorded) {
  // Has to come before the SetString below: it covers the case where nothing is recorded yet.
  EXPECT_EQ(utils::GetQuorvaneVersion(), QString());
  ASSERT_TRUE(platform::registry::SetString(
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane", L"DisplayVersion",
      L"3.2.0.17"));
  EXPECT_EQ(utils::GetQuorvaneVersion(), QString("3.2.0.17"));
}

TEST(InitSystempProxy, LeavesTheProxyAloneWithoutTheTestSwitch) {
  qputenv("http_proxy", "http://127.0.0.1:9");
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  utils::InitSystempProxy(L"http://127.0.0.1:1/");
  utils::InitSystempProxy(nullptr);
  EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
  qunsetenv("http_proxy");
}

TEST(InitSystempProxy, UsesTheSystemProxyWithTheTestSwitchOn) {
  ProgramFolder folder;
  // QFile::open does not create missing folders, so the program folder is made first.
  QDir().mkpath(QString::fromStdWString(folder.path));
  QFile brum(QString::fromStdWString(folder.path + L"/brumtest"));
  ASSERT_TRUE(brum.open(QIODevice::WriteOnly));
  brum.write("[test]\nTestNetwork=1\n");
  // Closing flushes the switch to disk before InitSystempProxy runs.
  brum.close();
  qputenv("http_proxy", "http://127.0.0.1:9");
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  utils::InitSystempProxy(L"http://127.0.0.1:1/");
  // A copy is kept so that the variable and the application proxy can be put back before the
  // checks.
  const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
  qunsetenv("http_proxy");
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
  EXPECT_EQ(proxy.hostName(), QString("127.0.0.1"));
  // Port 9 comes from http_proxy; the address passed in has port 1, so it was not taken for the
  // proxy.
  EXPECT_EQ(proxy.port(), 9);
}
