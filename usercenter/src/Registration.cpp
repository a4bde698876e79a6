// Registration, password reset and SMS codes.  None needs a signed-in user
// and none stores anything but the identifier of the last code sent.
#include "AccessReply.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "network/Http.h"
#include "qtservices/Utils.h"

using usercenter::RequestLogTexts;

namespace {

// Sends four account requests, each as an asynchronous call to an address made by the request
// builder. A reply is read by ReadAccessReply with the log texts of its request, and AccessErrorOf
// turns it into the AccessError that the caller's callback gets. Register, ModifyPassword and
// VerifyCaptcha share Send. SendCaptcha has a reply callback of its own, because it also moves the
// identifier of a good reply into the shared request builder.
constexpr RequestLogTexts kRegisterLog = {L"UserCenter::Register Code fail",
                                          L"UserCenter::Register Response Error Code: %d",
                                          L"UserCenter::Register Json Parse Error Code: %d"};
constexpr RequestLogTexts kModifyPasswordLog = {nullptr, L"UserCenter::ModifyPassword Response Error Code: %d",
                                                L"UserCenter::ModifyPassword Json Parse Error Code: %d"};
constexpr RequestLogTexts kSendCaptchaLog = {L"UserCenter::SendCaptcha Code fail",
                                             L"UserCenter::SendCaptcha Response Error Code: %d",
                                             L"UserCenter::SendCaptcha Json Parse Error Code: %d"};
constexpr RequestLogTexts kVerifyCaptchaLog = {L"UserCenter::VerifyCaptcha Code fail",
                                               L"UserCenter::VerifyCaptcha Response Error Code: %d",
                                               L"UserCenter::VerifyCaptcha Json Parse Error Code: %d"};

void Send(const std::wstring& url, const RequestLogTexts& texts, const IUserCenter::Done& done) {
  // The callback owns copies of `texts` and `done`, since Send can return before the reply arrives
  // and the caller's objects may be gone by then.
  GetAsyn(
      url,
      [texts, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, texts);
        const AccessError error = usercenter::AccessErrorOf(answer);
        if (done) done(error);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

}  // namespace

void CUserCenter::Register(const UserRegisterInfo& info, const Done& done) {
  // Only the copy gets the digest, so the caller's structure keeps what the user typed.
  UserRegisterInfo copy = info;
  copy.password = lumisk::Encrypt_MD5(info.password.c_str());
  Send(CUserRequestBuilder::GetInstance()->RegisterUrl(copy), kRegisterLog, done);
}

void CUserCenter::ModifyPassword(const PasswordResetInfo& info, const Done& done) {
  // Register, ModifyPassword and LoginTask all send the same MD5 form of a password, so a change
  // to it has to be made in all three.
  Send(CUserRequestBuilder::GetInstance()->ForgetPasswordUrl(info.phone, lumisk::Encrypt_MD5(info.password.c_str()),
                                                             info.captcha),
       kModifyPasswordLog, done);
}

void CUserCenter::SendCaptcha(const wchar_t* phone, const wchar_t* codeby, const Done& done) {
  GetAsyn(
      CUserRequestBuilder::GetInstance()->SendSmsUrl(phone ? phone : L"", codeby ? codeby : L""),
      [done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kSendCaptchaLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        const QJsonObject& root = answer.root;
        // A failed send leaves the earlier identifier in place. It is set before `done` runs, so a
        // VerifyCaptcha started from that callback already finds the new one in the builder.
        if (error.code == 0)
          CUserRequestBuilder::GetInstance()->SetIdentifier(
              reply::Text(reply::Object(root, "data").value(QStringLiteral("identifier"))));
        if (done) done(error);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserCenter::VerifyCaptcha(const wchar_t* code, const Done& done) {
  Send(CUserRequestBuilder::GetInstance()->VerifySmsUrl(code ? code : L""), kVerifyCaptchaLog, done);
}
