/*
 * Stands in for the account service in memory. The getters return copies of fields the test fills
 * in directly, while a profile change, an application or an upload appends its arguments to a list
 * and parks its callback; the matching Answer method later runs that callback on a thread of its
 * own. The other asynchronous calls drop their callbacks, so code waiting on one of them gets no
 * reply here. A test has to let the window make its call before it answers.
 */
#pragma once
// A user centre for the account windows' tests: it keeps the records the
// test sets, records the calls, and answers the asynchronous ones from a
// worker thread when the test says so.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usercenter/UserCenter.h"

namespace accounttest {

class AccountUserCenter : public IUserCenter {
 public:
  void Login(const wchar_t*, const wchar_t*, const Done&) override {}
  void Logout() override {}
  void ClearUserInfo() override {}
  void Register(const UserRegisterInfo&, const Done&) override {}
  void ModifyPassword(const PasswordResetInfo&, const Done&) override {}
  void RequestUserDetail(uint32_t, const boost::function<void(AccessError, UserDetail)>&) override {}
  // The parameter hides the member of the same name, so a change is only listed in modified, and
  // GetUserDetail keeps returning what the test set. A second call replaces the parked callback.
  void ModifyUserDetail(const UserDetail& detail, const Done& done) override {
    std::lock_guard<std::mutex> lock(mutex);
    modified.push_back(detail);
    pendingModify = done;
  }
  void SendCaptcha(const wchar_t*, const wchar_t*, const Done&) override {}
  void VerifyCaptcha(const wchar_t*, const Done&) override {}
  void RequestAuthenticatedInfo(unsigned long, const boost::function<void(AccessError, UserAuthenticationInfo)>&) override {
  }
  void ApplyAuthentication(const UserAuthenticationInfo& info, const Done& done) override {
    std::lock_guard<std::mutex> lock(mutex);
    applied.push_back(info);
    pendingApply = done;
  }
  void RequestSysAuthConfig(const boost::function<void(AccessError, AuthenticationConfig)>&) override {}
  void UploadImage(const wchar_t* file, const wchar_t* type,
                   const boost::function<void(AccessError, std::wstring)>& done) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Builds strings of its own from both pointers, so the entry outlives the caller's buffers;
    // neither may be null.
    uploads.emplace_back(file, type);
    pendingUpload = done;
  }
  uint32_t GetUid() override { return 100003; }
  std::wstring GetToken() override { return L"token"; }
  UserDetail GetUserDetail() override {
    std::lock_guard<std::mutex> lock(mutex);
    return detail;
  }
  UserAuthenticationInfo GetAuthenticationInfo() override {
    std::lock_guard<std::mutex> lock(mutex);
    return authentication;
  }
  AuthenticationConfig GetAuthenticationConfig() override {
    std::lock_guard<std::mutex> lock(mutex);
    return config;
  }
  void SetRememberPassword(bool) override {}

  // Answers the pending call from a worker thread.
  void AnswerModify(int code, const std::wstring& message = std::wstring()) {
    // Copied under the lock but run after its release: a callback that calls GetUserDetail takes
    // the same non-recursive mutex and would otherwise wait forever.
    Done done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = pendingModify;
    }
    // After the join the callback has returned, though anything it queued for the GUI thread still
    // needs the event loop. It must not wait for the calling thread, which is blocked here.
    std::thread([done, code, message] { done(AccessError{code, message}); }).join();
  }
  void AnswerApply(int code, const std::wstring& message = std::wstring()) {
    Done done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = pendingApply;
    }
    std::thread([done, code, message] { done(AccessError{code, message}); }).join();
  }
  void AnswerUpload(int code, const std::wstring& url, const std::wstring& message = std::wstring()) {
    boost::function<void(AccessError, std::wstring)> done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = pendingUpload;
    }
    std::thread([done, code, url, message] { done(AccessError{code, message}, url); }).join();
  }

  std::mutex mutex;
  UserDetail detail;
  UserAuthenticationInfo authentication;
  AuthenticationConfig config;
  std::vector<UserDetail> modified;
  std::vector<UserAuthenticationInfo> applied;
  std::vector<std::pair<std::wstring, std::wstring>> uploads;
  Done pendingModify;
  Done pendingApply;
  boost::function<void(AccessError, std::wstring)> pendingUpload;
};

}  // namespace accounttest
