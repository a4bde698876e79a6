// Pictures the user picked, sent to the upload endpoint.
#include "AccessReply.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "network/Http.h"

namespace {

// Uploads one picture file and hands the address from the reply's "data" object to done. Without a
// signed-in user it returns at once and done is never called. The callback uses only done and
// nothing of the object, so it needs no lifeline.
constexpr usercenter::RequestLogTexts kUploadLog = {L"UserCenter::UploadImage failed.",
                                                    L"UserCenter::UploadImage Response Error Code: %d",
                                                    L"UserCenter::UploadImage Json Parse Error Code: %d"};

}  // namespace

void CUserCenter::UploadImage(const wchar_t* file, const wchar_t* type,
                              const boost::function<void(AccessError, std::wstring)>& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  if (builder->GetUid() == 0) return;
  // A null type or file is replaced by an empty text, since a std::wstring must not be built from
  // a null pointer.
  const std::wstring url = builder->UploadUrl(type ? type : L"");
  UploadFileAsyn(
      url, file ? file : L"",
      [done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kUploadLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        const QJsonObject& root = answer.root;
        std::wstring address;
        // After an error the address stays empty, so callers should check the code first.
        if (error.code == 0) address = reply::Text(reply::Object(root, "data").value(QStringLiteral("url")));
        if (done) done(error, address);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}
