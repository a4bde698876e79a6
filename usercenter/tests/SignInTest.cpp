// Sign-in, remembered accounts, sign-out and the system-message reload,
// against the local service.
#include <QElapsedTimer>

#include "UserCenterTestSupport.h"
#include "base/TestHooks.h"
#include "common/TimeUtils.h"
#include "platform/ProtectedStorage.h"
#include "platform/Registry.h"
#include "common/Singleton.h"
#include "qtservices/UrlHelper.h"
#include "qtservices/Utils.h"
#include "base/ServiceRegistry.h"
#include "testsupport/TestEnvironment.h"

using namespace usertest;

namespace {

QUORVANE_TEST_ENVIRONMENT(new Environment);

// The three keys hold one value per account: the password digest and the token, both protected,
// and the time of the last sign-in as a plain 64-bit number of seconds.
const std::wstring kRecords = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records";
const std::wstring kTokens = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_t";
const std::wstring kTimes = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_lt";
// The first text comes from the client itself, without a login request; the second is told when
// the login was accepted but a step after it failed.
const std::wstring kLongAbsence = L"由于您长时间未登录，请重新输入密码！";
const std::wstring kStepsFailed = L"登录失败，请重试！";
const std::string kPasswordDigest = "e14fcd72fc01736928c70c08a0328de5";  // md5 of "123456"

struct Account {
  uint32_t uid;
  std::wstring phone;
  std::wstring email;
};

// The seeded accounts as the service holds them.
Account SeededAccount(uint32_t uid) {
  // The status of the call is not examined: a body that does not parse yields an empty list, and
  // the search then ends in the uid 0 record that SetUp rejects.
  std::string body;
  Service().Http("GET", "/__control/accounts", "", &body);
  for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toArray()) {
    const QJsonObject a = v.toObject();
    // JSON numbers arrive as doubles, which hold every 32-bit uid exactly, so the cast loses
    // nothing.
    if (static_cast<uint32_t>(a.value("uid").toDouble()) == uid)
      return {uid, a.value("phone").toString().toStdWString(), a.value("email").toString().toStdWString()};
  }
  return {0, L"", L""};
}

// The registry value name is the MD5 of the account as typed. The phone number and the e-mail of
// one user therefore have separate remembered entries.
std::wstring Name(const std::wstring& account) { return lumisk::Encrypt_MD5(account.c_str()); }

class SignIn : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a reset
  // service and an account that exists.
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"signintest");
    ASSERT_TRUE(Service().Reset());
    centre_ = static_cast<CUserCenter*>(GetUserCenter());
    account_ = SeededAccount(kManWithout);
    ASSERT_NE(0u, account_.uid);
  }
  // Tasks are revoked before the centre they may refer to is destroyed, and the registries are
  // reopened so that the next SetUp gets an object. The builder's uid and the token in UrlHelper
  // live outside the centre and have to be cleared separately.
  void TearDown() override {
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    CUserRequestBuilder::GetInstance()->SetUid(0);
    pattern::CSingleton<UrlHelper>::GetInstance()->SetToken(std::string());
    CloseProgramLog();
  }
  // Turns the asynchronous sign-in into a call that returns its result. If no answer comes, the
  // code is -99, which none of the tests expects, so silence cannot pass for a success or for a
  // server error.
  AccessError Login(const std::wstring& account, const std::wstring& password) {
    Result<AccessError> done;
    centre_->Login(account.c_str(), password.c_str(), done.Callback());
    EXPECT_TRUE(done.Wait());
    return done.Count() ? std::get<0>(done.Get()) : AccessError{-99, L"no answer"};
  }
  // Takes the last request recorded for the path. With none recorded the object is empty and its
  // fields read as empty strings.
  QJsonObject LastQuery(const std::string& path) {
    const std::vector<QJsonObject> all = Requests(path);
    return all.empty() ? QJsonObject() : all.back().value("query").toObject();
  }
  // Moves the service's clock to a number of seconds, which lets the absence rule be tested at its
  // exact limit without waiting.
  bool SetClock(long long now) {
    return Service().Http("POST", "/__control/clock", "{\"now\":" + std::to_string(now) + "}", nullptr) == 200;
  }
  // A value that does not exist reads as empty here, so a test that must tell missing from empty
  // asks GetString itself.
  std::wstring Stored(const std::wstring& key, const std::wstring& account) {
    std::wstring value;
    platform::registry::GetString(key, Name(account), &value);
    return value;
  }

  CUserCenter* centre_ = nullptr;
  Account account_;
};

