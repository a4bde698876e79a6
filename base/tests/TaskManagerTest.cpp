#include "base/TaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "testsupport/TestEnv.h"

using testsupport::WaitFor;

namespace {

// A closure that blocks until released, so tests decide when tasks end.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Refuses as many threads as it is told to, then starts them.
std::atomic<int> g_threadsToRefuse{0};
void RefusingStarter(int (*run)(void*), void* para) {
  if (g_threadsToRefuse.fetch_sub(1) > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  std::thread(run, para).detach();
}

}  // namespace

// Nothing else runs, so no completion would ever start it again.
TEST(TaskManager, ATaskWhoseThreadCouldNotBeMadeStartsOnceOneCan) {
  g_threadsToRefuse = 3;
  base::TaskManager manager(&RefusingStarter);
  manager.Initialize(-1);
  std::atomic<bool> ran{false};
  manager.AddTask([&ran] { ran = true; });
  EXPECT_TRUE(WaitFor([&ran] { return ran.load(); }));
  EXPECT_LE(g_threadsToRefuse.load(), 0);
}

TEST(TaskManager, RevokingATaskThatWaitsForAThreadDropsItAtOnce) {
  g_threadsToRefuse = 1 << 30;
  base::TaskManager manager(&RefusingStarter);
  manager.Initialize(-1);
  auto held = std::make_shared<int>(0);
  const unsigned long id = manager.AddTask([held] {});
  manager.RevokeTask(id);
  EXPECT_EQ(held.use_count(), 1);
  g_threadsToRefuse = 0;
}

TEST(TaskManager, IdsCountFromOneAlsoWhenQueued) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<int> ran{0};
  EXPECT_EQ(1u, manager.AddTask([&] { gate.Wait(); ++ran; }));
  EXPECT_EQ(2u, manager.AddTask([&] { ++ran; }));  // waits behind the first
  EXPECT_TRUE(manager.GetTask(2));
  EXPECT_FALSE(manager.GetTask(1));  // running, not waiting
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return ran == 2; }));
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, TwentySixthWaitsAndLowestWaitingStartsOnCompletion) {
  base::TaskManager manager;  // default limit 25
  std::vector<std::unique_ptr<Gate>> gates;
  for (int i = 0; i < 28; ++i) gates.push_back(std::make_unique<Gate>());
  std::atomic<int> started{0};
  std::mutex order_mutex;
  std::vector<int> order;
  for (int i = 0; i < 28; ++i) {
    manager.AddTask([&, i] {
      {
        std::lock_guard<std::mutex> lock(order_mutex);
        order.push_back(i);
      }
      ++started;
      gates[i]->Wait();
    });
  }
  ASSERT_TRUE(WaitFor([&] { return started == 25; }));
  EXPECT_TRUE(manager.GetTask(26));
  EXPECT_TRUE(manager.GetTask(27));
  EXPECT_TRUE(manager.GetTask(28));
  gates[3]->Open();
  ASSERT_TRUE(WaitFor([&] { return started == 26; }));
  {
    std::lock_guard<std::mutex> lock(order_mutex);
    EXPECT_EQ(25, order.back());  // task id 26, the lowest waiting one
  }
  EXPECT_FALSE(manager.GetTask(26));
  for (auto& gate : gates) gate->Open();
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, UnlimitedStartsEverythingAtOnce) {
  base::TaskManager manager;
  manager.Initialize(-1);
  Gate gate;
  std::atomic<int> started{0};
  for (int i = 0; i < 40; ++i) manager.AddTask([&] { ++started; gate.Wait(); });
  EXPECT_TRUE(WaitFor([&] { return started == 40; }));
  gate.Open();
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, RevokeAllWaitsForRunningDropsWaitingAndRefusesLater) {
  base::TaskManager manager;
  manager.Initialize(3);
  Gate gate;
  std::atomic<int> started{0}, finished{0}, queued_ran{0};
  std::atomic<unsigned long> late_id{0};
  for (int i = 0; i < 3; ++i) {
    manager.AddTask([&] {
      ++started;
      gate.Wait();
      late_id = manager.AddTask([&] { ++queued_ran; });
      ++finished;
    });
  }
  for (int i = 0; i < 5; ++i) manager.AddTask([&] { ++queued_ran; });
  ASSERT_TRUE(WaitFor([&] { return started == 3; }));

  std::atomic<bool> returned{false};
  std::thread revoker([&] {
    manager.RevokeAllTasks(true);
    returned = true;
  });
  // Refused already while the revoke is still waiting.
  ASSERT_TRUE(WaitFor([&] { return manager.AddTask([&] { ++queued_ran; }) == base::TaskManager::kRefused; }));
  EXPECT_FALSE(returned);
  gate.Open();
  revoker.join();
  EXPECT_EQ(3, finished);
  EXPECT_EQ(0, queued_ran);
  EXPECT_EQ(base::TaskManager::kRefused, late_id);

  manager.Initialize(-1);
  std::atomic<bool> again{false};
  EXPECT_NE(base::TaskManager::kRefused, manager.AddTask([&] { again = true; }));
  EXPECT_TRUE(WaitFor([&] { return again.load(); }));
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, RevokeAllWithoutRefusingKeepsAccepting) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<int> queued_ran{0};
  manager.AddTask([&] { gate.Wait(); });
  manager.AddTask([&] { ++queued_ran; });
  std::thread revoker([&] { manager.RevokeAllTasks(false); });
  ASSERT_TRUE(WaitFor([&] { return !manager.GetTask(2); }));
  gate.Open();
  revoker.join();
  std::atomic<bool> later{false};
  EXPECT_NE(base::TaskManager::kRefused, manager.AddTask([&] { later = true; }));
  EXPECT_TRUE(WaitFor([&] { return later.load(); }));
  EXPECT_EQ(0, queued_ran);
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, RevokeTaskReturnsOnlyAfterTheClosureEnded) {
  base::TaskManager manager;
  Gate gate;
  std::atomic<bool> done{false}, seen_done{false};
  const unsigned long id = manager.AddTask([&] {
    gate.Wait();
    done = true;
  });
  std::thread revoker([&] {
    manager.RevokeTask(id);
    seen_done = done.load();
  });
  gate.Open();
  revoker.join();
  EXPECT_TRUE(seen_done);
}

