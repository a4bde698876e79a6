/*
 * Checks that a message goes to the callbacks registered for the number its GetType returns, or to
 * its own OnUnhandled when there are none. Each test builds its own dispatcher and uses the
 * addresses of local ints as owners, which Unregister matches together with the type. Callbacks
 * record themselves in a counter or a vector, so the tests can compare both number and order. The
 * counters of CountedMessage are static and outlive a test, so tests reset them or compare against
 * an earlier value.
 */
#include "base/Dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CountedMessage : base::Message {
  static int constructed;
  static int unhandled;
  CountedMessage() { ++constructed; }
  int GetType() override { return 77; }
  bool OnUnhandled() override {
    ++unhandled;
    return true;
  }
};
int CountedMessage::constructed = 0;
int CountedMessage::unhandled = 0;

// A plain message of its own type for the delivery-order cases.
struct PlainMessage : base::Message {
  enum { kType = 1002 };
  int GetType() override { return kType; }
};

}  // namespace

TEST(Dispatcher, UnregisteredTypeGoesToDefaultHandler) {
  base::CDispatcherManager dispatcher;
  CountedMessage::unhandled = 0;
  CountedMessage message;
  dispatcher.onMessage(&message);
  EXPECT_EQ(1, CountedMessage::unhandled);

  int owner = 0, calls = 0;
  dispatcher.Register<CountedMessage>([&](CountedMessage*) { ++calls; }, &owner);
  dispatcher.onMessage(&message);
  EXPECT_EQ(1, calls);
  // Still 1 from the first delivery: a registered callback takes the place of the default handler.
  EXPECT_EQ(1, CountedMessage::unhandled);

  dispatcher.Unregister(77, &owner);
  dispatcher.onMessage(&message);
  EXPECT_EQ(2, CountedMessage::unhandled);
}

TEST(Dispatcher, RegisterBuildsOneProbeInstance) {
  base::CDispatcherManager dispatcher;
  // Register is given no type number, so it builds one message to learn it; the difference leaves
  // out instances from earlier tests.
  const int before = CountedMessage::constructed;
  int owner = 0;
  dispatcher.Register<CountedMessage>([](CountedMessage*) {}, &owner);
  EXPECT_EQ(before + 1, CountedMessage::constructed);
}

TEST(Dispatcher, OneOwnerTwoCallbacksInOrderAndUnregisterRemovesBoth) {
  base::CDispatcherManager dispatcher;
  int owner = 0;
  std::vector<int> calls;
  dispatcher.Register<PlainMessage>([&](PlainMessage*) { calls.push_back(1); }, &owner);
  dispatcher.Register<PlainMessage>([&](PlainMessage*) { calls.push_back(2); }, &owner);
  PlainMessage message;
  dispatcher.onMessage(&message);
  EXPECT_EQ((std::vector<int>{1, 2}), calls);
  dispatcher.Unregister(1002, &owner);
  calls.clear();
  dispatcher.onMessage(&message);
  EXPECT_TRUE(calls.empty());
}

TEST(Dispatcher, CallbackRemovingOthersDuringDeliveryIsSafe) {
  base::CDispatcherManager dispatcher;
  // Owners are ordered by address: use array slots to know the order.
  int owners[3] = {};
  std::vector<int> calls;
  dispatcher.Register<PlainMessage>(
      [&](PlainMessage*) {
        calls.push_back(0);
        dispatcher.Unregister(1002, &owners[0]);  // itself
        dispatcher.Unregister(1002, &owners[2]);  // a later one
      },
      &owners[0]);
  dispatcher.Register<PlainMessage>([&](PlainMessage*) { calls.push_back(1); }, &owners[1]);
  dispatcher.Register<PlainMessage>([&](PlainMessage*) { calls.push_back(2); }, &owners[2]);
  PlainMessage message;
  dispatcher.onMessage(&message);
  // Owner 0 drops out while its own callback runs, yet owner 1 is still reached; owner 2 is gone
  // before its turn.
  EXPECT_EQ((std::vector<int>{0, 1}), calls);
}

TEST(Dispatcher, ClearKeepsDefaultHandler) {
  base::CDispatcherManager dispatcher;
  int owner = 0, calls = 0;
  dispatcher.Register<CountedMessage>([&](CountedMessage*) { ++calls; }, &owner);
  dispatcher.Clear();
  CountedMessage::unhandled = 0;
  CountedMessage message;
  dispatcher.onMessage(&message);
  EXPECT_EQ(0, calls);
  EXPECT_EQ(1, CountedMessage::unhandled);
}

TEST(Dispatcher, CallbackRegisteredDuringDeliveryWaitsForTheNextMessage) {
  base::CDispatcherManager dispatcher;
  int owners[2] = {};
  std::vector<int> calls;
  dispatcher.Register<PlainMessage>(
      [&](PlainMessage*) {
        calls.push_back(0);
        // True only in the first delivery; in the second the vector already holds two entries
        // here, so owners[1] is not registered twice.
        if (calls.size() == 1) {
          dispatcher.Register<PlainMessage>([&](PlainMessage*) { calls.push_back(1); }, &owners[1]);
        }
      },
      &owners[0]);
  PlainMessage message;
  dispatcher.onMessage(&message);
  EXPECT_EQ((std::vector<int>{0}), calls);
  dispatcher.onMessage(&message);
  // The first 0 is from the first message; the second message adds 0 and then 1.
  EXPECT_EQ((std::vector<int>{0, 0, 1}), calls);
}
