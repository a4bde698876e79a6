// The daily token refresh, with a day scaled down to under two seconds.
#include "UserCenterTestSupport.h"
#include "platform/ProtectedStorage.h"
#include "platform/Registry.h"
#include "qtservices/Utils.h"
#include "base/ServiceRegistry.h"

using namespace usertest;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(TokenRefresh, TheSessionTokenIsReplacedOnceADay) {
  InitLog(L"Hollorin", L"Quorvane", L"refreshtest");
  ASSERT_TRUE(Service().Reset());
  ASSERT_TRUE(ReplyRaw("/pc/user/refresh_token", "{\"errno\":0,\"data\":{\"token\":\"tok-2\"}}"));
  CUserCenter* centre = static_cast<CUserCenter*>(GetUserCenter());
  // Created before anybody signed in: the first pass sent nothing.
  EXPECT_EQ(0, Service().RequestCount("/pc/user/refresh_token"));
  centre->StoreSignedInUser(kManWithout, L"13800001111");
  centre->StoreToken(L"tok-1");

  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre->GetToken() == L"tok-2"; }, std::chrono::seconds(20)));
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
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(std::wstring::npos, stored.find(L"tok-2"));

  // A failed refresh keeps the token in use.
  ASSERT_TRUE(Service().SetFault("/pc/user/refresh_token", "\"errno\":40002,\"count\":0"));
  const int before = Service().RequestCount("/pc/user/refresh_token");
  ASSERT_TRUE(Service().WaitForRequests("/pc/user/refresh_token", before + 1, std::chrono::seconds(20)));
  EXPECT_EQ(L"tok-2", centre->GetToken());

  base::TaskManagerInstance().RevokeAllTasks(false);
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  CUserRequestBuilder::GetInstance()->SetUid(0);
  CloseProgramLog();
}

}  // namespace
