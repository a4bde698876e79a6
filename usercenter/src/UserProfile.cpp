// The profile of a user and the avatar pictures.

#include <algorithm>

#include "AccessReply.h"
#include "PictureFiles.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/Dispatcher.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "messages/UserMessages.h"
#include "network/Http.h"

using usercenter::RequestLogTexts;

namespace {

// The middle text, used for a response error code, is null for this request, while the modify
// request below sets all three.
constexpr RequestLogTexts kRequestUserDetailLog = {L"UserCenter::RequestUserDetail Code fail", nullptr,
                                                   L"UserCenter::RequestUserDetail Json Parse Error Code: %d"};
constexpr RequestLogTexts kModifyUserDetailLog = {L"UserCenter::ModifyUserDetail Code fail",
                                                  L"UserCenter::ModifyUserDetail Response Error Code: %d",
                                                  L"UserCenter::ModifyUserDetail Json Parse Error Code: %d"};

// Older pictures stay a moment after a download, so a view that still shows
// one is not left with a missing file.
constexpr long long kCleanUpDelayMs = 3000;

// The pause before the signed-in user's avatar is asked for again after a
// failed download, doubled with each further failure up to the last.
constexpr long long kAvatarRetryMs = 10000;
// With the first pause of 10000 ms the waits run 10, 20, 40, 80, 160 and 320 seconds before
// scaling, then stay at 320.
constexpr int kAvatarRetryDoublings = 5;

// The message lives on this stack frame, so the pointer given to onMessage is good only until that
// call returns.
template <class M>
void Dispatch(M message) {
  base::DispatcherInstance().onMessage(&message);
}

}  // namespace

// The results are string literals naming Qt resources, so the pointer stays valid for the whole
// run. Any value but 1 and 2, 0 included, gets the neutral picture.
const wchar_t* CUserCenter::DefaultAvatar(int32_t sex) {
  switch (sex) {
    case 1:
      return L":/personalData/Resources/personaldata/default_header_man.png";
    case 2:
      return L":/personalData/Resources/personaldata/default_header_woman.png";
    default:
      return L":/personalData/Resources/personaldata/default_header_other.png";
  }
}

// Fills the record from the "data" object and leaves it untouched when that is missing or empty.
// The picture path is set only for a profile without an avatar; otherwise the caller has to get it
// from ResolveAvatar.
void CUserCenter::ParseUserDetail(UserDetail& detail, const QJsonObject& answer) {
  const QJsonObject d = reply::Object(answer, "data");
  if (d.isEmpty()) return;
  // The phone is read as a number and turned back into text, so leading zeros would not survive.
  detail.phone = std::to_wstring(reply::UInt64(d.value(QStringLiteral("phone"))));
  detail.uname = reply::Text(d.value(QStringLiteral("uname")));
  detail.sex = reply::Int(d.value(QStringLiteral("sex")));
  detail.avatar = usercenter::TrimAvatarUrl(reply::Text(d.value(QStringLiteral("avatar"))));
  detail.city = reply::Text(d.value(QStringLiteral("city")));
  detail.intro = reply::Text(d.value(QStringLiteral("intro")));
  detail.attention_industry = reply::Text(d.value(QStringLiteral("attention_industry")));
  detail.investment = reply::Text(d.value(QStringLiteral("investment")));
  detail.invest_style = reply::Text(d.value(QStringLiteral("invest_style")));
  detail.authorization = reply::Int(d.value(QStringLiteral("authorization")));
  detail.authorize_status = reply::Int(d.value(QStringLiteral("authorize_status")));
  detail.vondrel_authorize_status = reply::Int(d.value(QStringLiteral("vondrel_authorize_status")));
  detail.comment_status = reply::Int(d.value(QStringLiteral("comment_status")));
  detail.expertise = reply::Text(d.value(QStringLiteral("expertise")));
  detail.identity = reply::Text(d.value(QStringLiteral("identity")));
  if (detail.avatar.empty()) detail.avatarPath = DefaultAvatar(detail.sex);
}

