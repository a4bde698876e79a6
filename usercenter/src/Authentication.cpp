// Author certification: the application record, submissions, the choices of
// the form and the local copy of the work-card picture.
#include <QJsonArray>
#include <limits>

#include "AccessReply.h"
#include "PictureFiles.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "network/Http.h"

using usercenter::RequestLogTexts;

namespace {

// Fetches the certification record, submits a new one and loads the choices of the form, each
// through an asynchronous request that is dropped without calling done when the builder has no
// uid. Every reply passes ReadAccessReply and AccessErrorOf, and only error code 0 leads on to
// parsing or to the stored state. That state (authenticationInfo_, userDetail_,
// authenticationConfig_) is written under lock_ and inside life->Run, so a reply that outlives the
// object leaves it alone. Card pictures go through ResolveCardPicture, which answers with a local
// path at once and downloads behind it.
constexpr RequestLogTexts kInfoLog = {L"UserCenter::RequestAuthorize Code fail",
                                      L"UserCenter::RequestAuthenticatedInfo Response Error Code: %d",
                                      L"UserCenter::RequestAuthenticatedInfo Json Parse Error Code: %d"};
constexpr RequestLogTexts kApplyLog = {L"UserCenter::ApplyAuthorize Code fail",
                                       L"UserCenter::ApplyAuthentication Response Error Code: %d",
                                       L"UserCenter::ApplyAuthentication Json Parse Error Code: %d"};
constexpr RequestLogTexts kConfigLog = {L"UserCenter::SysAuthConfig Code fail",
                                        L"UserCenter::RequestSysAuthConfig Response Error Code: %d",
                                        L"UserCenter::RequestSysAuthConfig Json Parse Error Code: %d"};

// The status arrives as a decimal text; a plain JSON number is taken as well.
uint32_t StatusOf(const QJsonValue& value) {
  // The JSON number 3 and the text "3" both end as 3; the kind of the value picks the reader.
  uint64_t status = value.isDouble() ? reply::UInt64(value) : reply::DecimalTextUInt64(value);
  // A value too large for 32 bits becomes 0 instead of being cut. 4294967299 would otherwise turn
  // into 3, the status a submission sets.
  return status <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(status) : 0;
}

// Keeps the order of the reply. A key that is missing or holds no array gives an empty list,
// because toArray falls back to an empty array.
AuthenticationConfig::Choices ChoicesOf(const QJsonObject& data, const char* key) {
  AuthenticationConfig::Choices choices;
  for (const QJsonValue& element : data.value(QLatin1String(key)).toArray()) {
    const QJsonObject item = element.toObject();
    choices.emplace_back(reply::Text(item.value(QStringLiteral("id"))),
                         reply::Text(item.value(QStringLiteral("title"))));
  }
  return choices;
}

}  // namespace

// A reply without "data" yields a default record while the error code stays 0, so callers get it
// as a success.
UserAuthenticationInfo CUserCenter::ParseAuthenticationInfo(const QJsonObject& answer) {
  UserAuthenticationInfo info;
  const QJsonObject d = reply::Object(answer, "data");
  if (d.isEmpty()) return info;
  info.realname = reply::Text(d.value(QStringLiteral("realname")));
  info.company = reply::Text(d.value(QStringLiteral("company")));
  info.company_type = reply::Text(d.value(QStringLiteral("company_type")));
  info.identity = reply::Text(d.value(QStringLiteral("identity")));
  info.fields = reply::Text(d.value(QStringLiteral("fields")));
  // The trimmed address is the one kept, and ResolveCardPicture later derives both the file name
  // and the download from it.
  info.card = usercenter::TrimAvatarUrl(reply::Text(d.value(QStringLiteral("card"))));
  info.status = StatusOf(d.value(QStringLiteral("status")));
  info.deny_reason = reply::Text(d.value(QStringLiteral("deny_reason")));
  return info;
}

AuthenticationConfig CUserCenter::ParseAuthenticationConfig(const QJsonObject& answer) {
  AuthenticationConfig config;
  const QJsonObject d = reply::Object(answer, "data");
  if (d.isEmpty()) return config;
  config.plate = ChoicesOf(d, "plate");
  config.fields = ChoicesOf(d, "fields");
  config.company_type = ChoicesOf(d, "company_type");
  config.invest_style = ChoicesOf(d, "invest_style");
  config.investment = ChoicesOf(d, "investment");
  for (const QJsonValue& element : d.value(QStringLiteral("identity")).toArray()) {
    const QJsonObject item = element.toObject();
    AuthIdentityItem entry;
    entry.id = reply::Text(item.value(QStringLiteral("id")));
    entry.pid = reply::Text(item.value(QStringLiteral("pid")));
    entry.identity = reply::Text(item.value(QStringLiteral("identity")));
    // Two levels are read: an identity and its direct sons. A "son" list inside a son is ignored.
    for (const QJsonValue& sub : item.value(QStringLiteral("son")).toArray()) {
      const QJsonObject son = sub.toObject();
      entry.son.push_back(AuthIdentityInfo{reply::Text(son.value(QStringLiteral("id"))),
                                           reply::Text(son.value(QStringLiteral("pid"))),
                                           reply::Text(son.value(QStringLiteral("identity")))});
    }
    // The entry is moved, so its sons must be complete before this point.
    config.identity.push_back(std::move(entry));
  }
  return config;
}

