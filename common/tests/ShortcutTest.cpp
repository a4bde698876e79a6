/*
 * Checks that Windows-style shortcut calls produce Linux desktop entries, and what the Windows
 * version queries answer on Linux. Tests create a shortcut under a .lnk name, then read the
 * .desktop file written in its place and compare its fields. The first argument of the shortcut
 * calls selects the place, and for several values nothing is created at all. Paths come from the
 * test's home, so the real desktop and menu are not touched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/Paths.h"
#include "common/Process.h"
#include "common/Shortcut.h"
#include "common/Strings.h"
#include "common/SystemInfo.h"
#include "platform/DesktopEntry.h"
#include "testsupport/TestEnv.h"

namespace {

std::wstring ShortcutHome() { return common::s2ws(testsupport::TestHome()); }

// A failed read is reported with the path, and the entry comes back as it was, so the caller's
// comparisons still run.
platform::desktop::Entry ReadEntry(const std::wstring& path) {
  platform::desktop::Entry entry;
  EXPECT_TRUE(platform::desktop::Read(common::ws2s(path), &entry)) << common::ws2s(path);
  return entry;
}

}  // namespace

TEST(Shortcut, ProgramFolderShortcutsAreMenuEntries) {
  const std::wstring install = ShortcutHome() + L"/.local/opt/My Apps/Quorvane";
  common::MakeSureDirPathExist(install.c_str());
  // The entry is named after the shortcut without .lnk, and its working folder is the one holding
  // the program. "My Apps" contains a space, so the path must be escaped in the file to come back
  // as one argument.
  common::CreateShortcut(3, install + L"/quorvane.exe", L"Quorvane.lnk", L"", L"", L"");
  common::CreateShortcut(3, install + L"/Remvale.exe", L"卸载Quorvane.lnk", L"-ul", L"", L"");
  const std::wstring menu = ShortcutHome() + L"/data/applications/Quorvane";
  const auto main = ReadEntry(menu + L"/Quorvane.desktop");
  EXPECT_EQ(main.name, "Quorvane");
  EXPECT_EQ(main.exec, (std::vector<std::string>{common::ws2s(install + L"/quorvane.exe")}));
  EXPECT_EQ(main.working_dir, common::ws2s(install));
  const auto uninstall = ReadEntry(menu + L"/卸载Quorvane.desktop");
  EXPECT_EQ(uninstall.exec, (std::vector<std::string>{common::ws2s(install + L"/Remvale.exe"), "-ul"}));
  struct stat st;
  ASSERT_EQ(stat(common::ws2s(menu + L"/Quorvane.desktop").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions; the entry must be
  // executable.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::wstring folder, name;
  // With 3 and no names the whole menu folder of the product is removed, but the applications
  // folder above it stays, since other programs use it.
  common::DeleteShortcut(3, folder, name, L"");
  EXPECT_FALSE(common::IsPathFileExisting(menu.c_str()));
  EXPECT_TRUE(common::IsDir((ShortcutHome() + L"/data/applications").c_str()));
}

TEST(Shortcut, DesktopShortcutAndItsRemoval) {
  common::CreateShortcut(0, L"/opt/q/quorvane", L"Quorvane.lnk", L"", L"", L"");
  const std::wstring file = ShortcutHome() + L"/Desktop/Quorvane.desktop";
  EXPECT_EQ(ReadEntry(file).exec, std::vector<std::string>{"/opt/q/quorvane"});
  std::wstring folder, name = L"Quorvane.lnk";
  // The name is given with .lnk here too and must lead to the .desktop file.
  common::DeleteShortcut(0, folder, name, L"");
  EXPECT_FALSE(common::IsPathFileExisting(file.c_str()));
}

TEST(Shortcut, QuickLaunchStartMenuAndPinsCreateNothing) {
  common::CreateShortcut(1, L"/opt/q/quorvane", L"Quorvane.lnk", L"", L"", L"");
  common::CreateShortcut(4, L"/opt/q/quorvane", L"Quorvane.lnk", L"", L"", L"");
  // 5 creates nothing, although GetShortcutPath gives the desktop folder for it.
  common::CreateShortcut(5, L"/opt/q", L"Quorvane.lnk", L"", L"", L"");
  common::CreateShortcut(2, L"/opt/q/quorvane", L"Quorvane.lnk", L"", L"", L"");
  EXPECT_FALSE(common::IsPathFileExisting((ShortcutHome() + L"/data/Microsoft").c_str()));
  EXPECT_FALSE(common::IsPathFileExisting((ShortcutHome() + L"/data/applications").c_str()));
  EXPECT_FALSE(common::IsPathFileExisting((ShortcutHome() + L"/Desktop").c_str()));
  EXPECT_FALSE(common::IsPathFileExisting((ShortcutHome() + L"/config/autostart").c_str()));
  EXPECT_EQ(common::RebootSystem(), 0);
}

TEST(Shortcut, Paths) {
  std::wstring path;
  // The same string is passed each time, so every call must replace its contents.
  common::GetShortcutPath(1, path);
  EXPECT_EQ(path, ShortcutHome() + L"/data/Microsoft/Internet Explorer/Quick Launch");
  common::GetShortcutPath(5, path);
  EXPECT_EQ(path, ShortcutHome() + L"/Desktop");
  common::GetShortcutPath(2, path);
  EXPECT_EQ(path, ShortcutHome() + L"/config/autostart");
  common::GetShortcutPath(3, path);
  EXPECT_EQ(path, ShortcutHome() + L"/data/applications");
  // GetFolder has a numbering of its own: 4 gives the applications folder, which is 3 for
  // GetShortcutPath, and 2 gives no path.
  EXPECT_EQ(common::GetFolder(4), ShortcutHome() + L"/data/applications");
  EXPECT_EQ(common::GetFolder(2), L"");
}

TEST(Shortcut, LinkWithAwkwardArgumentsAndIcon) {
  const std::wstring file = ShortcutHome() + L"/links/Odd.lnk";
  // The percent sign, dollar sign and backslash have a special meaning in an Exec line, so they
  // must be escaped when written to come back unchanged. The icon loses its index: "icon.png,0"
  // becomes "icon.png".
  ASSERT_TRUE(common::CreateLinkIcon(L"/opt/my app/run", file, L"-dir=\"/tmp/a b\" 100% $HOME \\x",
                                     L"/opt/my app/icon.png,0", L"说明"));
  const auto entry = ReadEntry(ShortcutHome() + L"/links/Odd.desktop");
  EXPECT_EQ(entry.exec, (std::vector<std::string>{"/opt/my app/run", "-dir=/tmp/a b", "100%", "$HOME", "\\x"}));
  EXPECT_EQ(entry.icon, "/opt/my app/icon.png");
  EXPECT_EQ(entry.comment, "说明");
  EXPECT_EQ(entry.working_dir, "/opt/my app");
}

TEST(Shortcut, WithoutAPictureTheEntryShowsTheProductsIcon) {
  // No icon, a program with an index and a program alone all name no picture file, so the entry
  // falls back to the icon name quorvane.
  for (const wchar_t* icon : {L"", L"/opt/q/quorvane,0", L"/opt/q/quorvane"}) {
    const std::wstring file = ShortcutHome() + L"/links/Q.lnk";
    ASSERT_TRUE(common::CreateLinkIcon(L"/opt/q/quorvane", file, L"", icon, L""));
    EXPECT_EQ(ReadEntry(ShortcutHome() + L"/links/Q.desktop").icon, "quorvane") << common::ws2s(icon);
  }
}

TEST(SystemInfo, UnknownWindowsVersionAndLinuxTags) {
  unsigned long code = 7, build = 7;
  EXPECT_EQ(common::Oz_GetOSVersion(&code, &build), 0);
  // On failure the output keeps the value it had, so callers must look at the result first.
  EXPECT_EQ(code, 7ul);
  EXPECT_FALSE(common::IsWin7OrLater());
  EXPECT_FALSE(common::IsX64System());
  wchar_t mini[20];
  // A buffer of 20 characters is accepted, while 19 is refused with 0.
  ASSERT_EQ(common::Oz_GetMiniOSVersionDescW(mini, 20), 1);
  EXPECT_EQ(std::wstring(mini).rfind(L"linux_", 0), 0u);
  EXPECT_EQ(common::Oz_GetMiniOSVersionDescW(mini, 19), 0);
  char desc[256];
  ASSERT_EQ(common::Oz_GetOSVersionDescA(desc, 256), 1);
  EXPECT_NE(std::string(desc).find("-bit"), std::string::npos);
  common::OSVERSIONINFOW record{};
  EXPECT_EQ(common::Oz_GetVersionExW(&record), 0);
}