TEST(TaskManager, EndOfARevokedTaskStartsNothing) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<bool> first_done{false}, later_ran{false};
  manager.AddTask([&] { gate.Wait(); first_done = true; });
  manager.AddTask([] {});  // waiting; its removal shows the revoke has marked the first
  std::thread revoker([&] { manager.RevokeAllTasks(false); });
  ASSERT_TRUE(WaitFor([&] { return !manager.GetTask(2); }));
  // The revoked task still holds the only slot: this one waits.
  const unsigned long later = manager.AddTask([&] { later_ran = true; });
  gate.Open();
  revoker.join();
  EXPECT_TRUE(first_done);
  EXPECT_TRUE(manager.GetTask(later));  // still waiting: no completion started it
  EXPECT_FALSE(later_ran);
  manager.RevokeAllTasks(true);
  EXPECT_FALSE(later_ran);
}

TEST(TaskManager, RemoveAndGetIgnoreRunningTasks) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<int> ran{0};
  const unsigned long running = manager.AddTask([&] { gate.Wait(); ++ran; });
  const unsigned long waiting = manager.AddTask([&] { ++ran; });
  manager.RemoveTask(running);
  EXPECT_FALSE(manager.GetTask(running));
  manager.RemoveTask(waiting);
  EXPECT_FALSE(manager.GetTask(waiting));
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return ran == 1; }));
  manager.RevokeAllTasks(true);
  EXPECT_EQ(1, ran);
}

