// The process ends while task threads still use the services: what they
// reach (signing, the news factories, the log, the server clock, the
// application folder) must still be there.  Under AddressSanitizer a use of
// anything destroyed at exit fails the child's exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "common/Singleton.h"
#include "common/TimeUtils.h"
#include "newscenter/NewsCenter.h"
#include "qtservices/UrlHelper.h"
#include "testsupport/TestEnv.h"

namespace {

std::atomic<long> g_rounds{0};

void UseTheServices() {
  for (;;) {
    UrlHelper::Params params;
    params["id"] = std::to_string(g_rounds.load());
    const std::wstring url = pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(L"/pc/x", params);
    GetStockNews();
    GetCommonPublisher();
    WriteProgramLogNoMask(L"round %ld %d", g_rounds.load(), static_cast<int>(url.size()));
    common::GetCurrentServerTime();
    common::AppDataDir();
    ++g_rounds;
  }
}

void ExitWhileTasksRun() {
  const std::string path = testsupport::TestHome() + "/exit.log";
  // The log's buffered form (InitProgramLogExByBuf's): its flush thread
  // runs on at exit too.
  InitProgramLog(-1, 0xB8000004, 102400, 0x500000, 0x200000, L"exit", std::wstring(path.begin(), path.end()).c_str());
  common::SyncServerTime(1500000000);
  for (int i = 0; i < 4; ++i) base::TaskManagerInstance().AddTask(UseTheServices);
  if (!testsupport::WaitFor([] { return g_rounds > 200; })) std::_Exit(3);
  std::exit(0);  // static destructors run while the four threads go on
}

TEST(ProcessExit, ThreadsStillRunningFindEveryServiceAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileTasksRun(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
