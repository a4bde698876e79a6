// quorvane-drivers: the client's start-up, then the named drivers in order,
// the event loop for a while, and the client's shut-down.
//
//   quorvane-drivers [--run-ms=N] base|news|market|release|user...
//
// The loop runs N ms (default 5000) after the last driver, or until SIGTERM,
// SIGHUP or Ctrl+C.  The sign-in driver reads its account from
// QUORVANE_TEST_ACCOUNT and QUORVANE_TEST_PASSWORD.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QuorvaneMain.h"
#include "TestDrivers.h"
#include "base/ProgramLog.h"

namespace {

const std::map<std::string, void (*)()>& Drivers() {
  static const std::map<std::string, void (*)()> drivers = {{"base", &test::TestBase},
                                                            {"news", &test::TestNewsCenter},
                                                            {"market", &test::TestStockMarket},
                                                            {"release", &test::ReleaseTestStockMarket},
                                                            {"user", &test::TestUserCenter}};
  return drivers;
}

class DriversStage : public quorvane_app::Stage {
 public:
  DriversStage(std::vector<std::string> steps, int runMs) : steps_(std::move(steps)), runMs_(runMs) {}

  // The drivers run once the loop runs, as a developer's call from the client would.
  void Begin(SingleApplication&) override {
    QTimer::singleShot(0, [this] {
      for (const std::string& step : steps_) {
        Drivers().at(step)();
        WriteProgramLogNoMask(L"drivers: %S done, market observers held: %d", step.c_str(),
                              test::MarketObserversHeld());
      }
      QTimer::singleShot(runMs_, [] { QCoreApplication::quit(); });
    });
  }
  void Quit() override { QCoreApplication::quit(); }
  void End() override { test::ReleaseNewsDrivers(); }

 private:
  std::vector<std::string> steps_;
  int runMs_;
};

int Usage() {
  std::fprintf(stderr, "usage: quorvane-drivers [--run-ms=N] base|news|market|release|user...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> steps;
  int runMs = 5000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--run-ms=", 0) == 0) {
      char* end = nullptr;
      const long value = std::strtol(arg.c_str() + 9, &end, 10);
      if (!end || *end != '\0' || end == arg.c_str() + 9 || value < 0 || value > 3600000) return Usage();
      runMs = static_cast<int>(value);
    } else if (Drivers().count(arg)) {
      steps.push_back(arg);
    } else {
      return Usage();
    }
  }
  if (steps.empty()) return Usage();
  DriversStage stage(steps, runMs);
  return quorvane_app::RunProgram(argc, argv, stage);
}