TEST(TaskManager, RaisedLimitStartsNothingUntilACompletion) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<int> started{0};
  manager.AddTask([&] { ++started; gate.Wait(); });
  manager.AddTask([&] { ++started; });
  ASSERT_TRUE(WaitFor([&] { return started == 1; }));
  manager.Initialize(10);
  EXPECT_TRUE(manager.GetTask(2));  // still waiting
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return started == 2; }));
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, InstanceIsOneObject) {
  EXPECT_EQ(&base::TaskManagerInstance(), &base::TaskManagerInstance());
}

// What a closure holds is released only after the next waiting task started.
TEST(TaskManager, NextTaskStartsBeforeTheCompletedClosureIsReleased) {
  base::TaskManager manager;
  manager.Initialize(1);
  struct Probe {
    base::TaskManager* manager;
    std::atomic<int>* next_waiting;
    ~Probe() { *next_waiting = manager->GetTask(2) ? 1 : 0; }
  };
  std::atomic<int> next_waiting{-1};
  Gate gate;
  std::shared_ptr<Probe> probe(new Probe{&manager, &next_waiting});
  manager.AddTask([&gate, probe] { gate.Wait(); });
  probe.reset();
  std::atomic<bool> second_ran{false};
  manager.AddTask([&] { second_ran = true; });
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return next_waiting != -1; }));
  EXPECT_EQ(0, next_waiting);  // no longer waiting when the probe went
  EXPECT_TRUE(WaitFor([&] { return second_ran.load(); }));
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, DestructorWaitsUntilItsTaskThreadsLetGo) {
  auto* manager = new base::TaskManager;
  manager->Initialize(1);
  Gate gate;
  std::atomic<bool> started{false}, waiting_ran{false}, deleted{false};
  manager->AddTask([&] {
    started = true;
    gate.Wait();
  });
  manager->AddTask([&] { waiting_ran = true; });  // waits behind the first
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  std::thread deleter([&] {
    delete manager;
    deleted = true;
  });
  // The running task's thread still completes on the manager afterwards: the
  // destructor returns only once it has (under ASan a late touch would show).
  EXPECT_FALSE(WaitFor([&] { return deleted.load(); }, std::chrono::milliseconds(300)));
  gate.Open();
  deleter.join();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(waiting_ran);  // dropped, not started by the last completion
}

// Each manager waits on its own condition with its own lock: two managers
// revoking at the same time each return once their own task has ended.
TEST(TaskManager, TwoManagersRevokingAtOnceEachWaitForTheirOwnTask) {
  base::TaskManager first, second;
  Gate first_gate, second_gate;
  std::atomic<int> started{0};
  first.AddTask([&] {
    ++started;
    first_gate.Wait();
  });
  second.AddTask([&] {
    ++started;
    second_gate.Wait();
  });
  ASSERT_TRUE(WaitFor([&] { return started == 2; }));
  std::atomic<bool> first_back{false}, second_back{false};
  std::thread a([&] {
    first.RevokeAllTasks(true);
    first_back = true;
  });
  std::thread b([&] {
    second.RevokeAllTasks(true);
    second_back = true;
  });
  second_gate.Open();
  EXPECT_TRUE(WaitFor([&] { return second_back.load(); }));
  EXPECT_FALSE(first_back);
  first_gate.Open();
  EXPECT_TRUE(WaitFor([&] { return first_back.load(); }));
  a.join();
  b.join();
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Releases of a closure's captures show when a manager let go of it.
struct Held {};

}  // namespace

