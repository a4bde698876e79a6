// Registration, password reset and SMS codes against the local service,
// whose SMS code is always "246810".
#include "UserCenterTestSupport.h"
#include "base/TestHooks.h"
#include "qtservices/Utils.h"
#include "base/ServiceRegistry.h"

using namespace usertest;

namespace {

// FailuresReachTheCallerWithTheirLogLines searches the log for these same digits written out, so
// the two have to change together.
const std::wstring kCode = L"246810";

// Each test gets a freshly reset service and drives the user centre through helpers that turn its
// asynchronous calls into ones returning their AccessError. The identifier and uid live in
// CUserRequestBuilder, outside the centre, so what a test leaves there has to be cleared
// separately.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"registrationtest");
    // When this fails, centre_ is still null. gtest then skips the test body but still runs
    // TearDown, which therefore must not use centre_.
    ASSERT_TRUE(Service().Reset());
    centre_ = static_cast<CUserCenter*>(GetUserCenter());
  }
  void TearDown() override {
    // Tasks are revoked before the centre is destroyed, because one still queued could call into
    // it.
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    // The builder is a singleton. An identifier left here would break the next test that expects
    // none before its first send.
    CUserRequestBuilder::GetInstance()->SetIdentifier(L"");
    CUserRequestBuilder::GetInstance()->SetUid(0);
    CloseProgramLog();
  }
  // Hands the callback to one call of the centre and waits for the completion. The lambdas may
  // capture by reference, since start has returned before Run does. If no completion comes, the
  // EXPECT records it and the made-up code -99 is returned, so no missing result is read.
  template <class F>
  AccessError Run(F&& start) {
    Result<AccessError> done;
    start(done.Callback());
    EXPECT_TRUE(done.Wait());
    return done.Count() ? std::get<0>(done.Get()) : AccessError{-99, L"no answer"};
  }
  AccessError SendCode(const std::wstring& phone, const wchar_t* codeby) {
    return Run([&](IUserCenter::Done d) { centre_->SendCaptcha(phone.c_str(), codeby, d); });
  }
  AccessError Verify(const std::wstring& code) {
    return Run([&](IUserCenter::Done d) { centre_->VerifyCaptcha(code.c_str(), d); });
  }
  AccessError Register(const UserRegisterInfo& info) {
    return Run([&](IUserCenter::Done d) { centre_->Register(info, d); });
  }
  AccessError Reset(const PasswordResetInfo& info) {
    return Run([&](IUserCenter::Done d) { centre_->ModifyPassword(info, d); });
  }
  AccessError Login(const std::wstring& account, const std::wstring& password) {
    return Run([&](IUserCenter::Done d) { centre_->Login(account.c_str(), password.c_str(), d); });
  }
  // Without a request to the path this gives an empty object, whose values read as "" just like
  // empty ones. Use contains() where the difference matters.
  QJsonObject LastQuery(const std::string& path) {
    const std::vector<QJsonObject> all = Requests(path);
    return all.empty() ? QJsonObject() : all.back().value("query").toObject();
  }
  std::string Identifier() { return QString::fromStdWString(CUserRequestBuilder::GetInstance()->GetIdentifier()).toStdString(); }

  CUserCenter* centre_ = nullptr;
};

// Send a code, check it, register, then sign in with the new account.
TEST_F(Registration, ANewAccountRegistersAndSignsIn) {
  const std::wstring phone = L"13912340001";
  ASSERT_EQ(0, SendCode(phone, L"reg").code);
  // The identifier from this send has to turn up again, as codeid when the code is checked and as
  // identifier when registering.
  const std::string first = Identifier();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ("reg", LastQuery("/pc/sms/send").value("codeby").toString().toStdString());

  // A wrong code does not use up the sent one: the right code still passes afterwards, and
  // registering accepts it once more.
  const AccessError wrong = Verify(L"111111");
  EXPECT_EQ(40003, wrong.code);
  EXPECT_EQ(L"验证码错误", wrong.message);
  EXPECT_EQ(0, Verify(kCode).code);
  EXPECT_EQ(first, LastQuery("/pc/sms/verify").value("codeid").toString().toStdString());

  const AccessError registered = Register(UserRegisterInfo{phone, L"新用户", L"pass-word1", kCode});
  EXPECT_EQ(0, registered.code);
  const QJsonObject query = LastQuery("/pc/user/register");
  EXPECT_EQ(first, query.value("identifier").toString().toStdString());
  EXPECT_EQ(QStringLiteral("新用户"), query.value("uname").toString());
  EXPECT_EQ(QString::fromStdWString(lumisk::Encrypt_MD5(L"pass-word1")), query.value("password").toString());
  // Registering signs nobody in.
  EXPECT_EQ(0u, centre_->GetUid());

  // The phone number is taken now, so the same code and identifier no longer help.
  EXPECT_EQ(40005, Register(UserRegisterInfo{phone, L"再来", L"x", kCode}).code);
  EXPECT_EQ(0, Login(phone, L"pass-word1").code);
  EXPECT_NE(0u, centre_->GetUid());
}

