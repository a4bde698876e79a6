// Test entry point: every test case runs with a fresh temporary HOME and XDG
// folders, so nothing a test writes lands in the real user's files and no
// test sees another one's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#if defined(QUORVANE_TEST_GUI)
#include <QApplication>
#include <memory>

#include "testsupport/GuiApp.h"
#elif defined(QUORVANE_TEST_QT)
#include <QCoreApplication>
#endif

namespace {

class FreshHome : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    root_ = pattern;
    namespace fs = std::filesystem;
    for (const char* sub : {"data", "config", "run", "cache"}) {
      fs::create_directories(root_ / sub);
    }
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    if (std::getenv("QUORVANE_KEEP_TEST_HOME")) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

#if defined(QUORVANE_TEST_GUI)
// The default; a test program that needs its own application class defines
// this function itself (see testsupport/GuiApp.h).
__attribute__((weak)) QApplication* testsupport::MakeTestApplication(int& argc, char** argv) {
  return new QApplication(argc, argv);
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if defined(QUORVANE_TEST_GUI)
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::unique_ptr<QApplication> app(testsupport::MakeTestApplication(argc, argv));
#elif defined(QUORVANE_TEST_QT)
  QCoreApplication app(argc, argv);
#endif
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
  return RUN_ALL_TESTS();
}
