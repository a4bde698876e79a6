#include "base/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the GUI toolkit: posted closures queue up until the test
// (playing the GUI thread) drains them.
class FakeGuiThread {
 public:
  base::MainThreadMover Mover() {
    return [this](Func func, bool) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(func);
    };
  }
  int Drain() {
    int ran = 0;
    for (;;) {
      Func next;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return ran;
        next = queue_.front();
        queue_.pop_front();
      }
      next();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Func> queue_;
};

struct TrackedPayload {
  static int alive;
  std::string text;
  explicit TrackedPayload(std::string t) : text(std::move(t)) { ++alive; }
  ~TrackedPayload() { --alive; }
};
int TrackedPayload::alive = 0;

}  // namespace

TEST(MainThreadTaskManager, RunsOnlyForOwnersRegisteredAtDelivery) {
  FakeGuiThread gui;
  base::CMainThreadTaskManager manager;
  manager.Init(gui.Mover());
  int owner_a = 0, owner_b = 0, owner_c = 0;
  std::vector<std::string> ran;
  manager.Register(&owner_a);
  manager.Register(&owner_c);

  std::thread worker([&] {
    manager.AsyncEmit(&owner_a, [&] { ran.push_back("a"); });
    manager.AsyncEmit(&owner_b, [&] { ran.push_back("b"); });
    manager.AsyncEmit(&owner_c, [&] { ran.push_back("c"); });
  });
  worker.join();
  manager.Unregister(&owner_a);  // gone before the GUI thread gets there
  manager.Register(&owner_b);    // registered after the post, before delivery
  EXPECT_EQ(3, gui.Drain());
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), ran);
}

TEST(MainThreadTaskManager, RegisterTwiceUnregisterOnce) {
  FakeGuiThread gui;
  base::CMainThreadTaskManager manager;
  manager.Init(gui.Mover());
  int owner = 0;
  bool ran = false;
  manager.Register(&owner);
  manager.Register(&owner);
  manager.Unregister(&owner);
  manager.AsyncEmit(&owner, [&] { ran = true; });
  gui.Drain();
  EXPECT_FALSE(ran);
}

// An owner that dies and a new one registered at the same address before the
// GUI thread gets to the post: the post belongs to the first registration.
TEST(MainThreadTaskManager, PostForOneRegistrationNeverReachesALaterOneAtTheSameAddress) {
  FakeGuiThread gui;
  base::CMainThreadTaskManager manager;
  manager.Init(gui.Mover());
  int address = 0;
  std::vector<std::string> ran;
  manager.Register(&address);
  std::thread worker([&] { manager.AsyncEmit(&address, [&] { ran.push_back("old"); }); });
  worker.join();
  manager.Unregister(&address);
  manager.Register(&address);  // the new object at the old address
  manager.AsyncEmit(&address, [&] { ran.push_back("new"); });
  EXPECT_EQ(2, gui.Drain());
  EXPECT_EQ((std::vector<std::string>{"new"}), ran);
}

// Services register from whatever thread makes them while others post and
// the GUI thread delivers; run under TSan this shows the owner set is guarded.
TEST(MainThreadTaskManager, RegisterUnregisterAndPostFromManyThreads) {
  FakeGuiThread gui;
  base::CMainThreadTaskManager manager;
  manager.Init(gui.Mover());
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  int owners[kThreads] = {};
  std::atomic<int> ran{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        manager.Register(&owners[t]);
        manager.AsyncEmit(&owners[t], [&] { ++ran; });
        manager.Unregister(&owners[t]);
      }
      manager.Register(&owners[t]);
      manager.AsyncEmit(&owners[t], [&] { ++ran; });
    });
  }
  std::thread deliverer([&] {
    while (!done.load()) gui.Drain();
  });
  for (std::thread& worker : workers) worker.join();
  done = true;
  deliverer.join();
  gui.Drain();
  // Each thread's last post was made for a registration that still lives.
  EXPECT_GE(ran.load(), kThreads);
  EXPECT_LE(ran.load(), kThreads * (kRounds + 1));
}

TEST(MainThreadTaskManager, WithoutMoverPostsAreDroppedAndEmptyMoverIsIgnored) {
  base::CMainThreadTaskManager manager;
  int owner = 0;
  bool ran = false;
  manager.Register(&owner);
  manager.AsyncEmit(&owner, [&] { ran = true; });  // dropped: no mover yet
  FakeGuiThread gui;
  manager.Init(gui.Mover());
  manager.Init(base::MainThreadMover());  // keeps the valid one
  manager.AsyncEmit(&owner, [&] { ran = true; });
  EXPECT_EQ(1, gui.Drain());
  EXPECT_TRUE(ran);
}

TEST(MainThreadMessageManager, HandlersRunInRegistrationOrderAndUnregisterRemovesFirst) {
  FakeGuiThread gui;
  base::CMainThreadMessageManager manager;
  manager.Init(gui.Mover());
  int owner = 0, other = 0;
  std::vector<int> calls;
  manager.Register(10001, [&](void*, void*) { calls.push_back(1); }, &owner);
  manager.Register(10001, [&](void*, void*) { calls.push_back(2); }, &other);
  manager.Register(10001, [&](void*, void*) { calls.push_back(3); }, &owner);
  manager.AsyncEmitA(10001, nullptr, nullptr, false);
  gui.Drain();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), calls);

  calls.clear();
  manager.Unregister(10001, &owner);
  manager.AsyncEmitA(10001, nullptr, nullptr, false);
  gui.Drain();
  EXPECT_EQ((std::vector<int>{2, 3}), calls);
}

TEST(MainThreadMessageManager, OwnedPayloadIsFreedAfterHandlersAlsoWithoutHandlers) {
  FakeGuiThread gui;
  base::CMainThreadMessageManager manager;
  manager.Init(gui.Mover());
  int owner = 0;
  std::string seen;
  manager.Register(10002, [&](void*, void* b) { seen = static_cast<TrackedPayload*>(b)->text; }, &owner);

  manager.AsyncEmitObject(10002, nullptr, new TrackedPayload("pkg.rcc"));
  manager.AsyncEmitObject(4242, nullptr, new TrackedPayload("nobody listens"));
  EXPECT_EQ(2, TrackedPayload::alive);
  gui.Drain();
  EXPECT_EQ("pkg.rcc", seen);
  EXPECT_EQ(0, TrackedPayload::alive);  // destructors ran

  // The raw form frees a malloc'd block after delivery.
  void* raw = std::malloc(16);
  manager.AsyncEmitA(4242, nullptr, raw, true);
  gui.Drain();  // under ASan a leak or a bad free would show here
}

TEST(MainThread, IsRunInMainThreadFollowsTheStoredId) {
  // Starts from no stored id and leaves none behind, whatever ran before.
  base::SetMainThreadId(0);
  EXPECT_FALSE(base::IsRunInMainThread());
  base::SetMainThreadId(base::CurrentThreadId());
  EXPECT_TRUE(base::IsRunInMainThread());
  bool on_worker = true;
  std::thread([&] { on_worker = base::IsRunInMainThread(); }).join();
  EXPECT_FALSE(on_worker);
  base::SetMainThreadId(0);
  EXPECT_FALSE(base::IsRunInMainThread());
}

TEST(MainThreadMessageManager, WithoutMoverThePayloadStaysWithTheSender) {
  base::CMainThreadMessageManager manager;
  auto* payload = new TrackedPayload("kept");
  const int before = TrackedPayload::alive;
  manager.AsyncEmitObject(10002, nullptr, payload);
  EXPECT_EQ(before, TrackedPayload::alive);  // not released by the dropped post
  delete payload;
}
