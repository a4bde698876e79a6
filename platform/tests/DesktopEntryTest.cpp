/*
 * Tests the text formats behind desktop entries, command lines and INI files. Exec values are
 * checked both as exact text and by parsing them back, and a whole entry is written to disk and
 * read again. The command-line cases pin down how quotes and backslashes split, then check that
 * joining and splitting are inverse. The INI test covers lookup, number parsing and defaults.
 */
#include <gtest/gtest.h>

#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/Ini.h"
#include "testsupport/TestEnv.h"

using platform::desktop::BuildExecValue;
using platform::desktop::ParseExecValue;

TEST(DesktopEntry, ExecQuoting) {
  EXPECT_EQ(BuildExecValue({"/opt/q/quorvane"}), "/opt/q/quorvane");
  // The blank forces quotes around the first argument, while "-x" needs none.
  EXPECT_EQ(BuildExecValue({"/opt/my apps/q", "-x"}), "\"/opt/my apps/q\" -x");
  EXPECT_EQ(BuildExecValue({"a\"b"}), "\"a\\\\\"b\"");           // \" then string escaping of the backslash
  // A single percent sign would start a field code in an Exec line, so a literal one is doubled.
  EXPECT_EQ(BuildExecValue({"100%"}), "100%%");
  // Two layers apply: the dollar sign gets a backslash inside quotes, then string escaping doubles
  // that backslash.
  EXPECT_EQ(BuildExecValue({"$HOME"}), "\"\\\\$HOME\"");
  // Without the quotes an empty argument would vanish from the line.
  EXPECT_EQ(BuildExecValue({""}), "\"\"");
}

TEST(DesktopEntry, ExecRoundTrip) {
  // The list mixes quoting characters, text resembling a field code, a line break and non-ASCII
  // text, so a fault in either layer changes the result.
  const std::vector<std::string> argv = {"/opt/my app/q", "", "a b", "q\"uote", "back\\slash", "$x", "`y`",
                                         "100%", "%f", "semi;colon", "new\nline", "中文 路径", "'single'"};
  std::vector<std::string> back;
  ASSERT_TRUE(ParseExecValue(BuildExecValue(argv), &back));
  EXPECT_EQ(back, argv);
  EXPECT_FALSE(ParseExecValue("\"unbalanced", &back));
}

TEST(DesktopEntry, WriteAndRead) {
  platform::desktop::Entry entry;
  entry.name = "Quorvane";
  entry.exec = {"/opt/q/quorvane", "-a b"};
  entry.working_dir = "/opt/q";
  entry.icon = "/opt/q/icon.png";
  entry.comment = "说明\n第二行";
  entry.extra = {{"X-Key", "value"}};
  const std::string path = testsupport::TestHome() + "/apps/sub/q.desktop";
  ASSERT_TRUE(platform::desktop::Write(path, entry));
  platform::desktop::Entry back;
  ASSERT_TRUE(platform::desktop::Read(path, &back));
  EXPECT_EQ(back.name, entry.name);
  EXPECT_EQ(back.exec, entry.exec);
  EXPECT_EQ(back.working_dir, entry.working_dir);
  EXPECT_EQ(back.icon, entry.icon);
  EXPECT_EQ(back.comment, entry.comment);
  EXPECT_EQ(back.extra, entry.extra);
  EXPECT_EQ(platform::desktop::FileNameFor("卸载Quorvane.lnk"), "卸载Quorvane.desktop");
  EXPECT_EQ(platform::desktop::FileNameFor("a/b c"), "a_b_c.desktop");
  // The slash is replaced and an underscore leads, so the name can neither climb out of its folder
  // nor start with a dot.
  EXPECT_EQ(platform::desktop::FileNameFor("../x"), "_.._x.desktop");
}

TEST(CommandLine, SplitsLikeWindows) {
  // Backslashes count as escapes only before a quote. In the second case two of them shrink to one
  // and the quote opens a quoted stretch, so its blank does not split; in the third a single one
  // makes the quote literal.
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"-autoupdate -installdir=\"C:\\Program Files\\Q\"", {L"-autoupdate", L"-installdir=C:\\Program Files\\Q"}},
      {L"a\\\\\"b c\" d", {L"a\\b c", L"d"}},
      {L"a\\\"b", {L"a\"b"}},
      {L"\"a\"\"b\"", {L"a\"b"}},
      {L"  spaced   out  ", {L"spaced", L"out"}},
      {L"\"\"", {L""}},
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args);
  // Covers a trailing backslash, an empty argument and a backslash right before a quote, where
  // joining could easily merge or lose text.
  const std::vector<std::wstring> args = {L"plain", L"with blank", L"q\"uote", L"trail\\", L"", L"x\\\"y"};
  EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(args)), args);
}

TEST(Ini, ProfileReads) {
  platform::IniDocument ini;
  ini.Parse("\xEF\xBB\xBF; comment\n[Test]\nTestUrl = 1\nNum=-12abc\nWord=abc\nQ=\"quoted\"\nTestUrl=2\n[other]\nk=v\n");
  EXPECT_EQ(platform::ProfileInt(ini, "test", "testurl", 9), 1);  // first one wins
  EXPECT_EQ(platform::ProfileInt(ini, "test", "Num", 9), -12);
  // Text without leading digits reads as 0; the default 9 is returned only when the key is absent,
  // as in the next check.
  EXPECT_EQ(platform::ProfileInt(ini, "test", "Word", 9), 0);
  EXPECT_EQ(platform::ProfileInt(ini, "test", "none", 9), 9);
  EXPECT_EQ(platform::ProfileString(ini, "TEST", "q", ""), "quoted");
  EXPECT_EQ(platform::ProfileString(ini, "nosection", "q", "fb"), "fb");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Test", "other"}));
}
