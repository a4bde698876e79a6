#include "base/Dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "messages/UserMessages.h"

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
  EXPECT_EQ(1, CountedMessage::unhandled);

  dispatcher.Unregister(77, &owner);
  dispatcher.onMessage(&message);
  EXPECT_EQ(2, CountedMessage::unhandled);
}

TEST(Dispatcher, RegisterBuildsOneProbeInstance) {
  base::CDispatcherManager dispatcher;
  const int before = CountedMessage::constructed;
  int owner = 0;
  dispatcher.Register<CountedMessage>([](CountedMessage*) {}, &owner);
  EXPECT_EQ(before + 1, CountedMessage::constructed);
}

TEST(Dispatcher, OneOwnerTwoCallbacksInOrderAndUnregisterRemovesBoth) {
  base::CDispatcherManager dispatcher;
  int owner = 0;
  std::vector<int> calls;
  dispatcher.Register<UserAvatarChangedMsg>([&](UserAvatarChangedMsg*) { calls.push_back(1); }, &owner);
  dispatcher.Register<UserAvatarChangedMsg>([&](UserAvatarChangedMsg*) { calls.push_back(2); }, &owner);
  UserAvatarChangedMsg message(L"big.png", L"small.png");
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
  dispatcher.Register<UserAvatarChangedMsg>(
      [&](UserAvatarChangedMsg*) {
        calls.push_back(0);
        dispatcher.Unregister(1002, &owners[0]);  // itself
        dispatcher.Unregister(1002, &owners[2]);  // a later one
      },
      &owners[0]);
  dispatcher.Register<UserAvatarChangedMsg>([&](UserAvatarChangedMsg*) { calls.push_back(1); }, &owners[1]);
  dispatcher.Register<UserAvatarChangedMsg>([&](UserAvatarChangedMsg*) { calls.push_back(2); }, &owners[2]);
  UserAvatarChangedMsg message;
  dispatcher.onMessage(&message);
  EXPECT_EQ((std::vector<int>{0, 1}), calls);
}

TEST(Dispatcher, ClearKeepsDefaultHandlerAndMessageCarriesAvatars) {
  base::CDispatcherManager dispatcher;
  int owner = 0, calls = 0;
  dispatcher.Register<CountedMessage>([&](CountedMessage*) { ++calls; }, &owner);
  dispatcher.Clear();
  CountedMessage::unhandled = 0;
  CountedMessage message;
  dispatcher.onMessage(&message);
  EXPECT_EQ(0, calls);
  EXPECT_EQ(1, CountedMessage::unhandled);

  UserAvatarChangedMsg avatar(L"头像.png", L"s.png");
  EXPECT_EQ(1002, avatar.GetType());
  EXPECT_EQ(L"头像.png", avatar.GetAvatar(true));
  EXPECT_EQ(L"s.png", avatar.GetAvatar(false));
  EXPECT_EQ(L"", UserAvatarChangedMsg().GetAvatar(true));
}

TEST(Dispatcher, CallbackRegisteredDuringDeliveryWaitsForTheNextMessage) {
  base::CDispatcherManager dispatcher;
  int owners[2] = {};
  std::vector<int> calls;
  dispatcher.Register<UserAvatarChangedMsg>(
      [&](UserAvatarChangedMsg*) {
        calls.push_back(0);
        if (calls.size() == 1) {
          dispatcher.Register<UserAvatarChangedMsg>([&](UserAvatarChangedMsg*) { calls.push_back(1); }, &owners[1]);
        }
      },
      &owners[0]);
  UserAvatarChangedMsg message;
  dispatcher.onMessage(&message);
  EXPECT_EQ((std::vector<int>{0}), calls);
  dispatcher.onMessage(&message);
  EXPECT_EQ((std::vector<int>{0, 0, 1}), calls);
}
