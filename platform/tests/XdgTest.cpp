/*
 * Checks the folders that the xdg functions return for a given environment. The cases start from
 * testsupport::TestHome(), then keep its environment, change XDG variables or write a
 * user-dirs.dirs file, and compare the results with paths under that home.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/Xdg.h"
#include "testsupport/TestEnv.h"

namespace xdg = platform::xdg;

TEST(Xdg, FoldersFollowTheEnvironment) {
  const std::string home = testsupport::TestHome();
  EXPECT_EQ(xdg::Home(), home);
  EXPECT_EQ(xdg::DataHome(), home + "/data");
  EXPECT_EQ(xdg::ConfigHome(), home + "/config");
  EXPECT_EQ(xdg::RuntimeDir(), home + "/run");
  EXPECT_EQ(xdg::ProductDataDir(), home + "/data/Hollorin/Quorvane");
  EXPECT_EQ(xdg::ProductConfigDir(), home + "/config/Hollorin/Quorvane");
  EXPECT_EQ(xdg::AutostartDir(), home + "/config/autostart");
  EXPECT_EQ(xdg::ApplicationsDir(), home + "/data/applications");
  EXPECT_EQ(xdg::InstallRoot(), home + "/.local/opt");
  EXPECT_EQ(xdg::DesktopDir(), home + "/Desktop");
}

TEST(Xdg, RelativeOrMissingVariablesFallBack) {
  const std::string home = testsupport::TestHome();
  // A relative value counts for as little as an unset one: the expected folder is the default
  // under home, not one under "relative/path".
  setenv("XDG_DATA_HOME", "relative/path", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg::DataHome(), home + "/.local/share");
  EXPECT_EQ(xdg::ConfigHome(), home + "/.config");
}

TEST(Xdg, UserDirsFile) {
  const std::string home = testsupport::TestHome();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // DesktopDir looks at it.
  std::ofstream(xdg::ConfigHome() + "/user-dirs.dirs")
      << "# comment\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_TEMPLATES_DIR=\"$HOME/\"\n";
  EXPECT_EQ(xdg::DesktopDir(), home + "/桌面");
  EXPECT_EQ(xdg::TemplatesDir(), home + "/Templates");  // pointing at home means disabled
}