// Returns where the picture belongs, not proof that it is there: when the file is missing, a
// download starts and the path is returned before it ends. An empty card or folder gives an empty
// path. Both callers in this class call it before they take lock_, which the download callback
// takes too.
std::wstring CUserCenter::ResolveCardPicture(uint32_t uid, const std::wstring& card) {
  if (card.empty()) return std::wstring();
  const std::wstring folder = GetCardFolder(uid);
  if (folder.empty()) return std::wstring();
  const std::wstring name = usercenter::PictureFileName(card);
  const std::wstring path = folder + L"/" + name;
  if (usercenter::FileExists(path)) return path;
  // Uid 0 stands for the signed-in user. The owner is fixed now because the account may change
  // during the download.
  const uint32_t owner = uid != 0 ? uid : GetUid();
  base::LifelinePtr life = life_;
  usercenter::DownloadPicture(card, folder, name, [this, life, owner, folder, name, path](bool ok) {
    if (!ok) return;
    const bool alive = life->Run([&] {
      std::lock_guard<std::mutex> lock(lock_);
      // If user 7 started the download and user 9 is signed in when it ends, 9's record keeps its
      // own path.
      if (uid_ == owner) authenticationInfo_.localCardPath = path;
    });
    // Older pictures go only once the new one has arrived, so a failed download deletes nothing.
    // The file work runs after lock_ is released.
    if (alive) usercenter::RemoveOtherPictures(folder, name);
  });
  return path;
}

void CUserCenter::RequestAuthenticatedInfo(unsigned long uid,
                                           const boost::function<void(AccessError, UserAuthenticationInfo)>& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  // Without a signed-in user done is never called, so a caller must not wait for it.
  if (builder->GetUid() == 0) return;
  const uint32_t asked = static_cast<uint32_t>(uid);
  base::LifelinePtr life = life_;
  GetAsyn(
      builder->AuthenticateInfoUrl(asked),
      [this, life, asked, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kInfoLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        const QJsonObject& root = answer.root;
        UserAuthenticationInfo record;
        if (error.code == 0) {
          record = ParseAuthenticationInfo(root);
          const bool alive = life->Run([&] {
            // Resolved before lock_ is taken, so file checks and the start of a download do not
            // hold it.
            record.localCardPath = ResolveCardPicture(asked, record.card);
            std::lock_guard<std::mutex> lock(lock_);
            // Only the signed-in user's own record is cached. Asking for 9 while 7 is signed in
            // hands the record to done and leaves the cache as it was; 0 is never cached.
            if (asked != 0 && asked == uid_) authenticationInfo_ = record;
          });
          if (!alive) return;
        }
        if (done) done(error, record);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserCenter::ApplyAuthentication(const UserAuthenticationInfo& info, const Done& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  if (builder->GetUid() == 0) return;
  CUserRequestBuilder::Params params;
  // Takes params by reference for the form fields, so it has to run before PostAsyn is given them.
  const std::wstring url = builder->AuthenticateApplyUrl(params, info);
  base::LifelinePtr life = life_;
  PostAsyn(
      url,
      [this, life, info, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kApplyLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        if (error.code == 0) {
          const bool alive = life->Run([&] {
            // Uid 0 selects the signed-in user's card folder.
            const std::wstring path = ResolveCardPicture(0, info.card);
            {
              std::lock_guard<std::mutex> lock(lock_);
              // The reply's data is not parsed: the submitted record itself becomes the cached
              // one, with path and status replaced below. Both status fields change under one
              // lock, so a reader holding it sees them agree.
              authenticationInfo_ = info;
              authenticationInfo_.localCardPath = path;
              authenticationInfo_.status = 3;
              userDetail_.authorize_status = 3;
            }
            // Posted after the inner block has released lock_. The task captures nothing and
            // builds its own message, so it does not depend on this object.
            PostToGui([] {
              AuthorizeStatusUpdateMsg message(3);
              base::DispatcherInstance().onMessage(&message);
            });
          });
          if (!alive) return;
        }
        if (done) done(error);
      },
      params, usercenter::kRequestTimeoutSeconds);
}

void CUserCenter::RequestSysAuthConfig(const boost::function<void(AccessError, AuthenticationConfig)>& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  if (builder->GetUid() == 0) return;
  base::LifelinePtr life = life_;
  GetAsyn(
      builder->AuthenticateConfigUrl(),
      [this, life, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kConfigLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        const QJsonObject& root = answer.root;
        AuthenticationConfig config;
        if (error.code == 0) config = ParseAuthenticationConfig(root);
        // A failed fetch keeps the lists fetched before; its caller still gets empty ones.
        const bool alive = life->Run([&] {
          if (error.code != 0) return;
          std::lock_guard<std::mutex> lock(lock_);
          authenticationConfig_ = config;
        });
        // Run is entered for failed replies too, so done is skipped after teardown whatever the
        // outcome was.
        if (!alive) return;
        if (done) done(error, config);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}
