/*
 * Sets HOME and the XDG variables, then compares the folders that the lookup functions return. The
 * first test changes the variables between calls in one process, so the lookups have to follow the
 * current environment rather than keep an earlier answer.
 */
#include "base/Xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/ProgramLog.h"
#include "testsupport/TestEnv.h"

TEST(BaseXdg, AbsoluteValuesCountRelativeOnesFallBackBelowHome) {
  const std::string home = testsupport::TestHome();
  struct Case {
    const char* value;  // nullptr: unset
    std::string data, config, cache;
  };
  const Case cases[] = {
      {"/x/y/", "/x/y", "/x/y", "/x/y"},
      {"relative/path", home + "/.local/share", home + "/.config", home + "/.cache"},
      {"", home + "/.local/share", home + "/.config", home + "/.cache"},
      {nullptr, home + "/.local/share", home + "/.config", home + "/.cache"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      // The last argument lets setenv replace the value left by the previous case.
      if (c.value) setenv(name, c.value, 1);
      else unsetenv(name);
    }
    const char* shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(c.data, base::xdg::DataHome()) << shown;
    EXPECT_EQ(c.config, base::xdg::ConfigHome()) << shown;
    EXPECT_EQ(c.cache, base::xdg::CacheHome()) << shown;
  }
}

TEST(BaseXdg, HomeLosesItsTrailingSlash) {
  setenv("HOME", "/home/someone/", 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ("/home/someone", base::xdg::Home());
  EXPECT_EQ("/home/someone/.local/share", base::xdg::DataHome());
}

TEST(BaseXdg, TheLogIgnoresARelativeDataHome) {
  setenv("XDG_DATA_HOME", "relative", 1);
  // The first two names become nested folders under the data home and the third names the file,
  // giving Hollorin/Quorvane/log/xdg.log.
  InitLog(L"Hollorin", L"Quorvane", L"xdg");
  EXPECT_EQ(testsupport::TestHome() + "/.local/share/Hollorin/Quorvane/log/xdg.log", base::ProgramLogPath());
  CloseProgramLog();
}