TEST_F(SignIn, ATypedPasswordSignsInByPhoneOrEmail) {
  struct Case {
    std::wstring account;
    const char* field;
    const char* type;
  };
  for (const Case& c : {Case{account_.phone, "phone", "1"}, Case{account_.email, "email", "2"}}) {
    SCOPED_TRACE(QString::fromStdWString(c.account).toStdString());
    // The second pass has to start signed out; otherwise the uid and token left by the first would
    // satisfy the checks.
    centre_->ClearUserInfo();
    const AccessError result = Login(c.account, L"123456");
    EXPECT_EQ(0, result.code);
    EXPECT_EQ(L"", result.message);
    EXPECT_EQ(account_.uid, centre_->GetUid());
    EXPECT_EQ(account_.uid, CUserRequestBuilder::GetInstance()->GetUid());
    EXPECT_EQ(32u, centre_->GetToken().size());
    // The profile and the configuration are already there when the caller is told, so a successful
    // sign-in includes these follow-up requests and not just the login itself.
    EXPECT_FALSE(centre_->GetUserDetail().uname.empty());
    EXPECT_FALSE(centre_->GetAuthenticationConfig().plate.empty());
    EXPECT_EQ(0u, centre_->AttemptCount());
    const QJsonObject query = LastQuery("/pc/user/login");
    EXPECT_EQ(c.type, query.value("login_type").toString().toStdString());
    EXPECT_EQ(QString::fromStdWString(c.account), query.value(c.field).toString());
    EXPECT_EQ(kPasswordDigest, query.value("password").toString().toStdString());

    // Remembered: the form and token only protected, never in the clear.
    const std::wstring form = Stored(kRecords, c.account);
    const std::wstring token = Stored(kTokens, c.account);
    EXPECT_EQ(std::wstring::npos, form.find(QString::fromStdString(kPasswordDigest).toStdWString()));
    EXPECT_EQ(std::wstring::npos, token.find(centre_->GetToken()));
    std::wstring plain;
    // Finding no clear text would also be true of garbage, so the values are unprotected again and
    // compared with the digest and the token.
    ASSERT_TRUE(platform::protect::UnprotectText(form, &plain));
    EXPECT_EQ(QString::fromStdString(kPasswordDigest).toStdWString(), plain);
    ASSERT_TRUE(platform::protect::UnprotectText(token, &plain));
    EXPECT_EQ(centre_->GetToken(), plain);
    long long last = 0;
    EXPECT_TRUE(platform::registry::GetInt64(kTimes, Name(c.account), &last));
    // The stored time should be the server's current time; five seconds allow for the requests
    // made in between.
    EXPECT_NEAR(static_cast<double>(common::GetCurrentServerTime()), static_cast<double>(last), 5.0);
  }
}

TEST_F(SignIn, LaterRequestsCarryTheToken) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  Result<AccessError, UserDetail> detail;
  centre_->RequestUserDetail(0, detail.Callback());
  ASSERT_TRUE(detail.Wait());
  // The caller passes no token to RequestUserDetail; it is attached to the request on the way out
  // once a sign-in has succeeded.
  EXPECT_EQ(QString::fromStdWString(centre_->GetToken()),
            LastQuery("/pc/user_detail/information").value("token").toString());
}

TEST_F(SignIn, ARememberedPasswordSignsInAgain) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  // Clears the session in memory but not the registry, which is what allows the empty password
  // below to stand for the remembered one.
  centre_->ClearUserInfo();
  EXPECT_EQ(0u, centre_->GetUid());
  EXPECT_EQ(L"", centre_->GetToken());

  const AccessError again = Login(account_.phone, L"");
  EXPECT_EQ(0, again.code);
  EXPECT_EQ(account_.uid, centre_->GetUid());
  // The remembered value is already a digest and goes out as it is; hashing it again, or hashing
  // the empty input, would give a different string.
  EXPECT_EQ(kPasswordDigest, LastQuery("/pc/user/login").value("password").toString().toStdString());
}