// Answers at once with the path to show and, if the file is not on disk yet, starts its download.
// It takes lock_, which is not recursive, so a caller must not hold it.
std::wstring CUserCenter::ResolveAvatar(uint32_t uid, int32_t sex, const std::wstring& url) {
  if (url.empty()) return DefaultAvatar(sex);
  const std::wstring folder = GetAvatarFolder(uid);
  if (folder.empty()) return DefaultAvatar(sex);
  const std::wstring name = usercenter::PictureFileName(url);
  const std::wstring path = folder + L"/" + name;
  std::wstring old;
  uint32_t cur = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = userDetail_.avatarPath;
    cur = uid_;
  }
  // A uid of 0 stands for the signed-in user.
  const uint32_t owner = uid != 0 ? uid : cur;
  // The file name comes from the URL, so a file already there counts as this picture and nothing
  // is fetched.
  if (usercenter::FileExists(path)) return path;
  // The signed-in user sees the default picture until the download arrives.
  const std::wstring result = (owner == cur && old.empty()) ? std::wstring(DefaultAvatar(sex)) : path;
  if (owner == cur) {
    std::lock_guard<std::mutex> lock(lock_);
    // Another user or URL starts with a clean failure count; the same one keeps its count, so its
    // pauses go on growing.
    if (avatarRetry_.uid != owner || avatarRetry_.url != url) {
      avatarRetry_ = AvatarRetry();
      avatarRetry_.uid = owner;
      avatarRetry_.url = url;
    }
    // Set before the download starts: a quick failure clears the flag, and setting it afterwards
    // would block later retries.
    avatarRetry_.fetching = true;
  }
  FetchAvatar(owner, url, old, folder, name);
  return result;
}

// The callback holds its own reference to the lifeline and reaches the members only inside
// life->Run. The delayed clean-up captures just the folder and the name, so it does not need this
// object.
void CUserCenter::FetchAvatar(uint32_t owner, const std::wstring& url, const std::wstring& old,
                              const std::wstring& folder, const std::wstring& name) {
  base::LifelinePtr life = life_;
  usercenter::DownloadPicture(url, folder, name, [this, life, owner, url, old, folder, name](bool ok) {
    if (!ok) {
      life->Run([&] { NoteAvatarFailed(owner, url); });
      return;
    }
    if (!life->Run([&] { OnAvatarDownloaded(ok, owner, old, folder, name); })) return;
    // Later, as a delayed task: a shut-down drops it (a clean-up left for a
    // later run is harmless) instead of waiting for it.
    base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(kCleanUpDelayMs),
                                               [folder, name] { usercenter::RemoveOtherPictures(folder, name); });
  });
}

// Records the failure and the earliest time for another try. No timer is started: GetUserDetail
// checks that time when it is next called.
void CUserCenter::NoteAvatarFailed(uint32_t owner, const std::wstring& url) {
  std::lock_guard<std::mutex> lock(lock_);
  // The user or the picture has changed since the download began, so this failure says nothing
  // about the current one.
  if (avatarRetry_.uid != owner || avatarRetry_.url != url) return;
  avatarRetry_.fetching = false;
  // Taken before the count goes up, so the first failure waits the plain 10000 ms. The third finds
  // a count of 2 and waits 10000 << 2 = 40000 ms.
  const int doublings = std::min(avatarRetry_.failures, kAvatarRetryDoublings);
  ++avatarRetry_.failures;
  avatarRetry_.next = std::chrono::steady_clock::now() + base::ScaledMs(kAvatarRetryMs << doublings);
}

// Returns a copy of the stored profile and, as a side effect, may restart a failed avatar
// download. The copy does not wait for that download.
UserDetail CUserCenter::GetUserDetail() {
  UserDetail detail;
  uint32_t owner = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    detail = userDetail_;
    AvatarRetry& retry = avatarRetry_;
    // The URL must match the stored profile, or a retry could fetch a picture the user no longer
    // has.
    if (retry.failures > 0 && !retry.fetching && retry.uid == uid_ && uid_ != 0 && retry.url == detail.avatar &&
        std::chrono::steady_clock::now() >= retry.next) {
      // Marked under the same lock as the test, so two callers at once cannot both start the
      // download.
      retry.fetching = true;
      owner = uid_;
    }
  }
  // A place is about to show the avatar whose download failed: ask again.
  if (owner != 0) {
    const std::wstring folder = GetAvatarFolder(owner);
    if (folder.empty()) {
      // Counted as one more failure, which also clears the fetching flag; left set, it would stop
      // every later retry of this picture.
      NoteAvatarFailed(owner, detail.avatar);
    } else {
      FetchAvatar(owner, detail.avatar, detail.avatarPath, folder, usercenter::PictureFileName(detail.avatar));
    }
  }
  return detail;
}

