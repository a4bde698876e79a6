/*
 * Checks the switch reader against tables of lines with the keys they must and must not yield,
 * then checks that joined arguments survive the trip back through it. The tables fix the odd cases
 * as intended behaviour, such as a dash inside a path or a quote that is never closed. A change to
 * the states in Analyze or to the quoting in JoinArguments should show up here first.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/CmdLine.h"

namespace {

// The absent list names keys a slightly different reading would produce, such as "inst" for the
// line "--inst", whose key is "-inst".
struct Case {
  const wchar_t* line;
  std::vector<std::pair<std::wstring, std::wstring>> keys;
  std::vector<std::wstring> absent;
};

}  // namespace

TEST(CmdLine, ReadsSwitchesValuesAndQuotes) {
  const Case cases[] = {
      {L"/opt/quorvane/Remvale -inst", {{L"inst", L""}}, {L"Remvale"}},
      {L"-mandatoryupdate -installdir=\"/home/a b/Quorvane\"",
       {{L"mandatoryupdate", L""}, {L"installdir", L"/home/a b/Quorvane"}},
       {}},
      {L"-version=1.0 -module=main -dumpfile=C:\\d.dmp",
       {{L"version", L"1.0"}, {L"module", L"main"}, {L"dumpfile", L"C:\\d.dmp"}},
       {}},
      {L"--inst", {{L"-inst", L""}}, {L"inst"}},
      {L"-a=x\"y -b", {{L"a", L"x\"y"}, {L"b", L""}}, {}},
      {L"-a= -b", {{L"a", L""}, {L"b", L""}}, {}},
      {L"-a=\"x y", {{L"a", L"x y"}}, {L"y"}},
      {L"-a=\"x\" y -b", {{L"a", L"x"}, {L"b", L""}}, {L"y"}},
      {L"-a=\"\"", {{L"a", L""}}, {}},
      {L"-a=\"\" -b", {{L"a", L""}, {L"b", L""}}, {}},
      {L"C:\\my-tools\\setup.exe -ul", {{L"tools\\setup.exe", L""}, {L"ul", L""}}, {}},
      {L"-Inst", {{L"Inst", L""}}, {L"inst"}},
      {L"- a", {{L" a", L""}}, {L"a"}},
      {L"-a=", {{L"a", L""}}, {}},
      {L"-a\t-b", {{L"a\t-b", L""}}, {L"a", L"b"}},
      {L"-a=1 -a=2", {{L"a", L"2"}}, {}},
      {L"-a=1 -a", {{L"a", L""}}, {}},
      {L"-newversion=\"/home/u/.local/share/Hollorin/Quorvane/update/pkg 3.zip\"",
       {{L"newversion", L"/home/u/.local/share/Hollorin/Quorvane/update/pkg 3.zip"}},
       {}},
      {L"-名字=\"值 一\"", {{L"名字", L"值 一"}}, {}},
  };
  for (const Case& c : cases) {
    // Each wide character is narrowed to one char, so non-ASCII text is garbled in the failure
    // message; the check itself uses the wide line.
    SCOPED_TRACE(std::string(c.line, c.line + std::wcslen(c.line)).c_str());
    CCmdLine cmd;
    ASSERT_TRUE(cmd.Analyze(c.line));
    EXPECT_TRUE(cmd.HasAnyKey());
    for (const auto& key : c.keys) {
      // GetValue returns an empty string for a missing key as well, so HasKey is what proves that
      // a switch without a value was read.
      EXPECT_TRUE(cmd.HasKey(key.first.c_str()));
      EXPECT_EQ(key.second, cmd.GetValue(key.first.c_str()));
    }
    for (const auto& key : c.absent) {
      EXPECT_FALSE(cmd.HasKey(key.c_str()));
      EXPECT_EQ(L"", cmd.GetValue(key.c_str()));
    }
  }
}

TEST(CmdLine, LinesWithoutSwitches) {
  // The last line ends right after its dash, so the scan meets the terminating null before any key
  // character and stores nothing.
  for (const wchar_t* line : {L"", L"message from other instance.", L"\"quoted text\"", L"ends with -"}) {
    CCmdLine cmd(line);
    EXPECT_FALSE(cmd.HasAnyKey());
    EXPECT_TRUE(cmd.Analyze(line));
  }
  CCmdLine empty;
  EXPECT_FALSE(empty.Analyze(nullptr));
  EXPECT_FALSE(empty.HasAnyKey());
}

TEST(CmdLine, ASecondLineAddsAndOverwrites) {
  CCmdLine cmd(L"-a=1 -b=2");
  // The second line replaces b and adds c, while a keeps its value because Analyze never clears
  // the map.
  ASSERT_TRUE(cmd.Analyze(L"-b=3 -c"));
  EXPECT_EQ(L"1", cmd.GetValue(L"a"));
  EXPECT_EQ(L"3", cmd.GetValue(L"b"));
  EXPECT_TRUE(cmd.HasKey(L"c"));
  EXPECT_FALSE(cmd.Analyze(nullptr));
  EXPECT_EQ(L"3", cmd.GetValue(L"b"));
  EXPECT_TRUE(cmd.SetValue(L"b", L"4"));
  EXPECT_EQ(L"4", cmd.GetValue(L"b"));
}

TEST(CmdLine, ArgumentsJoinIntoALineThatReadsBackWhole) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring line;
    std::map<std::wstring, std::wstring> keys;  // what CCmdLine then reads
  };
  const Case cases[] = {
      {{L"Zeptaris", L"-mandatoryupdate", L"-installdir=/a b/c"},
       L"Zeptaris -mandatoryupdate -installdir=\"/a b/c\"",
       {{L"mandatoryupdate", L""}, {L"installdir", L"/a b/c"}}},
      {{L"Pyrrowin", L"-a=x\"y", L"-module=中 文", L"-v="},
       L"Pyrrowin -a=x\"y -module=\"中 文\" -v=",
       {{L"a", L"x\"y"}, {L"module", L"中 文"}, {L"v", L""}}},
      {{L"/opt/q/Gossamine", L"plain word", L"-autoupdate"},
       L"/opt/q/Gossamine plain word -autoupdate",
       {{L"autoupdate", L""}}},
  };
  for (const Case& c : cases) {
    std::wstring line;
    // The joined text is compared first and then parsed, so a fault in the quoting can be told
    // from one in the reading.
    ASSERT_TRUE(cmdline::JoinArguments(c.arguments, &line));
    EXPECT_EQ(c.line, line);
    CCmdLine cmd(line.c_str());
    for (const auto& key : c.keys) EXPECT_EQ(key.second, cmd.GetValue(key.first.c_str())) << key.first.size();
  }
}

TEST(CmdLine, ValuesThatCannotPassAreRefused) {
  // Two of these hold both a blank and a quote, the other two start with a quote.
  for (const wchar_t* bad : {L"-installdir=/a \"b", L"-x=\"quoted\"", L"-x=\"", L"-module=a\" b"}) {
    // A preset text shows that a refusal leaves the output alone, although two good arguments come
    // before the bad one.
    std::wstring line = L"untouched";
    std::wstring refused;
    EXPECT_FALSE(cmdline::JoinArguments({L"Gossamine", L"-autoupdate", bad}, &line, &refused));
    EXPECT_EQ(bad, refused);
    EXPECT_EQ(L"untouched", line);
  }
}
