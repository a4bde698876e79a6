#pragma once
// The user centre's process-wide objects.  Each factory creates its object on
// the first call and returns the same pointer until DestroyUserCenter, which
// deletes the existing objects in this order: user centre, collections,
// comments, watch-list, message centre; from then on every factory returns
// null, and a caller that may run late (a reply handler, a destructor)
// checks.  Callers never delete these objects.
//
// Completions run on worker threads (the transport's task thread or a task
// of the user centre); a caller that touches widgets posts to the GUI thread
// itself.  Messages 1001 to 1004 reach the dispatcher on the GUI thread.
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/function.hpp>

#include "usercenter/Export.h"
#include "usercenter/MessageCenter.h"
#include "usercenter/UserCollection.h"
#include "usercenter/UserComment.h"
#include "usercenter/UserOptionalStock.h"
#include "usercenter/UserTypes.h"

class IUserCenter {
 public:
  typedef boost::function<void(AccessError)> Done;

  virtual void Login(const wchar_t* account, const wchar_t* password, const Done& done) = 0;
  virtual void Logout() = 0;
  virtual void ClearUserInfo() = 0;
  virtual void Register(const UserRegisterInfo& info, const Done& done) = 0;
  virtual void ModifyPassword(const PasswordResetInfo& info, const Done& done) = 0;
  // uid 0 = the signed-in user.  Nothing happens (no completion) before the
  // first sign-in of the process.
  virtual void RequestUserDetail(uint32_t uid, const boost::function<void(AccessError, UserDetail)>& done) = 0;
  virtual void ModifyUserDetail(const UserDetail& detail, const Done& done) = 0;
  virtual void SendCaptcha(const wchar_t* phone, const wchar_t* codeby, const Done& done) = 0;
  virtual void VerifyCaptcha(const wchar_t* code, const Done& done) = 0;
  virtual void RequestAuthenticatedInfo(unsigned long uid,
                                        const boost::function<void(AccessError, UserAuthenticationInfo)>& done) = 0;
  virtual void ApplyAuthentication(const UserAuthenticationInfo& info, const Done& done) = 0;
  virtual void RequestSysAuthConfig(const boost::function<void(AccessError, AuthenticationConfig)>& done) = 0;
  // `type` "card" or "avatar"; the completion gets the picture's address.
  virtual void UploadImage(const wchar_t* file, const wchar_t* type,
                           const boost::function<void(AccessError, std::wstring)>& done) = 0;
  virtual uint32_t GetUid() = 0;
  virtual std::wstring GetToken() = 0;
  // The signed-in user's profile, as places read it to show it: an avatar
  // whose download failed is asked for again (after a pause that grows with
  // each failure) and announced when it comes (UserAvatarDownloadedMsg).
  virtual UserDetail GetUserDetail() = 0;
  virtual UserAuthenticationInfo GetAuthenticationInfo() = 0;
  virtual AuthenticationConfig GetAuthenticationConfig() = 0;
  // Whether the next sign-ins keep the credential and token for the account
  // (default yes); without it a successful sign-in removes what was kept.
  virtual void SetRememberPassword(bool remember) = 0;
  virtual ~IUserCenter() = default;
};

extern "C" {
ULVENOR_EXPORT IUserCenter* GetUserCenter();
ULVENOR_EXPORT IUserCollection* GetUserCollection();
ULVENOR_EXPORT IUserComment* GetUserComment();
ULVENOR_EXPORT IUserOptionalStock* GetUserOptionalStock();
ULVENOR_EXPORT IMessageCenter* GetMessageCenter();
ULVENOR_EXPORT void DestroyUserCenter();
// Detaches the observer from the watch-list when one exists; never creates
// it (for observers that may outlive DestroyUserCenter).
ULVENOR_EXPORT void DetachUserOptionalStock(IUserOptionalStock::Observer* observer);
}

// For the program's end, before transfers are aborted: when the server may
// not hold the watch-list's last change yet, sends the list at once and
// waits for the answer (about `bound`, and a second at least for the request
// itself); from then on a failed send is not tried again.  Creates nothing.
ULVENOR_EXPORT void SendUserOptionalStockBeforeQuit(std::chrono::milliseconds bound);
