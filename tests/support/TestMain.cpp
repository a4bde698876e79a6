// Test entry point: every test case runs with a fresh temporary HOME and XDG
// folders, and the program outside its cases with one of its own, so nothing
// a test writes lands in the real user's files and no test sees another
// one's settings or log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "testsupport/TestEnvironment.h"

#if defined(QUORVANE_TEST_GUI)
#include <QApplication>
#include <memory>

#include "testsupport/GuiApp.h"
#elif defined(QUORVANE_TEST_QT)
#include <QCoreApplication>
#endif

namespace {

// A new temporary folder with the XDG folders inside, named in the
// environment.
std::filesystem::path MakeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  const std::filesystem::path root = pattern;
  namespace fs = std::filesystem;
  for (const char* sub : {"data", "config", "run", "cache"}) {
    fs::create_directories(root / sub);
  }
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  return root;
}

void UseHome(const std::filesystem::path& root) {
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
}

void RemoveHome(const std::filesystem::path& root) {
  if (std::getenv("QUORVANE_KEEP_TEST_HOME")) return;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Each test case gets a home of its own; between cases (and in the global
// environments' set-up and tear-down) the program's own home holds, so
// nothing lands in the real user's folders, shared with other programs.
class FreshHome : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshHome(std::filesystem::path program_home) : program_home_(std::move(program_home)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    root_ = MakeHome();
    UseHome(root_);
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    UseHome(program_home_);
    RemoveHome(root_);
  }

 private:
  std::filesystem::path program_home_;
  std::filesystem::path root_;
};

// A bundle's check (QUORVANE_TEST_SUITES_OF_BUNDLE lists the suites its
// programs run): a test of another suite would never run.  Instantiated and
// typed suites are named "Prefix/Suite" or "Suite/0".
int CheckEveryTestHasAProgram(const std::string& listed) {
  std::set<std::string> suites;
  std::istringstream list(listed);
  for (std::string suite; std::getline(list, suite, ',');) suites.insert(suite);
  int orphans = 0;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const std::string name = unit.GetTestSuite(i)->name();
    bool owned = false;
    std::istringstream parts(name);
    for (std::string part; std::getline(parts, part, '/');) owned = owned || suites.count(part) > 0;
    if (!owned) {
      std::fprintf(stderr, "suite %s is run by no test program of this bundle\n", name.c_str());
      ++orphans;
    }
  }
  std::printf("%d of %d suites are run by a test program\n", unit.total_test_suite_count() - orphans,
              unit.total_test_suite_count());
  return orphans == 0 ? 0 : 1;
}

}  // namespace

#if defined(QUORVANE_TEST_GUI)
// The default; a test program that needs its own application class defines
// this function itself (see testsupport/GuiApp.h).
__attribute__((weak)) QApplication* testsupport::MakeTestApplication(int& argc, char** argv) {
  return new QApplication(argc, argv);
}
#endif

int main(int argc, char** argv) {
  const std::filesystem::path program_home = MakeHome();
  UseHome(program_home);
  ::testing::InitGoogleTest(&argc, argv);
  // A bundle started under one of its programs' names runs that program's
  // tests, unless a filter was asked for.
  if (const testsupport::BundleProgram* program = testsupport::RunningBundleProgram()) {
    if (::testing::GTEST_FLAG(filter) == "*") ::testing::GTEST_FLAG(filter) = program->filter;
  }
  if (const char* suites = std::getenv("QUORVANE_TEST_SUITES_OF_BUNDLE")) {
    const int result = CheckEveryTestHasAProgram(suites);
    RemoveHome(program_home);
    return result;
  }
#if defined(QUORVANE_TEST_GUI)
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::unique_ptr<QApplication> app(testsupport::MakeTestApplication(argc, argv));
#elif defined(QUORVANE_TEST_QT)
  QCoreApplication app(argc, argv);
#endif
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome(program_home));
  const int result = RUN_ALL_TESTS();
  RemoveHome(program_home);
  return result;
}
