/*
 * Turns account requests into URLs: each request method gathers its values as text in a parameter
 * map and passes it with a service path to the shared UrlHelper. GET methods need nothing further
 * from the caller, while POST methods fill the caller's map, which must then be sent along with
 * the returned URL. The kept uid and SMS identifier are read while a request is built, so they
 * have to be set before the requests that depend on them.
 */
#include "UserRequestBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include "common/Singleton.h"
#include "common/Strings.h"
#include "qtservices/UrlHelper.h"

namespace {

// Only converts to UTF-8; nothing is escaped here.
std::string Text(const std::wstring& text) { return common::ws2s(text, common::kCodePageUtf8); }
std::string Number(uint64_t value) { return std::to_string(value); }
// Kept apart from Number, which would widen -1 to the unsigned 18446744073709551615 instead of
// writing "-1".
std::string Signed(int32_t value) { return std::to_string(value); }

// The map is sorted by name, so the order in which a method adds its parameters makes no
// difference.
std::wstring Get(const wchar_t* path, const CUserRequestBuilder::Params& params) {
  return pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(path, params);
}

std::wstring Post(const wchar_t* path, const CUserRequestBuilder::Params& params) {
  return pattern::CSingleton<UrlHelper>::GetInstance()->PostSigniture(path, params);
}

// The largest 64-bit value. The two message lists treat it like 0 when they choose refresh_type.
constexpr uint64_t kAllOnes = ~uint64_t(0);

}  // namespace

// The static is initialised once even if several threads make the first call together. As it is
// never deleted, callbacks that run late during exit can still use it.
CUserRequestBuilder* CUserRequestBuilder::GetInstance() {
  static CUserRequestBuilder* const instance = new CUserRequestBuilder;
  return instance;
}

// Each call locks on its own, so a method that needs the uid twice could see two values if a
// sign-in falls in between.
uint32_t CUserRequestBuilder::GetUid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uid_;
}

void CUserRequestBuilder::SetUid(uint32_t uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  uid_ = uid;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// one.
std::wstring CUserRequestBuilder::GetIdentifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}

void CUserRequestBuilder::SetIdentifier(const std::wstring& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}

std::wstring CUserRequestBuilder::LoginUrl(const std::wstring& account, const std::wstring& password) {
  Params params;
  // An "@" anywhere makes the account an e-mail address: "a@b" gives login_type 2 and the
  // parameter "email", while "123" gives login_type 1 and "phone". Just one of the two names is
  // sent.
  const bool email = account.find(L'@') != std::wstring::npos;
  params["login_type"] = email ? "2" : "1";
  params[email ? "email" : "phone"] = Text(account);
  params["password"] = Text(password);
  return Get(L"/pc/user/login", params);
}

std::wstring CUserRequestBuilder::LogoutUrl() { return Get(L"/pc/user/login_out", Params()); }

std::wstring CUserRequestBuilder::CheckTokenUrl(const std::wstring& token) {
  return Get(L"/pc/user/check_token", Params{{"token", Text(token)}});
}

std::wstring CUserRequestBuilder::RefreshTokenUrl(const std::wstring& token) {
  return Get(L"/pc/user/refresh_token", Params{{"token", Text(token)}});
}

std::wstring CUserRequestBuilder::RegisterUrl(const UserRegisterInfo& info) {
  Params params;
  params["phone"] = Text(info.phone);
  params["uname"] = Text(info.uname);
  params["password"] = Text(info.password);
  params["captcha"] = Text(info.captcha);
  // Taken from the kept state and not from info, so SetIdentifier must have run for the SMS code
  // that the captcha came from.
  params["identifier"] = Text(GetIdentifier());
  return Get(L"/pc/user/register", params);
}

std::wstring CUserRequestBuilder::ForgetPasswordUrl(const std::wstring& phone, const std::wstring& password,
                                                    const std::wstring& captcha) {
  Params params;
  params["phone"] = Text(phone);
  params["password"] = Text(password);
  params["captcha"] = Text(captcha);
  // The same kept identifier as for a registration, so a newer SMS request that replaced it
  // changes what is sent here.
  params["identifier"] = Text(GetIdentifier());
  return Get(L"/pc/user/forget_password", params);
}

