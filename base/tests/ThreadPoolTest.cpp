/*
 * Runs thread pools with tasks that report through locals captured by reference. Where timing
 * matters, a task blocks on a condition variable until the test sets release, so the test decides
 * when a worker becomes free. WaitFor takes the expected state as a predicate.
 */
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <atomic>
#include <mutex>
#include <vector>

#include "testsupport/TestEnv.h"

using testsupport::WaitFor;

TEST(ThreadPool, FourWorkersStartTasksInOrderAtMostFourAtATime) {
  base::CThreadPool pool;
  ASSERT_TRUE(pool.Init(4));
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<int> started;
  std::atomic<int> active{0}, peak{0}, done{0};
  for (int i = 0; i < 10; ++i) {
    pool.AddTask([&, i] {
      int now = ++active;
      int seen = peak.load();
      // A failed exchange reloads seen, so the loop ends once this count is stored or another
      // thread has published one at least as high.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      {
        std::unique_lock<std::mutex> lock(m);
        started.push_back(i);
        cv.wait(lock, [&] { return release; });
      }
      --active;
      ++done;
    });
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(m);
    return started.size() == 4;
  }));
  {
    // Set under the mutex, so a worker cannot miss the notification between testing the predicate
    // and going to sleep.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WaitFor([&] { return done == 10; }));
  EXPECT_LE(peak.load(), 4);
  // Taken first in first out: the first four started are 0..3.
  std::vector<int> first(started.begin(), started.begin() + 4);
  // Workers race for the mutex before push_back, so only the set of four is fixed, not its order.
  std::sort(first.begin(), first.end());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), first);
  pool.Uninit();
}

TEST(ThreadPool, ClearTaskDropsWaitingAndUninitStopsIdleWorkers) {
  base::CThreadPool pool;
  pool.Init(1);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<bool> first_started{false}, first_done{false}, second_ran{false};
  pool.AddTask([&] {
    first_started = true;
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return release; });
    first_done = true;
  });
  pool.AddTask([&] { second_ran = true; });
  // The first task must have left the queue before ClearTask; if dropped too, it would never set
  // first_done.
  ASSERT_TRUE(WaitFor([&] { return first_started.load(); }));
  pool.ClearTask();
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WaitFor([&] { return first_done.load(); }));
  pool.Uninit();
  EXPECT_FALSE(second_ran);
}

TEST(ThreadPool, EachPoolCountsItsOwnInit) {
  base::CThreadPool a, b;
  a.Init(1);
  b.Init(1);
  std::atomic<int> ran{0};
  a.AddTask([&] { ++ran; });
  b.AddTask([&] { ++ran; });
  EXPECT_TRUE(WaitFor([&] { return ran == 2; }));
  a.Uninit();
  b.Uninit();
}

namespace {

// Returns -1 if no line matches. The prefix has 8 characters, so "Threads:\t5" leaves "\t5", and
// stoi skips the tab.
int ThreadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

}  // namespace

TEST(ThreadPool, DestroyedWithoutUninitItStopsAndJoinsItsWorkers) {
  const int before = ThreadsOfThisProcess();
  // Declared outside the block so that it outlives the pool whose tasks refer to it.
  std::atomic<int> ran{0};
  {
    base::CThreadPool pool;
    pool.Init(3);
    EXPECT_GE(ThreadsOfThisProcess(), before + 3);
    for (int i = 0; i < 3; ++i) pool.AddTask([&] { ++ran; });
    ASSERT_TRUE(WaitFor([&] { return ran == 3; }));
  }
  // Joined by the destructor: no worker is left waiting on the freed pool.
  EXPECT_TRUE(WaitFor([&] { return ThreadsOfThisProcess() <= before; }));
}
