#pragma once
// CUserCenter: the signed-in account, its profile, avatar and certification.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QJsonObject>
#include <QObject>

#include "base/Lifeline.h"
#include "usercenter/UserCenter.h"

// One running sign-in (see Login).
struct LoginAttempt {
  int32_t state = 0;  // 0 live, -1 cancelled
  int32_t waitedMs = 0;
  int32_t completedSteps = 0;
};

class CUserCenter : public IUserCenter, public ISystemMessageObserver {
 public:
  CUserCenter();
  ~CUserCenter() override;
  CUserCenter(const CUserCenter&) = delete;
  CUserCenter& operator=(const CUserCenter&) = delete;

  void Login(const wchar_t* account, const wchar_t* password, const Done& done) override;
  void Logout() override;
  void ClearUserInfo() override;
  void Register(const UserRegisterInfo& info, const Done& done) override;
  void ModifyPassword(const PasswordResetInfo& info, const Done& done) override;
  void RequestUserDetail(uint32_t uid, const boost::function<void(AccessError, UserDetail)>& done) override;
  void ModifyUserDetail(const UserDetail& detail, const Done& done) override;
  void SendCaptcha(const wchar_t* phone, const wchar_t* codeby, const Done& done) override;
  void VerifyCaptcha(const wchar_t* code, const Done& done) override;
  void RequestAuthenticatedInfo(unsigned long uid,
                                const boost::function<void(AccessError, UserAuthenticationInfo)>& done) override;
  void ApplyAuthentication(const UserAuthenticationInfo& info, const Done& done) override;
  void RequestSysAuthConfig(const boost::function<void(AccessError, AuthenticationConfig)>& done) override;
  void UploadImage(const wchar_t* file, const wchar_t* type,
                   const boost::function<void(AccessError, std::wstring)>& done) override;
  uint32_t GetUid() override;
  std::wstring GetToken() override;
  UserDetail GetUserDetail() override;
  UserAuthenticationInfo GetAuthenticationInfo() override;
  AuthenticationConfig GetAuthenticationConfig() override;

  // System messages (a "flush_user" notice reloads the user's data).
  void OnUpdate(const std::list<SystemMessage>& messages, bool initial) override;

  // The picture to show for a user's avatar (uid 0: the signed-in user);
  // starts a download when the file is not on disk yet.
  std::wstring ResolveAvatar(uint32_t uid, int32_t sex, const std::wstring& url);
  // <application data>/Hollorin/Quorvane/history/<digest of the uid>, and its
  // "avatar" and "card" subfolders; created when missing (uid 0: the
  // signed-in user).  Empty when the application-data folder is unknown.
  std::wstring GetHistoryFolder(uint32_t uid);
  std::wstring GetAvatarFolder(uint32_t uid);
  std::wstring GetCardFolder(uint32_t uid);
  // The local work-card picture for `card` (uid 0: the signed-in user);
  // starts a download when it is not on disk.  Empty for an empty address.
  std::wstring ResolveCardPicture(uint32_t uid, const std::wstring& card);

  // What a successful sign-in stores: the user's id (also in the request
  // builder) and the account it signed in with; and the profile.
  void StoreSignedInUser(uint32_t uid, const std::wstring& account);
  void StoreUserDetail(const UserDetail& detail);

  // The session token: handed to the request signing, kept, and remembered
  // (protected) for the account when the user asked for it.  Empty: nothing.
  void StoreToken(const std::wstring& token);
  // The last sign-in time (server seconds) of the signed-in account; 0: nothing.
  void SaveLastLoginTime(int64_t t);
  // A new token for `token`; empty when there is none (or the request failed).
  std::wstring RefreshToken(const std::wstring& token);
  // Whether a sign-in with a typed password keeps its password form and
  // token for the next start (default yes).  Without it the account's
  // remembered values are removed at the next successful sign-in.
  void SetRememberPassword(bool remember) override { remember_ = remember; }
  // Sign-in attempts still running.
  std::size_t AttemptCount() {
    std::lock_guard<std::mutex> lock(attemptLock_);
    return attempts_.size();
  }

  static const wchar_t* DefaultAvatar(int32_t sex);
  // The profile in the "data" object of a reply; a reply without a
  // non-empty "data" object leaves `detail` as it was.
  static void ParseUserDetail(UserDetail& detail, const QJsonObject& reply);
  static UserAuthenticationInfo ParseAuthenticationInfo(const QJsonObject& reply);
  static AuthenticationConfig ParseAuthenticationConfig(const QJsonObject& reply);

 private:
  struct LoginRun;
  void LoginTask(const std::shared_ptr<LoginRun>& run);
  void OnLoginResponse(const std::shared_ptr<LoginRun>& run, bool ok, const char* data, unsigned long long size);
  void WaitLoginSteps(const std::shared_ptr<LoginRun>& run, AccessError result);
  void AddCompletedStep(int64_t key);
  bool AttemptLive(int64_t key);
  // Ends an attempt: true when its callback may be called.
  bool FinishAttempt(int64_t key);
  void ForgetSession();
  // StoreToken, but only while the token is still `*expected` (null: always);
  // true when stored.
  bool StoreTokenIf(const std::wstring* expected, const std::wstring& token);
  void RefreshTokenLoop();

  void OnAvatarDownloaded(bool ok, uint32_t owner, const std::wstring& old, const std::wstring& folder,
                          const std::wstring& name);
  // Downloads `url` as folder/name for `owner`'s avatar; `old` is the
  // picture shown until then.
  void FetchAvatar(uint32_t owner, const std::wstring& url, const std::wstring& old, const std::wstring& folder,
                   const std::wstring& name);
  // The signed-in user's avatar download failed: asked for again after a
  // pause that grows with each failure (see AvatarRetry).
  void NoteAvatarFailed(uint32_t owner, const std::wstring& url);
  void StoreModifiedDetail(const UserDetail& detail);
  // Posts a closure to the GUI thread, where it runs only while this centre lives.
  void PostToGui(const std::function<void()>& closure);

  base::LifelinePtr life_;
  // The posts' context: the closures go with it.
  std::unique_ptr<QObject> gui_;

  std::mutex tokenStore_;  // one token store or sign-out at a time; taken before lock_
  std::mutex lock_;  // guards the seven fields below
  uint32_t uid_ = 0;
  std::wstring account_;
  std::wstring token_;
  UserDetail userDetail_;
  UserAuthenticationInfo authenticationInfo_;
  AuthenticationConfig authenticationConfig_;
  // The signed-in user's avatar download: once it failed, the next
  // GetUserDetail after `next` (a place about to show the avatar) asks for
  // it again.
  struct AvatarRetry {
    uint32_t uid = 0;
    std::wstring url;
    int failures = 0;
    bool fetching = false;
    std::chrono::steady_clock::time_point next;
  };
  AvatarRetry avatarRetry_;

  std::mutex attemptLock_;  // guards attempts_; taken after lock_ when both are held
  std::map<int64_t, LoginAttempt> attempts_;

  std::atomic<bool> remember_{true};
  std::mutex refreshMutex_;
  std::condition_variable refreshWake_;
  bool stopRefresh_ = false;
  std::thread refreshThread_;
};
