/*
 * Checks the path helpers and the row reader against the temporary home. Folder getters are
 * compared with full expected paths, buffer getters with deliberately small buffers, and text
 * helpers with small tables of cases. For the row reader, each case writes one file and compares
 * the rows read back, with most cases placed around the limit of 126 bytes a row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "testsupport/TestEnv.h"

namespace {

std::wstring Home() { return common::s2ws(testsupport::TestHome()); }

std::vector<std::wstring> Rows(const std::string& content) {
  const std::string path = testsupport::TestHome() + "/rows.txt";
  // The temporary stream closes at the end of this statement, so the content is on disk before it
  // is read. Every call overwrites the same file.
  std::ofstream(path, std::ios::binary) << content;
  std::vector<std::wstring> rows;
  EXPECT_TRUE(common::ReadFileByRow(common::s2ws(path).c_str(), rows));
  return rows;
}

}  // namespace

TEST(Paths, ApplicationDataFolders) {
  EXPECT_EQ(common::AppDataDir(), Home() + L"/data");
  // The flag decides whether the folder is created: true makes it, while false, as for the log
  // folder below, just names it.
  const std::wstring persistent = common::GetPersistentFolder(L"Quorvane", true);
  EXPECT_EQ(persistent, Home() + L"/data/Hollorin/Quorvane/Persistent");
  EXPECT_TRUE(common::IsDir(persistent.c_str()));
  EXPECT_EQ(common::GetLogFolder(L"Quorvane", false), Home() + L"/data/Hollorin/Quorvane/log");
  EXPECT_FALSE(common::IsPathFileExisting(common::GetLogFolder(L"Quorvane", false).c_str()));
  EXPECT_EQ(common::GetDumpFolder(L"Quorvane", false), Home() + L"/data/Hollorin/Quorvane/dump_files");
  EXPECT_EQ(common::GetImageFolder(L"Quorvane", false), Home() + L"/data/Hollorin/Quorvane/image");
  EXPECT_EQ(common::GetProductDataFolder(), Home() + L"/data/Hollorin/Quorvane");
}

TEST(Paths, BufferGettersCut) {
  const std::wstring dir = common::AppDir();
  ASSERT_GT(dir.size(), 9u);
  wchar_t small[10];
  EXPECT_TRUE(common::GetAppDir(small, 10));
  // Ten places hold nine characters and the terminator, and a cut text still counts as success.
  EXPECT_EQ(std::wstring(small), dir.substr(0, 9));
  wchar_t path[4096];
  EXPECT_TRUE(common::GetAppPath(path, 4096));
  EXPECT_EQ(std::wstring(path).substr(0, dir.size()), dir);
  wchar_t name[256];
  EXPECT_TRUE(common::GetAppName(name, 256));
  // Tied to the name of the test program: renaming that target breaks this line.
  EXPECT_EQ(std::wstring(name), L"common_identity_tests");
  wchar_t untouched[2] = {L'#', L'#'};
  // A size of 0 also succeeds but writes nothing, not even a terminator.
  EXPECT_TRUE(common::GetAppDataDir(untouched, 0));
  EXPECT_EQ(untouched[0], L'#');
}

TEST(Paths, PathCombine) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* file;
    const wchar_t* expected;
  } cases[] = {
      {L"/opt/q", L"quorvane", L"/opt/q/quorvane"},
      {L"/opt/q/", L"quorvane", L"/opt/q/quorvane"},
      {L"/opt/q", L"temp\\update", L"/opt/q/temp/update"},
      {L"/opt/q", L"../x/./y", L"/opt/x/y"},
      {L"/opt/q", L"/etc/abs", L"/etc/abs"},
      {L"", L"file", L"file"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::PathCombine1(c.folder, c.file), c.expected);
}

TEST(Paths, PathFindFolderAndExistence) {
  const std::wstring home = Home();
  EXPECT_EQ(common::PathFindFolder(home.c_str()), home);
  // The last part is dropped even though the file does not exist; an existing folder, above, is
  // returned whole.
  EXPECT_EQ(common::PathFindFolder((home + L"/nofile.txt").c_str()), home);
  EXPECT_FALSE(common::IsPathFileExisting(L""));
  EXPECT_FALSE(common::IsPathFileExisting(nullptr));
  EXPECT_TRUE(common::IsPathFileExisting(home.c_str()));
  EXPECT_TRUE(common::IsValidDriver(home.c_str()));
  EXPECT_FALSE(common::IsValidDriver(L"relative/path"));
}

TEST(Paths, TrimBackslash) {
  // One pass that never rescans its own output: of three backslashes the first two become one and
  // the third stays, which leaves two.
  EXPECT_EQ(common::TrimBackslash(L"a\\\\\\b", L"\\\\", L"\\"), L"a\\\\b");
  EXPECT_EQ(common::TrimBackslash(L"a//b", L"/", L"\\"), L"a\\\\b");
  // The replacement contains the searched text; starting again from the front would never end.
  EXPECT_EQ(common::TrimBackslash(L"aaa", L"a", L"aa"), L"aaaaaa");
}

TEST(Paths, SpecialFoldersAreXdgFolders) {
  EXPECT_EQ(common::GetSpecialFolderPath(common::CSIDL_APPDATA, false), Home() + L"/data");
  EXPECT_EQ(common::GetSpecialFolderPath(common::CSIDL_COMMON_PROGRAMS, false), Home() + L"/data/applications");
  EXPECT_EQ(common::GetSpecialFolderPath(common::CSIDL_STARTUP, false), Home() + L"/config/autostart");
  EXPECT_EQ(common::GetSpecialFolderPath(common::CSIDL_DESKTOPDIRECTORY, false), Home() + L"/Desktop");
  EXPECT_EQ(common::ProgramFilesDir(), Home() + L"/.local/opt");
  // An unknown folder number gives an empty path.
  EXPECT_EQ(common::GetSpecialFolderPath(0x7777, false), L"");
}

TEST(Paths, EnvironmentPathConver) {
  // The number between the marks expands to the same folder that ProgramFilesDir returns in the
  // test above.
  std::wstring p = L"^%258%/Quorvane";
  common::EnvironmentPathConver(p, false, false);
  EXPECT_EQ(p, Home() + L"/.local/opt/Quorvane");
  p = L"%HOME%/x";
  common::EnvironmentPathConver(p, false, false);
  EXPECT_EQ(p, Home() + L"/x");
  p = L"%NO_SUCH_VARIABLE_Q%/x";
  common::EnvironmentPathConver(p, false, false);
  // An unknown variable is left in place, marks included, instead of becoming empty.
  EXPECT_EQ(p, L"%NO_SUCH_VARIABLE_Q%/x");
  p = L"plain";
  common::EnvironmentPathConver(p, true, true);
  EXPECT_EQ(p, L"plain");
}

TEST(Files, ReadFileByRowTable) {
  // A final line break opens one more, empty row, and an empty file is one empty row.
  EXPECT_EQ(Rows("abc\ndef\n"), (std::vector<std::wstring>{L"abc", L"def", L""}));
  EXPECT_EQ(Rows(""), (std::vector<std::wstring>{L""}));
  EXPECT_EQ(Rows("a\r\nb"), (std::vector<std::wstring>{L"a", L"b"}));
  // Longer lines are split: 300 bytes give 126, 126 and 48.
  const std::vector<std::wstring> long_rows = Rows(std::string(300, 'x'));
  ASSERT_EQ(long_rows.size(), 3u);
  EXPECT_EQ(long_rows[0].size(), 126u);
  EXPECT_EQ(long_rows[1].size(), 126u);
  EXPECT_EQ(long_rows[2].size(), 48u);
  // The line break after a full row ends that row and adds no empty row of its own.
  EXPECT_EQ(Rows(std::string(126, 'y') + "\n").size(), 2u);  // one full row, then the empty tail
}

TEST(Files, ReadFileByRowNeverSplitsUtf8) {
  // 125 ASCII bytes then 中 (3 bytes): the character moves to the next row.
  const std::vector<std::wstring> rows = Rows(std::string(125, 'a') + "中国");
  ASSERT_EQ(rows.size(), 2u);
  // One byte is still free in the first row, but the character needs three.
  EXPECT_EQ(rows[0], std::wstring(125, L'a'));
  EXPECT_EQ(rows[1], L"中国");
  // 42 CJK characters are exactly 126 bytes.
  std::string cjk;
  for (int i = 0; i < 50; ++i) cjk += "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
  const std::vector<std::wstring> emoji = Rows(cjk);
  ASSERT_EQ(emoji.size(), 2u);
  // 31 characters take 124 bytes and a 32nd would need 128, so the other 19 go to the second row.
  // Sizes count characters because wchar_t holds a whole code point here.
  EXPECT_EQ(emoji[0].size(), 31u);  // 124 bytes
  EXPECT_EQ(emoji[1].size(), 19u);
  std::vector<std::wstring> none;
  EXPECT_FALSE(common::ReadFileByRow((Home() + L"/missing").c_str(), none));
}

TEST(Paths, WinDirTextsStayValid) {
  ::unsetenv("WINDIR");
  EXPECT_EQ(common::GetWinDir(), nullptr);
  ::setenv("WINDIR", "/first", 1);
  const wchar_t* first = common::GetWinDir();
  ::setenv("WINDIR", "/second/folder", 1);
  // The first pointer is still held across this call, so GetWinDir must not reuse or free the text
  // it returned before.
  const wchar_t* second = common::GetWinDir();
  ::unsetenv("WINDIR");
  // These stop the test on null, from which a wstring cannot be built.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::wstring(first), L"/first");
  EXPECT_EQ(std::wstring(second), L"/second/folder");
}
