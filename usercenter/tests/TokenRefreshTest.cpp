// The daily token refresh, with a day scaled down to under two seconds.
#include "UserCenterTestSupport.h"
#include "base/TestHooks.h"
#include "platform/ProtectedStorage.h"
#include "platform/Registry.h"
#include "qtservices/Utils.h"
#include "base/ServiceRegistry.h"

#include <thread>
#include "testsupport/TestEnvironment.h"

using namespace usertest;

namespace {

const wchar_t kTokensKey[] = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_t";

// The token remembered for the test account, unsealed; empty when none.
std::wstring RememberedToken() {
  std::wstring stored, plain;
  if (!platform::registry::GetString(kTokensKey, lumisk::Encrypt_MD5(L"13800001111"), &stored)) return L"";
  return platform::protect::UnprotectText(stored, &plain) ? plain : L"";
}

void TearDownCentre() {
  base::TaskManagerInstance().RevokeAllTasks(false);
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  CUserRequestBuilder::GetInstance()->SetUid(0);
  CloseProgramLog();
}

QUORVANE_TEST_ENVIRONMENT(new Environment);

TEST(TokenRefresh, TheSessionTokenIsReplacedOnceADay) {
  InitLog(L"Hollorin", L"Quorvane", L"refreshtest");
  ASSERT_TRUE(Service().Reset());
  ASSERT_TRUE(ReplyRaw("/pc/user/refresh_token", "{\"errno\":0,\"data\":{\"token\":\"tok-2\"}}"));
  CUserCenter* centre = static_cast<CUserCenter*>(GetUserCenter());
  // Created before anybody signed in: the first pass sent nothing.
  EXPECT_EQ(0, Service().RequestCount("/pc/user/refresh_token"));
  centre->StoreSignedInUser(kManWithout, L"13800001111");
  centre->StoreToken(L"tok-1");

  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre->GetToken() == L"tok-2"; }));
  const std::vector<QJsonObject> sent = Requests("/pc/user/refresh_token");
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ("tok-1", sent.front().value("query").toObject().value("token").toString().toStdString());
  // The next signed request carries the new token; the remembered one is sealed.
  std::wstring stored, plain;
  // The registry is written just after the token changes.
  EXPECT_TRUE(testsupport::QtWaitFor(
      [&] {
        return platform::registry::GetString(L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_t",
                                             lumisk::Encrypt_MD5(L"13800001111"), &stored) &&
               platform::protect::UnprotectText(stored, &plain) && plain == L"tok-2";
      }));
  EXPECT_EQ(std::wstring::npos, stored.find(L"tok-2"));

  // A failed refresh keeps the token in use.
  ASSERT_TRUE(Service().SetFault("/pc/user/refresh_token", "\"errno\":40002,\"count\":0"));
  const int before = Service().RequestCount("/pc/user/refresh_token");
  ASSERT_TRUE(Service().WaitForRequests("/pc/user/refresh_token", before + 1));
  EXPECT_EQ(L"tok-2", centre->GetToken());

  TearDownCentre();
}

// A sign-in storing its token while the refresh thread stores another: the
// remembered token is always the one in use.
TEST(TokenRefresh, ConcurrentStoresRememberTheTokenInUse) {
  InitLog(L"Hollorin", L"Quorvane", L"refreshtest");
  ASSERT_TRUE(Service().Reset());
  CUserCenter* centre = static_cast<CUserCenter*>(GetUserCenter());
  centre->StoreSignedInUser(kManWithout, L"13800001111");
  for (int round = 0; round < 40; ++round) {
    std::atomic<int> ready{0};
    auto store = [&](const std::wstring& token) {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      centre->StoreToken(token);
    };
    std::thread a(store, L"a-" + std::to_wstring(round));
    std::thread b(store, L"b-" + std::to_wstring(round));
    a.join();
    b.join();
    ASSERT_EQ(centre->GetToken(), RememberedToken()) << "round " << round;
  }
  TearDownCentre();
}

// The answer to a refresh that was sent before a new sign-in does not
// replace the new session's token.
TEST(TokenRefresh, ALateAnswerLeavesANewerTokenInPlace) {
  InitLog(L"Hollorin", L"Quorvane", L"refreshtest");
  ASSERT_TRUE(Service().Reset());
  // Slow enough that the new sign-in surely lands first.
  ASSERT_TRUE(Service().SetFault("/pc/user/refresh_token",
                                 R"("raw":"{\"errno\":0,\"data\":{\"token\":\"stale\"}}","delay_ms":3000,"count":1)"));
  CUserCenter* centre = static_cast<CUserCenter*>(GetUserCenter());
  centre->StoreSignedInUser(kManWithout, L"13800001111");
  centre->StoreToken(L"tok-1");
  ASSERT_TRUE(Service().WaitForRequests("/pc/user/refresh_token", 1));
  centre->StoreToken(L"tok-new");

  // The loop sends its next request only after it handled the late answer.
  ASSERT_TRUE(Service().WaitForRequests("/pc/user/refresh_token", 2));
  const std::vector<QJsonObject> sent = Requests("/pc/user/refresh_token");
  EXPECT_EQ("tok-1", sent.at(0).value("query").toObject().value("token").toString().toStdString());
  EXPECT_EQ("tok-new", sent.at(1).value("query").toObject().value("token").toString().toStdString());
  EXPECT_EQ(L"tok-new", centre->GetToken());
  EXPECT_EQ(L"tok-new", RememberedToken());
  TearDownCentre();
}

}  // namespace
