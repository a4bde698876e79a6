#include "messages/UserMessages.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Dispatcher.h"

TEST(UserMessages, AvatarChangedCarriesBothPathsThroughTheDispatcher) {
  UserAvatarChangedMsg avatar(L"头像.png", L"s.png");
  EXPECT_EQ(1002, avatar.GetType());
  EXPECT_EQ(L"头像.png", avatar.GetAvatar(true));
  EXPECT_EQ(L"s.png", avatar.GetAvatar(false));
  EXPECT_EQ(L"", UserAvatarChangedMsg().GetAvatar(true));

  base::CDispatcherManager dispatcher;
  int owner = 0;
  std::vector<std::wstring> seen;
  dispatcher.Register<UserAvatarChangedMsg>(
      [&](UserAvatarChangedMsg* m) {
        seen.push_back(m->GetAvatar(true));
        seen.push_back(m->GetAvatar(false));
      },
      &owner);
  dispatcher.onMessage(&avatar);
  EXPECT_EQ((std::vector<std::wstring>{L"头像.png", L"s.png"}), seen);
}