TEST_F(SignIn, WrongPasswordIsTheServersAnswer) {
  QElapsedTimer timer;
  timer.start();
  const AccessError result = Login(account_.phone, L"654321");
  EXPECT_EQ(40001, result.code);
  EXPECT_EQ(L"账号或密码错误", result.message);
  // The scaled pause is 50 ms; the bound of 45 leaves a little room for timer granularity.
  EXPECT_GE(timer.elapsed(), 45);  // the pause before a failure is told (500 ms scaled)
  EXPECT_EQ(0u, centre_->GetUid());
  EXPECT_EQ(0u, centre_->AttemptCount());
  // A refused password must not be remembered, or the next sign-in with an empty field would send
  // it again.
  EXPECT_EQ(L"", Stored(kRecords, account_.phone));
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserCenter::Login Response Error Code: 40001"));
}

// The remembered password counts only within seven days of the last sign-in
// on the server's clock (a time after the server's counts as absent too).
TEST_F(SignIn, LongAbsenceAsksForThePassword) {
  const long long now = 1800000000;
  ASSERT_TRUE(SetClock(now));
  // The record is written directly because a real sign-in would also store its own time and so
  // disturb the cases.
  platform::registry::SetString(kRecords, Name(account_.phone),
                                platform::protect::ProtectText(QString::fromStdString(kPasswordDigest).toStdWString()));
  struct Case {
    long long last;
    bool refused;
  };
  // Seven days are 7 x 86400 = 604800 seconds. An absence of 604801 is refused and one of exactly
  // 604800 is accepted, so the limit itself still counts as recent. A time 60 seconds ahead of the
  // server is refused, and 0 stands for no stored time, to which the rule does not apply.
  for (const Case& c : {Case{now - 604801, true}, Case{now + 60, true}, Case{now - 604800, false}, Case{0, false}}) {
    SCOPED_TRACE(c.last);
    centre_->ClearUserInfo();
    if (c.last) {
      platform::registry::SetInt64(kTimes, Name(account_.phone), c.last);
    } else {
      // The accepted sign-in of the pass before has written a time, so it must be removed to reach
      // the case without one.
      platform::registry::DeleteValue(kTimes, Name(account_.phone));
    }
    const int before = Service().RequestCount("/pc/user/login");
    const AccessError result = Login(account_.phone, L"");
    if (c.refused) {
      EXPECT_EQ(-1, result.code);
      EXPECT_EQ(kLongAbsence, result.message);
      // The refusal is decided on the client: the unchanged count shows that no login request was
      // sent.
      EXPECT_EQ(before, Service().RequestCount("/pc/user/login"));
      EXPECT_EQ(0u, centre_->GetUid());
    } else {
      EXPECT_EQ(0, result.code);
      EXPECT_EQ(account_.uid, centre_->GetUid());
    }
    EXPECT_EQ(0u, centre_->AttemptCount());
  }
}

// A last sign-in at second 1000 would be far beyond the seven days, so the success shows that the
// rule was skipped. The server's time is learned through the check_token request, and the single
// fault makes exactly that request fail.
TEST_F(SignIn, AFailedClockProbeSkipsTheAbsenceRule) {
  platform::registry::SetString(kRecords, Name(account_.phone),
                                platform::protect::ProtectText(QString::fromStdString(kPasswordDigest).toStdWString()));
  platform::registry::SetInt64(kTimes, Name(account_.phone), 1000);
  ASSERT_TRUE(Service().SetFault("/pc/user/check_token", "\"status\":500,\"count\":1"));
  EXPECT_EQ(0, Login(account_.phone, L"").code);
  EXPECT_EQ(account_.uid, centre_->GetUid());
}