// Each delayed task starts no sooner than its delay, in the order they fall
// due, whatever order they were added in; ids count on with the other tasks.
TEST(TaskManager, DelayedTasksStartWhenDueInDueOrder) {
  base::TaskManager manager;
  struct Case {
    int delay_ms;
    int expected_rank;
  };
  const std::vector<Case> cases = {{240, 3}, {0, 0}, {120, 2}, {40, 1}};
  std::mutex m;
  std::vector<int> order;
  std::vector<Clock::duration> waited(cases.size());
  const Clock::time_point added = Clock::now();
  unsigned long previous = manager.AddTask([] {});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const unsigned long id = manager.AddDelayedTask(milliseconds(cases[i].delay_ms), [&, i] {
      std::lock_guard<std::mutex> lock(m);
      waited[i] = Clock::now() - added;
      order.push_back(static_cast<int>(i));
    });
    EXPECT_EQ(previous + 1, id);
    previous = id;
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == cases.size();
  }));
  std::lock_guard<std::mutex> lock(m);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_GE(waited[i], milliseconds(cases[i].delay_ms)) << "case " << i;
    EXPECT_EQ(static_cast<int>(i), order[cases[i].expected_rank]) << "case " << i;
  }
  manager.RevokeAllTasks(true);
}

// Revoking with delayed work pending returns at once and lets go of the
// closures; a refusing revoke refuses delayed tasks too.
TEST(TaskManager, RevokeAllReturnsAtOnceWithDelayedWorkPending) {
  base::TaskManager manager;
  auto held = std::make_shared<Held>();
  std::weak_ptr<Held> watch = held;
  std::atomic<bool> ran{false};
  ASSERT_NE(base::TaskManager::kRefused,
            manager.AddDelayedTask(std::chrono::hours(1), [held, &ran] { ran = true; }));
  held.reset();
  const Clock::time_point before = Clock::now();
  manager.RevokeAllTasks(false);
  EXPECT_LT(Clock::now() - before, milliseconds(500));
  EXPECT_TRUE(watch.expired());

  // The queue keeps working after a revoke that does not refuse.
  std::atomic<bool> later{false};
  ASSERT_NE(base::TaskManager::kRefused, manager.AddDelayedTask(milliseconds(10), [&] { later = true; }));
  EXPECT_TRUE(WaitFor([&] { return later.load(); }));

  manager.RevokeAllTasks(true);
  EXPECT_EQ(base::TaskManager::kRefused, manager.AddDelayedTask(milliseconds(0), [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// RevokeTask drops one pending delayed task at once; the others still run.
TEST(TaskManager, RevokeTaskDropsOnePendingDelayedTask) {
  base::TaskManager manager;
  std::atomic<bool> first{false}, second{false};
  // Far enough out that a loaded machine still revokes before the first is
  // due; "at once" is well short of that.
  const unsigned long id = manager.AddDelayedTask(milliseconds(1000), [&] { first = true; });
  manager.AddDelayedTask(milliseconds(1100), [&] { second = true; });
  const Clock::time_point before = Clock::now();
  manager.RevokeTask(id);
  EXPECT_LT(Clock::now() - before, milliseconds(500));
  ASSERT_TRUE(WaitFor([&] { return second.load(); }));
  EXPECT_FALSE(first);  // it fell due before the second ran
  manager.RevokeAllTasks(true);
}

// A delayed task that falls due starts under the manager's limit like any
// task added at that moment, keeping its id.
TEST(TaskManager, ADueDelayedTaskWaitsForAFreeSlot) {
  base::TaskManager manager;
  manager.Initialize(1);
  Gate gate;
  std::atomic<bool> delayed_ran{false};
  manager.AddTask([&] { gate.Wait(); });
  const unsigned long id = manager.AddDelayedTask(milliseconds(1), [&] { delayed_ran = true; });
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(manager.GetTask(id)); }));
  EXPECT_FALSE(delayed_ran);
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return delayed_ran.load(); }));
  manager.RevokeAllTasks(true);
}

TEST(TaskManager, DestructorReturnsAtOnceWithDelayedWorkPending) {
  auto held = std::make_shared<Held>();
  std::weak_ptr<Held> watch = held;
  const Clock::time_point before = Clock::now();
  {
    base::TaskManager manager;
    manager.AddDelayedTask(std::chrono::hours(1), [held] {});
    held.reset();
  }
  EXPECT_LT(Clock::now() - before, milliseconds(500));
  EXPECT_TRUE(watch.expired());
}