void CUserCenter::OnAvatarDownloaded(bool ok, uint32_t owner, const std::wstring& old, const std::wstring& folder,
                                     const std::wstring& name) {
  if (!ok) return;
  const std::wstring path = folder + L"/" + name;
  bool own = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The user may have signed out or changed during the download; then the stored profile is left
    // alone and only the downloaded message goes out.
    own = uid_ == owner;
    if (own) userDetail_.avatarPath = path;
    if (own && avatarRetry_.uid == owner) avatarRetry_ = AvatarRetry();
  }
  PostToGui([owner, path] { Dispatch(UserAvatarDownloadedMsg(owner, path)); });
  // A retry that brings the same path again sends no change message, as the path did not change.
  if (own && path != old) PostToGui([old, path] { Dispatch(UserAvatarChangedMsg(old, path)); });
}

// Fetches a profile and hands it to the callback without storing it as the signed-in user's. When
// nobody is signed in it returns without calling done.
void CUserCenter::RequestUserDetail(uint32_t uid, const boost::function<void(AccessError, UserDetail)>& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  if (builder->GetUid() == 0) return;
  base::LifelinePtr life = life_;
  GetAsyn(
      builder->UserDetailUrl(uid),
      [this, life, uid, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kRequestUserDetailLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        const QJsonObject& root = answer.root;
        UserDetail record;
        if (error.code == 0) {
          ParseUserDetail(record, root);
          // The path from ResolveAvatar replaces the one set while parsing. If the lifeline
          // refuses the work, done is not called either.
          if (!life->Run([&] { record.avatarPath = ResolveAvatar(uid, record.sex, record.avatar); })) return;
        }
        if (done) done(error, record);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserCenter::ModifyUserDetail(const UserDetail& detail, const Done& done) {
  CUserRequestBuilder* builder = CUserRequestBuilder::GetInstance();
  if (builder->GetUid() == 0) return;
  CUserRequestBuilder::Params params;
  // This call also fills params, which are then posted as the form, so it has to come before
  // PostAsyn.
  const std::wstring url = builder->ModifyUserDetailUrl(params, detail);
  base::LifelinePtr life = life_;
  PostAsyn(
      url,
      [this, life, detail, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kModifyUserDetailLog);
        const AccessError error = usercenter::AccessErrorOf(answer);
        // The stored profile changes only after a reply with code 0; an error goes straight to
        // done.
        if (error.code == 0 && !life->Run([&] { StoreModifiedDetail(detail); })) return;
        if (done) done(error);
      },
      params, usercenter::kRequestTimeoutSeconds);
}

// The reply to a profile change carries no profile: the values asked for
// become the stored profile.
void CUserCenter::StoreModifiedDetail(const UserDetail& detail) {
  UserDetail s = GetUserDetail();
  // An empty avatar in the request means the picture stays as it is.
  const bool avatar_changed = !detail.avatar.empty() && detail.avatar != s.avatar;
  // Compared before the fields are copied below, since afterwards they would all be equal.
  const bool changed = detail.sex != s.sex || detail.attention_industry != s.attention_industry ||
                       detail.city != s.city || detail.intro != s.intro || detail.investment != s.investment ||
                       detail.invest_style != s.invest_style || detail.uname != s.uname || avatar_changed;
  s.attention_industry = detail.attention_industry;
  s.city = detail.city;
  s.intro = detail.intro;
  s.investment = detail.investment;
  s.invest_style = detail.invest_style;
  s.uname = detail.uname;
  if (avatar_changed) {
    s.avatar = detail.avatar;
    s.avatarPath = ResolveAvatar(GetUid(), detail.sex, detail.avatar);
  }
  if (detail.avatar.empty() && detail.sex != s.sex && s.avatar.empty()) {
    // Without a picture of their own the user's default follows the sex.
    const std::wstring picture = DefaultAvatar(detail.sex);
    s.avatarPath = picture;
    const uint32_t uid = GetUid();
    PostToGui([uid, picture] { Dispatch(UserAvatarDownloadedMsg(uid, picture)); });
  }
  // Copied only now, because the test for the default picture above still needs the former sex.
  s.sex = detail.sex;
  // Stored before the message is posted, so a receiver that reads the profile finds the new
  // values.
  StoreUserDetail(s);
  if (changed) PostToGui([] { Dispatch(UserDetailChangedMsg()); });
}