// A remembered value another key sealed (or a damaged one) counts as absent:
// the empty form goes out and the server asks for the password.
TEST_F(SignIn, AnUnreadableRememberedPasswordCountsAsAbsent) {
  // The first value cannot be unprotected; the second is the correct digest stored without
  // protection. If that one were used as it stands the login would succeed, so code 40001 shows
  // that it was discarded.
  for (const std::wstring& stored : {std::wstring(L"qv1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                                     QString::fromStdString(kPasswordDigest).toStdWString()}) {
    platform::registry::SetString(kRecords, Name(account_.phone), stored);
    const AccessError result = Login(account_.phone, L"");
    EXPECT_EQ(40001, result.code);
    EXPECT_EQ("", LastQuery("/pc/user/login").value("password").toString().toStdString());
    EXPECT_EQ(0u, centre_->GetUid());
  }
}

TEST_F(SignIn, NotRememberingForgetsTheAccountsValues) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  ASSERT_FALSE(Stored(kRecords, account_.phone).empty());
  // The setting takes effect at the next successful sign-in, which has to remove the entries the
  // first one left and not merely refrain from writing new ones.
  centre_->SetRememberPassword(false);
  centre_->ClearUserInfo();
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  std::wstring value;
  // The result of GetString is checked because an entry emptied but still present would look the
  // same through Stored.
  EXPECT_FALSE(platform::registry::GetString(kRecords, Name(account_.phone), &value));
  EXPECT_FALSE(platform::registry::GetString(kTokens, Name(account_.phone), &value));
}

// A success that names no user or no token is a server error, not a session.
TEST_F(SignIn, ASuccessWithoutUidOrTokenIsAServerError) {
  // The bodies cover a uid without a token, a token without a uid, and no data at all. All report
  // errno 0, so the refusal comes from the missing parts and not from the server's code.
  for (const char* body : {"{\"errno\":0,\"data\":{\"uid\":100002}}",
                           "{\"errno\":0,\"data\":{\"oauth_info\":{\"token\":\"abc\"}}}",
                           "{\"errno\":0}"}) {
    SCOPED_TRACE(body);
    ASSERT_TRUE(ReplyRaw("/pc/user/login", body));
    const AccessError result = Login(account_.phone, L"123456");
    EXPECT_EQ(-1, result.code);
    EXPECT_EQ(kServerText, result.message);
    EXPECT_EQ(0u, centre_->GetUid());
    EXPECT_EQ(L"", centre_->GetToken());
    EXPECT_EQ(0u, centre_->AttemptCount());
  }
}

// Cleared while the answer is on its way: nothing of it is kept, nobody is told.
TEST_F(SignIn, ACancelledSignInKeepsNothing) {
  // The delay keeps the answer back long enough for ClearUserInfo to fall between request and
  // answer.
  ASSERT_TRUE(Service().SetFault("/pc/user/login", "\"delay_ms\":300,\"count\":1"));
  Result<AccessError> done;
  centre_->Login(account_.phone.c_str(), L"123456", done.Callback());
  ASSERT_TRUE(Service().WaitForRequests("/pc/user/login", 1));
  centre_->ClearUserInfo();
  // The callback stays silent in this case, so the attempt count falling to zero is the sign that
  // the late answer has been dealt with.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre_->AttemptCount() == 0; }));
  EXPECT_EQ(0u, done.Count());
  EXPECT_EQ(0u, centre_->GetUid());
  EXPECT_EQ(L"", centre_->GetToken());
  EXPECT_EQ(L"", centre_->GetUserDetail().uname);
  // No request for the configuration means that the follow-up steps were not begun for the
  // cancelled sign-in.
  EXPECT_EQ(0, Service().RequestCount("/pc/authenticate/config"));
}

// A follow-up step that never succeeds: the caller hears the failure after
// the waiter gives up (21 pauses), and the session is not left signed in.
TEST_F(SignIn, AFailedFollowUpStepRollsTheSessionBack) {
  // The count of 0 keeps the fault in place for every retry, unlike the count of 1 used elsewhere.
  ASSERT_TRUE(Service().SetFault("/pc/authenticate/config", "\"errno\":5,\"count\":0"));
  QElapsedTimer timer;
  timer.start();
  Result<AccessError> done;
  centre_->Login(account_.phone.c_str(), L"123456", done.Callback());
  // The uid is visible while the follow-up steps are still running and before the caller hears
  // anything, so a set uid alone does not mean that the sign-in is complete.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre_->GetUid() == account_.uid; }));
  ASSERT_TRUE(done.Wait());
  const AccessError result = std::get<0>(done.Get());
  EXPECT_EQ(-1, result.code);
  EXPECT_EQ(kStepsFailed, result.message);
  // 21 x 500 ms x 0.1 is 1050 ms; the bound of 1000 leaves 50 ms of slack.
  EXPECT_GE(timer.elapsed(), 1000);  // 21 x 500 ms at the tests' scale of 0.1
  EXPECT_EQ(0u, centre_->GetUid());
  EXPECT_EQ(L"", centre_->GetToken());
  EXPECT_EQ(0u, centre_->AttemptCount());
  long long last = 0;
  // The rollback covers the session in memory; the time of the last sign-in is already stored and
  // stays.
  EXPECT_TRUE(platform::registry::GetInt64(kTimes, Name(account_.phone), &last));
}

// The second sign-in starts without waiting for the first, so both attempts are open together.
// Each caller must be told exactly once, which would fail if the attempts shared one entry, and
// none may be left over.
TEST_F(SignIn, TwoSignInsInOneSecondKeepTheirOwnEntries) {
  Result<AccessError> first, second;
  centre_->Login(account_.phone.c_str(), L"123456", first.Callback());
  centre_->Login(account_.phone.c_str(), L"123456", second.Callback());
  ASSERT_TRUE(first.Wait());
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(0, std::get<0>(first.Get()).code);
  EXPECT_EQ(0, std::get<0>(second.Get()).code);
  EXPECT_EQ(1u, first.Count());
  EXPECT_EQ(1u, second.Count());
  EXPECT_EQ(0u, centre_->AttemptCount());
}

TEST_F(SignIn, LogoutTellsTheServerAndKeepsTheLocalSession) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  // An old time is planted so that a larger one afterwards can only have been written by Logout.
  platform::registry::SetInt64(kTimes, Name(account_.phone), 5);
  const std::wstring token = centre_->GetToken();
  centre_->Logout();
  // The count is read without waiting, so Logout has to have delivered its request by the time it
  // returns.
  ASSERT_EQ(1, Service().RequestCount("/pc/user/login_out"));
  EXPECT_EQ(QString::fromStdWString(token), LastQuery("/pc/user/login_out").value("token").toString());
  // Logout does not end the local session; ClearUserInfo is the call that empties the uid and
  // token.
  EXPECT_EQ(account_.uid, centre_->GetUid());
  long long last = 0;
  EXPECT_TRUE(platform::registry::GetInt64(kTimes, Name(account_.phone), &last));
  EXPECT_GT(last, 5);
}

