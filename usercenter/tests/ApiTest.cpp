// What other libraries and the main program reach: the exported factories
// and the teardown.
#include <gtest/gtest.h>

#include "base/TestHooks.h"
#include "usercenter/UserCenter.h"
#include "base/ServiceRegistry.h"

namespace {

// Calls each exported factory once between teardowns: the first teardown and reopening clear what
// earlier tests left, uid 0 shows nobody is signed in, repeated calls must return the same centre
// objects, and the doubled teardown at the end must do no harm.
TEST(UserCenterApi, FactoriesAndTeardownAreExported) {
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  IUserCenter* centre = GetUserCenter();
  ASSERT_NE(nullptr, centre);
  EXPECT_EQ(0u, centre->GetUid());
  EXPECT_EQ(centre, GetUserCenter());
  IMessageCenter* messages = GetMessageCenter();
  ASSERT_NE(nullptr, messages);
  EXPECT_NE(nullptr, messages->GetSystemMessageSubject());
  EXPECT_NE(nullptr, GetUserCollection());
  EXPECT_NE(nullptr, GetUserComment());
  EXPECT_NE(nullptr, GetUserOptionalStock());
  EXPECT_EQ(messages, GetMessageCenter());
  DestroyUserCenter();
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
}

}  // namespace