std::wstring CUserRequestBuilder::SendSmsUrl(const std::wstring& phone, const std::wstring& codeby) {
  return Get(L"/pc/sms/send", Params{{"phone", Text(phone)}, {"codeby", Text(codeby)}});
}

std::wstring CUserRequestBuilder::VerifySmsUrl(const std::wstring& code) {
  // The kept identifier travels as "codeid" here, not as "identifier".
  return Get(L"/pc/sms/verify", Params{{"code", Text(code)}, {"codeid", Text(GetIdentifier())}});
}

// Sends both who asks and whose profile is wanted. With a kept uid of 7, a viewedUid of 0 gives
// uid 7 and viewed_uid 7.
std::wstring CUserRequestBuilder::UserDetailUrl(uint32_t viewedUid) {
  return Get(L"/pc/user_detail/information",
             Params{{"uid", Number(GetUid())}, {"viewed_uid", Number(UidOrKept(viewedUid))}});
}

// Writes the editable fields only; phone and authorization, for example, are not sent. Entries
// already in params under other names stay and are passed on too.
std::wstring CUserRequestBuilder::ModifyUserDetailUrl(Params& params, const UserDetail& detail) {
  params["uid"] = Number(GetUid());
  params["sex"] = Signed(detail.sex);
  params["uname"] = Text(detail.uname);
  // Sent even when empty; CUserCenter then keeps the stored picture once the change succeeds.
  params["avatar"] = Text(detail.avatar);
  params["city"] = Text(detail.city);
  params["intro"] = Text(detail.intro);
  params["attention_industry"] = Text(detail.attention_industry);
  params["investment"] = Text(detail.investment);
  params["invest_style"] = Text(detail.invest_style);
  // Called last, because PostSigniture is given the complete map.
  return Post(L"/pc/user_detail/modify", params);
}

std::wstring CUserRequestBuilder::AuthenticateInfoUrl(uint32_t uid) {
  // A uid of 0 asks about the signed-in user.
  return Get(L"/pc/authenticate/info", Params{{"uid", Number(UidOrKept(uid))}});
}

std::wstring CUserRequestBuilder::AuthenticateApplyUrl(Params& params, const UserAuthenticationInfo& info) {
  params["uid"] = Number(GetUid());
  params["realname"] = Text(info.realname);
  params["company"] = Text(info.company);
  params["company_type"] = Text(info.company_type);
  params["identity"] = Text(info.identity);
  params["fields"] = Text(info.fields);
  params["card"] = Text(info.card);
  return Post(L"/pc/authenticate/apply", params);
}

std::wstring CUserRequestBuilder::AuthenticateConfigUrl() { return Get(L"/pc/authenticate/config", Params()); }

std::wstring CUserRequestBuilder::UploadUrl(const std::wstring& type) {
  return Get(L"/pc/upload", Params{{"type", Text(type)}});
}

std::wstring CUserRequestBuilder::AddCollectionUrl(uint32_t articleId) {
  return Get(L"/pc/collection/add_collection",
             Params{{"uid", Number(GetUid())}, {"article_id", Number(articleId)}});
}

std::wstring CUserRequestBuilder::DeleteCollectionUrl(uint32_t articleId) {
  return Get(L"/pc/collection/delete_collection",
             Params{{"uid", Number(GetUid())}, {"article_id", Number(articleId)}});
}

// A time of 0 is still sent, with refresh_type 0; any other time gives refresh_type 1. The count
// rn is fixed at 20.
std::wstring CUserRequestBuilder::GetCollectionUrl(uint32_t uid, uint64_t time) {
  return Get(L"/pc/collection/get_collection", Params{{"uid", Number(UidOrKept(uid))},
                                                       {"time", Number(time)},
                                                       {"rn", "20"},
                                                       {"refresh_type", time != 0 ? "1" : "0"}});
}