TEST_F(Registration, APasswordResetTakesTheNewPassword) {
  const std::wstring phone = L"13912340002";
  ASSERT_EQ(0, SendCode(phone, L"reg").code);
  // Registering works straight after the send; a separate Verify is not a precondition.
  ASSERT_EQ(0, Register(UserRegisterInfo{phone, L"旧密码", L"old-pass", kCode}).code);

  ASSERT_EQ(0, SendCode(phone, L"forget").code);
  EXPECT_EQ(40003, Reset(PasswordResetInfo{phone, L"new-pass", L"000000"}).code);
  EXPECT_EQ(0, Reset(PasswordResetInfo{phone, L"new-pass", kCode}).code);
  EXPECT_EQ(Identifier(), LastQuery("/pc/user/forget_password").value("identifier").toString().toStdString());
  EXPECT_EQ(40001, Login(phone, L"old-pass").code);
  EXPECT_EQ(0, Login(phone, L"new-pass").code);
}

// The kept identifier: empty before any code, replaced by each successful
// send (also by an empty one), kept after a failed send.
TEST_F(Registration, TheKeptIdentifierFollowsSuccessfulSends) {
  // With no code sent, the request still goes out and carries codeid with an empty value, which
  // contains() tells apart from a missing key.
  EXPECT_EQ(40003, Verify(kCode).code);
  EXPECT_TRUE(LastQuery("/pc/sms/verify").contains("codeid"));
  EXPECT_EQ("", LastQuery("/pc/sms/verify").value("codeid").toString().toStdString());

  ASSERT_EQ(0, SendCode(L"13912340003", L"reg").code);
  const std::string first = Identifier();
  ASSERT_EQ(0, SendCode(L"13912340003", L"reg").code);
  const std::string second = Identifier();
  EXPECT_NE(first, second);

  ASSERT_TRUE(Service().SetFault("/pc/sms/send", "\"errno\":7,\"errmsg\":\"太频繁\",\"count\":1"));
  const AccessError refused = SendCode(L"13912340003", L"reg");
  EXPECT_EQ(7, refused.code);
  EXPECT_EQ(L"太频繁", refused.message);
  EXPECT_EQ(second, Identifier());

  for (const char* body : {"{\"errno\":0}", "{\"errno\":0,\"data\":{\"identifier\":5}}"}) {
    // A known value is planted each time, so that the empty identifier afterwards proves this send
    // replaced it. Otherwise the second round would already start out empty.
    CUserRequestBuilder::GetInstance()->SetIdentifier(L"kept");
    ASSERT_TRUE(ReplyRaw("/pc/sms/send", body));
    EXPECT_EQ(0, SendCode(L"13912340003", L"reg").code);
    EXPECT_EQ("", Identifier());
  }
}

// The three faults end in different places: no answer at all, an answer that cannot be parsed, and
// a parsed one with errno -1, whose own text "x" gives way to the network text. Each leaves its
// own line in the log, looked for after the loop. With a count of 1, a fault is spent on the
// request of its own round.
TEST_F(Registration, FailuresReachTheCallerWithTheirLogLines) {
  struct Case {
    const char* fault;
    int code;
    std::wstring message;
  };
  for (const Case& c : {Case{"\"body\":\"drop\"", -1, kNetworkText}, Case{"\"body\":\"malformed\"", -1, kServerText},
                        Case{"\"errno\":-1,\"errmsg\":\"x\"", -1, kNetworkText}}) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(Service().SetFault("/pc/user/register", std::string(c.fault) + ",\"count\":1"));
    const AccessError result = Register(UserRegisterInfo{L"13912340004", L"n", L"", L"1"});
    EXPECT_EQ(c.code, result.code);
    EXPECT_EQ(c.message, result.message);
  }
  const std::wstring log = LogText();
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::Register Code fail"));
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::Register Json Parse Error Code: "));
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::Register Response Error Code: -1"));
  // An empty password goes out as an empty value, not as the digest of nothing.
  EXPECT_EQ("", LastQuery("/pc/user/register").value("password").toString().toStdString());

  // A dropped answer is logged differently here than for Register: there is no "Code fail" line,
  // only the parse error.
  ASSERT_TRUE(Service().SetFault("/pc/user/forget_password", "\"body\":\"drop\",\"count\":1"));
  EXPECT_EQ(-1, Reset(PasswordResetInfo{L"13912340004", L"p", L"1"}).code);
  EXPECT_EQ(std::wstring::npos, LogText().find(L"UserCenter::ModifyPassword Code fail"));
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserCenter::ModifyPassword Json Parse Error Code: "));
  // Codes never reach the log in the clear.
  EXPECT_EQ(std::wstring::npos, LogText().find(L"246810"));
}

// With no completion to wait for, the stored identifier is the only sign that the answer was
// handled, so the test polls for it.
TEST_F(Registration, AnEmptyCompletionStillKeepsTheIdentifier) {
  centre_->SendCaptcha(L"13912340005", L"reg", IUserCenter::Done());
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Identifier().empty(); }));
}

}  // namespace
