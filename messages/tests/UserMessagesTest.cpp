/*
 * Checks type numbers, default values and OnUnhandled results of user and collection messages, and
 * sends some of them through a dispatcher to see that handlers get the values given at
 * construction. Messages and owners live on the stack, and each handler writes into a local list
 * that is compared right after onMessage returns, so delivery has to be synchronous.
 */
#include "messages/UserMessages.h"
#include "messages/CollectionMessages.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Dispatcher.h"

TEST(UserMessages, AvatarChangedCarriesBothPathsThroughTheDispatcher) {
  UserAvatarChangedMsg avatar(L"头像.png", L"s.png");
  EXPECT_EQ(1002, avatar.GetType());
  EXPECT_STREQ(L"头像.png", avatar.GetAvatar(true));
  EXPECT_STREQ(L"s.png", avatar.GetAvatar(false));
  // A default-made message must give empty strings, not null pointers, for both pictures.
  EXPECT_STREQ(L"", UserAvatarChangedMsg().GetAvatar(true));
  EXPECT_STREQ(L"", UserAvatarChangedMsg().GetAvatar(false));
  EXPECT_FALSE(avatar.OnUnhandled());
  EXPECT_FALSE(UserDetailChangedMsg().OnUnhandled());
  EXPECT_EQ(1001, UserDetailChangedMsg().GetType());
  // The status message: 1004, handled by default, status 0 unless given.
  EXPECT_EQ(1004, AuthorizeStatusUpdateMsg().GetType());
  EXPECT_TRUE(AuthorizeStatusUpdateMsg().OnUnhandled());
  EXPECT_EQ(0, AuthorizeStatusUpdateMsg().GetStatus());
  EXPECT_EQ(3, AuthorizeStatusUpdateMsg(3).GetStatus());

  base::CDispatcherManager dispatcher;
  int owner = 0;
  std::vector<std::wstring> seen;
  dispatcher.Register<UserAvatarChangedMsg>(
      [&](UserAvatarChangedMsg* m) {
        // The characters belong to the message, so the list keeps copies as wstring.
        seen.push_back(m->GetAvatar(true));
        seen.push_back(m->GetAvatar(false));
      },
      &owner);
  dispatcher.onMessage(&avatar);
  EXPECT_EQ((std::vector<std::wstring>{L"头像.png", L"s.png"}), seen);
}

TEST(UserMessages, WatchListChangeCarriesOperationAndSymbol) {
  OptionalStockMessage fresh;
  EXPECT_EQ(1005, fresh.GetType());
  EXPECT_TRUE(fresh.OnUnhandled());
  EXPECT_EQ(0, fresh.GetOperation());
  EXPECT_STREQ(L"", fresh.GetSymbol());

  base::CDispatcherManager dispatcher;
  int owner = 0;
  std::vector<std::pair<int, std::wstring>> seen;
  dispatcher.Register<OptionalStockMessage>(
      [&](OptionalStockMessage* m) { seen.emplace_back(m->GetOperation(), m->GetSymbol()); }, &owner);
  // kRemoved is 1, which the handler must see as the plain number in the pair below.
  OptionalStockMessage removed(OptionalStockMessage::kRemoved, L"sz000001");
  dispatcher.onMessage(&removed);
  EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{{1, L"sz000001"}}), seen);
}

TEST(CollectionMessages, CarryArticleAndStatusAndAreNotHandledByDefault) {
  CollectionStatusUpdateMsg empty;
  EXPECT_EQ(201, empty.GetType());
  EXPECT_EQ(0, empty.GetArticleId());
  EXPECT_EQ(0, empty.GetStatus());
  EXPECT_FALSE(empty.OnUnhandled());

  base::CDispatcherManager dispatcher;
  // The address of this local is the key under which both registrations are made and later
  // removed.
  int owner = 0;
  std::vector<int> seen;
  // Two registrations of one owner both receive; one unregistration removes both.
  for (int i = 0; i < 2; ++i) {
    dispatcher.Register<CollectionStatusUpdateMsg>(
        [&](CollectionStatusUpdateMsg* m) { seen.push_back(m->GetArticleId() * 10 + m->GetStatus()); }, &owner);
  }
  // The handler folds both fields into one number: 7001 * 10 + 1 = 70011, once for each
  // registration.
  CollectionStatusUpdateMsg collected(7001, 1);
  dispatcher.onMessage(&collected);
  EXPECT_EQ((std::vector<int>{70011, 70011}), seen);
  dispatcher.Unregister(CollectionStatusUpdateMsg::kType, &owner);
  dispatcher.onMessage(&collected);
  // Still two entries: the second delivery reached no handler.
  EXPECT_EQ(2u, seen.size());
}