TEST_F(SignIn, RefreshTokenAsksTheServerForANewOne) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  const int before = Service().RequestCount("/pc/user/refresh_token");
  // An empty token is answered with an empty string at once, and the unchanged count below shows
  // that the server is not asked.
  EXPECT_EQ(L"", centre_->RefreshToken(L""));
  EXPECT_EQ(before, Service().RequestCount("/pc/user/refresh_token"));
  const std::wstring fresh = centre_->RefreshToken(centre_->GetToken());
  EXPECT_EQ(32u, fresh.size());
  // The new token is returned but not stored in the centre, so GetToken still gives the old one.
  // The next call depends on this to present the spent token, which the server refuses with 40002.
  EXPECT_NE(centre_->GetToken(), fresh);
  // The old token is spent.
  EXPECT_EQ(L"", centre_->RefreshToken(centre_->GetToken()));
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserCenter::RefreshToken Response Error Code: 40002"));
}

// A system message flagged "flush_user" reloads the user's data once.
TEST_F(SignIn, AFlushUserNoticeReloadsTheProfileOnce) {
  ASSERT_EQ(0, Login(account_.phone, L"123456").code);
  // Created before the updates so that it is already listening when the reload posts message 1001.
  MessageLog messages;
  const int before = Service().RequestCount("/pc/user_detail/information");
  SystemMessage flush;
  flush.flush_user = true;
  SystemMessage other;
  // The initial list is ignored even though it carries the flag, and the next update carries no
  // flag. In the third, two flagged messages lead to a single reload, so the total rises by 1 and
  // not by 2 or more.
  centre_->OnUpdate({flush, flush}, true);
  centre_->OnUpdate({other}, false);
  centre_->OnUpdate({other, flush, flush}, false);
  ASSERT_TRUE(messages.WaitFor(1001));
  EXPECT_EQ(before + 1, Service().RequestCount("/pc/user_detail/information"));
  EXPECT_EQ(1u, messages.Of(1001).size());
}

}  // namespace
