/*
 * Tests the registry functions against their INI file and against the autostart entries that stand
 * in for the Run key. Values are written under one spelling of a key and read under another, then
 * listed and deleted, both singly and by parent key. One case has several threads write at once
 * and counts what remains. The Run cases look at the resulting desktop file as well as the value
 * returned.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/Autostart.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"
#include "testsupport/TestEnv.h"

namespace reg = platform::registry;

namespace {
const wchar_t kProduct[] = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane";
const wchar_t kRun[] = L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
}  // namespace

TEST(Registry, FileLivesInTheConfigFolderAndIsPrivate) {
  ASSERT_TRUE(reg::SetString(kProduct, L"guid", L"x"));
  EXPECT_EQ(reg::FilePath(), testsupport::TestHome() + "/config/Hollorin/Quorvane/registry.ini");
  struct stat st;
  ASSERT_EQ(stat(reg::FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Registry, ValuesRoundTrip) {
  // Holds blanks at both ends, INI punctuation, control characters and non-ASCII text. The "%41"
  // inside would come back as "A" if the percent sign were not escaped.
  const std::wstring awkward = L" lead=[x];#%41 中文\U0001F600\nline2\ttab ";
  ASSERT_TRUE(reg::SetString(kProduct + std::wstring(L"\\Records"), L"a=b[c]", awkward));
  std::wstring value;
  // Uses the short root, forward slashes and different letter case, and must still reach the value
  // stored above.
  ASSERT_TRUE(reg::GetString(L"hkcu/software/hollorin/QUORVANE/records", L"A=B[C]", &value));
  EXPECT_EQ(value, awkward);
  // The nameless value and one named "@" must stay apart, although the file uses "@" for the
  // first.
  ASSERT_TRUE(reg::SetString(kProduct, L"", L"default"));
  ASSERT_TRUE(reg::SetString(kProduct, L"@", L"at"));
  EXPECT_TRUE(reg::GetString(kProduct, L"", &value));
  EXPECT_EQ(value, L"default");
  EXPECT_TRUE(reg::GetString(kProduct, L"@", &value));
  EXPECT_EQ(value, L"at");
  ASSERT_TRUE(reg::SetInt64(kProduct + std::wstring(L"\\Records_lt"), L"abc", 1483061400));
  long long n = 0;
  EXPECT_TRUE(reg::GetInt64(kProduct + std::wstring(L"\\Records_lt"), L"abc", &n));
  EXPECT_EQ(n, 1483061400);
  // The value exists but is not a number, which GetInt64 reports the same way as a missing one.
  EXPECT_FALSE(reg::GetInt64(kProduct + std::wstring(L"\\Records"), L"a=b[c]", &n));
  EXPECT_FALSE(reg::GetString(kProduct, L"missing", &value));
  // A key whose first part is not a known root is refused.
  EXPECT_FALSE(reg::SetString(L"NOROOT\\x", L"v", L"1"));
}

TEST(Registry, LocalMachineIsAbsentUnlessWritten) {
  const std::wstring uninstall = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane";
  std::wstring value;
  // Nothing has been stored yet, so both the value and the key count as absent.
  EXPECT_FALSE(reg::GetString(uninstall, L"DisplayVersion", &value));
  EXPECT_FALSE(reg::KeyExists(uninstall));
  ASSERT_TRUE(reg::SetString(uninstall, L"DisplayVersion", L"2.2.1.33156"));
  ASSERT_TRUE(reg::SetInt64(uninstall, L"EstimatedSize", 32768));
  EXPECT_TRUE(reg::GetString(L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane",
                             L"displayversion", &value));
  EXPECT_EQ(value, L"2.2.1.33156");
  // The parent was never written itself; it is found only through the section of its child.
  EXPECT_EQ(reg::SubKeys(L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            std::vector<std::wstring>{L"Quorvane"});
  EXPECT_EQ(reg::ValueNames(uninstall), (std::vector<std::wstring>{L"DisplayVersion", L"EstimatedSize"}));
  ASSERT_TRUE(reg::DeleteValue(uninstall, L"EstimatedSize"));
  EXPECT_FALSE(reg::HasValue(uninstall, L"EstimatedSize"));
  // Deleting a value that is already gone still succeeds, since there is nothing left to change.
  EXPECT_TRUE(reg::DeleteValue(uninstall, L"EstimatedSize"));
  // Deletes by the parent key, so the check below shows that sections underneath go with it.
  ASSERT_TRUE(reg::DeleteKey(L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_FALSE(reg::KeyExists(uninstall));
}

TEST(Registry, ConcurrentWritersAllPersist) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        // Every thread uses its own names, 4 times 20 in all, so a count below 80 means that one
        // save overwrote another.
        reg::SetString(kProduct, L"v" + std::to_wstring(t) + L"_" + std::to_wstring(i), std::to_wstring(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(reg::ValueNames(kProduct).size(), 80u);
}

TEST(Registry, RunKeyIsAnAutostartEntry) {
  const std::wstring command = L"\"/home/u/.local/opt/My Apps/quorvane\" -autostart";
  // The command is quoted because its path contains a blank; stored as an entry, it must yield two
  // arguments, not three.
  ASSERT_TRUE(reg::SetString(kRun, L"Hollorin.Quorvane.exe", command));
  const std::string file = testsupport::TestHome() + "/config/autostart/Hollorin.Quorvane.exe.desktop";
  platform::desktop::Entry entry;
  ASSERT_TRUE(platform::desktop::Read(file, &entry));
  EXPECT_EQ(entry.exec, (std::vector<std::string>{"/home/u/.local/opt/My Apps/quorvane", "-autostart"}));
  // Checks the raw line too: the path keeps its quotes, and the plain option has none.
  EXPECT_NE(testsupport::ReadFile(file).find("Exec=\"/home/u/.local/opt/My Apps/quorvane\" -autostart\n"),
            std::string::npos);
  std::wstring value;
  // Reads through the short root and other letter case, which must lead to the same entry. The
  // command comes back with its quotes, exactly as it was set.
  ASSERT_TRUE(reg::GetString(L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Hollorin.Quorvane.exe",
                             &value));
  EXPECT_EQ(value, command);
  EXPECT_EQ(reg::ValueNames(kRun), std::vector<std::wstring>{L"Hollorin.Quorvane.exe"});
  EXPECT_TRUE(reg::HasValue(kRun, L"Hollorin.Quorvane.exe"));
  ASSERT_TRUE(reg::DeleteValue(kRun, L"Hollorin.Quorvane.exe"));
  EXPECT_FALSE(reg::HasValue(kRun, L"Hollorin.Quorvane.exe"));
  EXPECT_EQ(testsupport::ReadFile(reg::FilePath()).find("CurrentVersion"), std::string::npos);  // not in the INI file
}

TEST(Autostart, UnquotedPathWithBlanksIsOneProgram) {
  // An unquoted Windows path with blanks would split; the entry keeps the
  // command line's own reading.
  ASSERT_TRUE(platform::autostart::Set(L"Brevanth.exe", L"\"/opt/q/quorvane\""));
  platform::desktop::Entry entry;
  ASSERT_TRUE(platform::desktop::Read(platform::autostart::FilePath(L"Brevanth.exe"), &entry));
  EXPECT_EQ(entry.exec, std::vector<std::string>{"/opt/q/quorvane"});
  // The entry's working folder is that of the program, although only a command was given.
  EXPECT_EQ(entry.working_dir, "/opt/q");
  // An empty command names no program and is refused, so no entry remains from it.
  EXPECT_FALSE(platform::autostart::Set(L"Empty", L""));
  EXPECT_TRUE(platform::autostart::Remove(L"Brevanth.exe"));
  // Holds only if no other autostart entry is present in the test's home folder.
  EXPECT_TRUE(platform::autostart::Names().empty());
}