// The names differ from the collection requests: "articleid" and "userid" here, "article_id" and
// "uid" there. A replyCid or replyUid of 0 is sent as "0", not left out.
std::wstring CUserRequestBuilder::CreateCommentUrl(Params& params, uint32_t articleId, uint32_t replyCid,
                                                   uint32_t replyUid, const std::wstring& content) {
  params["articleid"] = Number(articleId);
  params["reply_cid"] = Number(replyCid);
  params["reply_uid"] = Number(replyUid);
  params["userid"] = Number(GetUid());
  params["content"] = Text(content);
  return Post(L"/pc/comment/create", params);
}

std::wstring CUserRequestBuilder::RemoveCommentUrl(Params& params, uint32_t commentId) {
  params["comment_id"] = Number(commentId);
  params["uid"] = Number(GetUid());
  return Post(L"/pc/comment/remove", params);
}

// Follows the rule of GetCollectionUrl with maxId in place of the time, and a fixed count of 10.
std::wstring CUserRequestBuilder::CommentListUrl(uint32_t articleId, uint32_t maxId) {
  return Get(L"/pc/comment/get_list", Params{{"articleid", Number(articleId)},
                                              {"uid", Number(GetUid())},
                                              {"rn", "10"},
                                              {"refresh_type", maxId != 0 ? "1" : "0"},
                                              {"maxid", Number(maxId)}});
}

std::wstring CUserRequestBuilder::UserCommentListUrl(uint32_t uid, uint32_t lastId) {
  Params params{{"uid", Number(UidOrKept(uid))}};
  // Left out for 0, unlike maxid in CommentListUrl, which is sent as "0".
  if (lastId != 0) params["last_id"] = Number(lastId);
  return Get(L"/pc/comment/get_user_list", params);
}

std::wstring CUserRequestBuilder::OptionalListUrl() {
  return Get(L"/api.php/v1/optional/get_list", Params{{"uid", Number(GetUid())}});
}

// Keeps the order of the symbols and any duplicates. The symbols A and B give ["A","B"], and an
// empty list gives [].
std::string CUserRequestBuilder::StockListText(const std::vector<std::wstring>& symbols) {
  // Written by a JSON writer, so a symbol cannot break out of its string.
  QJsonArray array;
  for (const std::wstring& symbol : symbols) array.append(QString::fromStdWString(symbol));
  // The compact form has no line breaks or padding, which would otherwise end up in the parameter.
  return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// Carries the whole list, not a single change, so the caller must pass every symbol that is to
// remain.
std::wstring CUserRequestBuilder::OptionalUpdateUrl(const std::vector<std::wstring>& symbols) {
  return Get(L"/api.php/v1/optional/update", Params{{"uid", Number(GetUid())}, {"stock", StockListText(symbols)}});
}

std::wstring CUserRequestBuilder::MessageCenterUrl() {
  return Get(L"/pc/msg/center", Params{{"uid", Number(GetUid())}});
}

// Both 0 and the all-ones value give refresh_type 0, yet last_time still carries the number as
// passed. A lastTime of 500 gives refresh_type 1. The count is the caller's choice and is not
// checked here.
std::wstring CUserRequestBuilder::SystemMessageListUrl(uint64_t lastTime, int32_t rn) {
  return Get(L"/pc/msg/syslist", Params{{"uid", Number(GetUid())},
                                         {"last_time", Number(lastTime)},
                                         {"rn", Signed(rn)},
                                         {"refresh_type", (lastTime != 0 && lastTime != kAllOnes) ? "1" : "0"}});
}

// Uses the same refresh_type rule as SystemMessageListUrl; a change to one list's rule does not
// reach the other.
std::wstring CUserRequestBuilder::CommentRemindListUrl(uint64_t lastTime, int32_t rn) {
  return Get(L"/pc/msg/comment_remind_list",
             Params{{"uid", Number(GetUid())},
                    {"last_time", Number(lastTime)},
                    {"rn", Signed(rn)},
                    {"refresh_type", (lastTime != 0 && lastTime != kAllOnes) ? "1" : "0"}});
}
