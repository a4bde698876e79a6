// The registry behind every library's factories: one object per slot and
// key, quiesce before any delete, teardown in slot order, closed afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/ProgramLog.h"
#include "base/ServiceRegistry.h"
#include "base/TestHooks.h"
#include "testsupport/Recorder.h"

namespace {

enum class Slot { First, Second, Third, Count };
typedef base::ServiceRegistry<Slot> Registry;

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

struct Service {
  explicit Service(std::string n = "service") : name(std::move(n)) {}
  ~Service() { Events().push_back("delete " + name); }
  std::string name;
};

Service* Make(Registry& registry, Slot slot, const std::string& name, int key = 0) {
  return registry.Acquire<Service>(
      slot, key, [name] { return new Service(name); },
      [](void* object) { Events().push_back("quiesce " + static_cast<Service*>(object)->name); });
}

class ServiceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { Events().clear(); }
  Registry registry_{L"TestServices"};
};

TEST_F(ServiceRegistryTest, QuiescesEveryObjectThenDeletesInSlotAndKeyOrder) {
  Make(registry_, Slot::Third, "third");
  Make(registry_, Slot::Second, "second 7", 7);
  Make(registry_, Slot::First, "first");
  Make(registry_, Slot::Second, "second 2", 2);
  EXPECT_EQ("first", Make(registry_, Slot::First, "other")->name);
  registry_.TearDown();
  const std::vector<std::string> expected = {"quiesce first",  "quiesce second 2", "quiesce second 7",
                                             "quiesce third",  "delete first",     "delete second 2",
                                             "delete second 7", "delete third"};
  EXPECT_EQ(expected, Events());
}

TEST_F(ServiceRegistryTest, ClosedAfterTeardownUntilATestReopensIt) {
  InitLog(L"Hollorin", L"Quorvane", L"registry");
  Make(registry_, Slot::First, "first");
  registry_.TearDown();
  EXPECT_TRUE(registry_.IsClosed());
  EXPECT_EQ(nullptr, Make(registry_, Slot::First, "late"));
  EXPECT_EQ(nullptr, Make(registry_, Slot::Third, "late"));
  EXPECT_FALSE(registry_.Exists(Slot::First));
  EXPECT_EQ(1, testsupport::CountInLog(L"TestServices: service requested after teardown."))
      << "logged once per closing";
  registry_.TearDown();  // nothing left: nothing happens
  EXPECT_EQ((std::vector<std::string>{"quiesce first", "delete first"}), Events());

  base::testing::ReopenServiceRegistries();
  EXPECT_FALSE(registry_.IsClosed());
  EXPECT_EQ("again", Make(registry_, Slot::First, "again")->name);
  registry_.TearDown();
  EXPECT_EQ(nullptr, Make(registry_, Slot::First, "late"));
  EXPECT_EQ(2, testsupport::CountInLog(L"TestServices: service requested after teardown."));
  CloseProgramLog();
}

TEST_F(ServiceRegistryTest, WithExistingNeverMakesAnObject) {
  int calls = 0;
  EXPECT_FALSE(registry_.WithExisting<Service>(Slot::Second, [&](Service*) { ++calls; }));
  EXPECT_FALSE(registry_.Exists(Slot::Second));
  Service* made = Make(registry_, Slot::Second, "second");
  EXPECT_TRUE(registry_.WithExisting<Service>(Slot::Second, [&](Service* s) {
    ++calls;
    EXPECT_EQ(made, s);
  }));
  EXPECT_EQ(1, calls);
  registry_.TearDown();
}

// A call holding an object keeps it until the call is done: the teardown
// waits for it (and logs that it does), deleting nothing of that slot or
// after it meanwhile; an object already deleted is held by nobody.
TEST_F(ServiceRegistryTest, TheTeardownWaitsForAHeldObject) {
  InitLog(L"Hollorin", L"Quorvane", L"registry");
  Make(registry_, Slot::First, "first");
  Make(registry_, Slot::Third, "third");
  std::thread teardown;
  {
    const Registry::Held<Service> held = registry_.Hold<Service>(Slot::Second);  // made on first use
    ASSERT_TRUE(held);
    EXPECT_EQ("service", held->name);
    teardown = std::thread([this] { registry_.TearDown(); });
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return testsupport::CountInLog(L"TestServices: teardown waits for a call under way.") == 1; }));
    EXPECT_EQ((std::vector<std::string>{"quiesce first", "quiesce third", "delete first"}), Events());
    EXPECT_FALSE(registry_.Hold<Service>(Slot::First));
  }
  teardown.join();
  EXPECT_EQ((std::vector<std::string>{"quiesce first", "quiesce third", "delete first", "delete service",
                                      "delete third"}),
            Events());
  CloseProgramLog();
}

// Racing first calls make one object per slot; a constructor that reaches
// another slot's factory meanwhile neither deadlocks nor makes two.
TEST_F(ServiceRegistryTest, RacingFirstCallsShareOneObject) {
  struct Outer {
    explicit Outer(Registry& r) : inner(Make(r, Slot::Second, "inner")) {}
    Service* inner;
  };
  for (int round = 0; round < 20; ++round) {
    constexpr int kThreads = 8;
    std::vector<Outer*> outers(kThreads);
    std::vector<Service*> inners(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        if (i % 2)
          inners[i] = Make(registry_, Slot::Second, "inner");
        else
          outers[i] = registry_.Acquire<Outer>(Slot::First, 0, [this] { return new Outer(registry_); });
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    Service* inner = Make(registry_, Slot::Second, "x");
    for (int i = 0; i < kThreads; ++i) {
      if (i % 2)
        EXPECT_EQ(inner, inners[i]);
      else
        EXPECT_EQ(inner, outers[i]->inner);
    }
    registry_.TearDown();
    base::testing::ReopenServiceRegistries();
  }
}

// A factory call racing the teardown either gets the object before it goes
// or null: never an object made after the teardown began.
TEST_F(ServiceRegistryTest, NothingSurvivesATeardownRacingFactoryCalls) {
  for (int round = 0; round < 50; ++round) {
    Make(registry_, Slot::Third, "third");
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      while (!stop) Make(registry_, Slot::First, "first");
    });
    registry_.TearDown();
    stop = true;
    caller.join();
    EXPECT_FALSE(registry_.Exists(Slot::First));
    EXPECT_FALSE(registry_.Exists(Slot::Third));
    base::testing::ReopenServiceRegistries();
  }
}

}  // namespace
