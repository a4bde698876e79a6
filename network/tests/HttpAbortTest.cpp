// The shut-down abort: transfers under way end promptly, later ones fail at
// once.  A program of its own, because the abort is for the rest of the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/TaskManager.h"
#include "network/Http.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

TEST(HttpAbort, TransfersUnderWayEndPromptlyAndLaterOnesFailAtOnce) {
  testsupport::LocalService service;
  ASSERT_TRUE(service.Running());
  ASSERT_TRUE(service.SetFault("/echo", R"("delay_ms":20000)"));
  ASSERT_TRUE(service.SetFault("/files/gen/100", R"("delay_ms":20000)"));

  std::atomic<int> syncResult{-1};
  std::thread sync([&] {
    std::vector<char> body;
    syncResult = GetSync(service.WideUrl("/echo"), body, {}, 30) ? 1 : 0;
  });
  std::atomic<int> asyncResult{-1};
  GetAsyn(service.WideUrl("/files/gen/100"), [&](bool ok, const char*, unsigned long long) { asyncResult = ok; },
          {}, 30);
  ASSERT_TRUE(service.WaitForRequests("/echo", 1));
  ASSERT_TRUE(service.WaitForRequests("/files/gen/100", 1));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(network::TransfersAborted());
  network::AbortTransfers();
  EXPECT_TRUE(network::TransfersAborted());
  // Both end well inside the program's 3000 ms shut-down budget (a progress
  // check comes about once a second; the bound leaves room for a loaded machine).
  ASSERT_TRUE(testsupport::WaitFor([&] { return syncResult >= 0 && asyncResult >= 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  sync.join();
  EXPECT_EQ(0, syncResult.load());
  EXPECT_EQ(0, asyncResult.load());

  // A later transfer fails without reaching the service.
  std::vector<char> body;
  EXPECT_FALSE(GetSync(service.WideUrl("/files/gen/10"), body, {}, 30));
  EXPECT_EQ(0, service.RequestCount("/files/gen/10"));
  base::TaskManagerInstance().RevokeAllTasks(false);
}
