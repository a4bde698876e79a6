/*
 * Plays the user centre and the stock market for the start-up tests. A request stores its
 * arguments and its callback, and nothing happens until the test answers. The answer then runs the
 * callback on a new thread and returns once it has finished, so the test can read the results,
 * although work posted to another thread may still be waiting. FakeServices puts both fakes behind
 * the start-up code's service functions.
 */
#pragma once
// A user centre and a market service that record what the start-up modules
// ask and answer when the test says so, from a worker thread as the real
// services do.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "startup/StartupServices.h"
#include "stockmarket/StockCommon.h"
#include "usercenter/UserCenter.h"

namespace startuptest {

// Runs `fn` on a thread of its own and waits for it.
template <class F>
void OnWorker(F fn) {
  // Because of the join, fn must not wait for the calling thread, or both would hang.
  std::thread(std::move(fn)).join();
}

inline AccessError Error(int code, const std::wstring& message = std::wstring()) {
  AccessError error;
  error.code = code;
  error.message = message;
  return error;
}

// Requests with an empty body drop their callback, so code that waits for one of those answers
// never gets it.
class FakeUserCenter : public IUserCenter {
 public:
  void Login(const wchar_t* account, const wchar_t* password, const Done& done) override {
    // The text is copied into strings, as the caller's buffers may be gone when the test looks;
    // neither pointer may be null.
    logins.push_back({account, password});
    login = done;
  }
  void Logout() override {}
  void ClearUserInfo() override { ++clears; }
  void Register(const UserRegisterInfo& info, const Done& done) override {
    registers.push_back(info);
    reg = done;
  }
  void ModifyPassword(const PasswordResetInfo& info, const Done& done) override {
    resets.push_back(info);
    reset = done;
  }
  void RequestUserDetail(uint32_t, const boost::function<void(AccessError, UserDetail)>& done) override {
    // Just the number of requests is kept, not the user id that was asked for.
    ++detailRequests;
    detail = done;
  }
  void ModifyUserDetail(const UserDetail&, const Done&) override {}
  void SendCaptcha(const wchar_t* phone, const wchar_t* codeby, const Done& done) override {
    captchas.push_back({phone, codeby});
    captcha = done;
  }
  void VerifyCaptcha(const wchar_t* code, const Done& done) override {
    verifies.push_back(code);
    verify = done;
  }
  void RequestAuthenticatedInfo(unsigned long,
                                const boost::function<void(AccessError, UserAuthenticationInfo)>&) override {}
  void ApplyAuthentication(const UserAuthenticationInfo&, const Done&) override {}
  void RequestSysAuthConfig(const boost::function<void(AccessError, AuthenticationConfig)>&) override {}
  void UploadImage(const wchar_t*, const wchar_t*, const boost::function<void(AccessError, std::wstring)>&) override {}
  uint32_t GetUid() override { return uid; }
  std::wstring GetToken() override { return std::wstring(); }
  UserDetail GetUserDetail() override { return UserDetail(); }
  UserAuthenticationInfo GetAuthenticationInfo() override { return UserAuthenticationInfo(); }
  AuthenticationConfig GetAuthenticationConfig() override { return AuthenticationConfig(); }
  void SetRememberPassword(bool value) override { remember.push_back(value); }

  // Each answers the last request of its kind from a worker thread.
  static void Answer(const Done& done, AccessError error) {
    // The lambda holds its own copy, so a callback that starts another request of the same kind
    // can overwrite the stored one while it runs.
    OnWorker([done, error] { done(error); });
  }
  void AnswerDetail(AccessError error, UserDetail value) {
    auto done = detail;
    OnWorker([done, error, value] { done(error, value); });
  }

  // Atomic because the code under test may read it on the worker thread that delivers an answer.
  std::atomic<uint32_t> uid{0};
  std::vector<std::pair<std::wstring, std::wstring>> logins;
  std::vector<std::pair<std::wstring, std::wstring>> captchas;
  std::vector<std::wstring> verifies;
  std::vector<UserRegisterInfo> registers;
  std::vector<PasswordResetInfo> resets;
  // Keeps every value in order, so a test can see repeated or changed settings.
  std::vector<bool> remember;
  int clears = 0;
  int detailRequests = 0;
  // One slot for each kind of request: a second login replaces the first one's callback, which can
  // then no longer be answered.
  Done login, reg, reset, captcha, verify;
  boost::function<void(AccessError, UserDetail)> detail;
};

class FakeMarket : public IStockCommon {
 public:
  void Init(boost::function<void(bool)> done) override {
    // Counting the calls lets a test see whether a retry asked the market again.
    ++inits;
    init = done;
  }
  std::vector<BaseInfoItem> GetStocks(stock::StockType) override { return {}; }
  std::vector<BaseInfoItem> GetPlates(stock::PlateType) override { return {}; }
  std::vector<BaseInfoItem> GetIndexes(stock::IndexType) override { return {}; }
  KLinePackageInfo GetKLinePackageInfo(const wchar_t*, int, int) override { return KLinePackageInfo(); }

  void Answer(bool ok) {
    // Copied first, so that the callback may call Init again and replace the stored function.
    auto done = init;
    OnWorker([done, ok] { done(ok); });
  }

  int inits = 0;
  boost::function<void(bool)> init;
};

// Both fakes are captured as plain pointers and stay owned by the test, so they must outlive the
// returned services.
inline startup::Services FakeServices(FakeUserCenter* users, FakeMarket* market) {
  startup::Services services;
  services.users = [users]() -> IUserCenter* { return users; };
  services.market = [market]() -> IStockCommon* { return market; };
  // Never calls back, so a portrait stays in its loading state.
  services.loadPortrait = [](const QString&, std::function<void(bool, const QString&)>) {};
  // Swallows the request, so no browser opens during a test.
  services.openUrl = [](const QUrl&) {};
  services.webSite = [] { return QString("http://127.0.0.1:8090"); };
  return services;
}

}  // namespace startuptest
