// The sign-in session: Login with its clock probe, request and follow-up
// steps, the remembered accounts, the token and its daily refresh, sign-out
// and the reload asked for by system messages.
#include <ctime>

#include "AccessReply.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/Dispatcher.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "messages/UserMessages.h"
#include "network/Http.h"
#include "platform/ProtectedStorage.h"
#include "platform/Registry.h"
#include "common/Singleton.h"
#include "qtservices/UrlHelper.h"
#include "qtservices/Utils.h"

using usercenter::RequestLogTexts;

namespace {

// Carries a sign-in through a chain of tasks tied together by an entry in attempts_. Login makes
// the entry, LoginTask reads the server's clock and sends the request, OnLoginResponse stores the
// session and starts four follow-up steps, and WaitLoginSteps looks again and again until all four
// are counted or the wait runs out, then reports. ClearUserInfo cancels by setting an entry's
// state to -1, which the later stages check before they store or report. Token changes hold
// tokenStore_, so the refresh thread, a sign-in and a sign-out cannot mix their tokens.
const wchar_t* const kRecordsKey = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records";
const wchar_t* const kTokensKey = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_t";
const wchar_t* const kTimesKey = L"HKEY_CURRENT_USER\\SOFTWARE\\Hollorin\\Quorvane\\Records_lt";

const wchar_t* const kLongAbsenceText = L"由于您长时间未登录，请重新输入密码！";
const wchar_t* const kStepsFailedText = L"登录失败，请重试！";

constexpr RequestLogTexts kLoginLog = {L"UserCenter::Login failed.", L"UserCenter::Login Response Error Code: %d",
                                       L"UserCenter::Login Json Parse Error Code: %d"};
constexpr RequestLogTexts kRefreshLog = {nullptr, L"UserCenter::RefreshToken Response Error Code: %d",
                                         L"UserCenter::RefreshToken Json Parse Error Code: %d"};

// Seven days: 7 * 86400 seconds.
constexpr int64_t kLongAbsenceSeconds = 604800;
constexpr unsigned kProbeTimeoutSeconds = 3;
constexpr unsigned kLogoutTimeoutSeconds = 1;
// Has to equal the number of steps OnLoginResponse starts: stock symbols, avatar path,
// certification and its configuration. If it were higher, each sign-in would run into the wait
// limit and fail.
constexpr int kFollowUpSteps = 4;
constexpr int kStepPauseMs = 500;
constexpr int kStepWaitLimitMs = 10000;
// One day: 24 * 3600 * 1000 ms.
constexpr long long kRefreshPeriodMs = 86400000;

// An empty account gives an empty name, which ReadProtected and WriteProtected take as "no value"
// instead of sharing one entry among nameless accounts.
std::wstring ValueName(const std::wstring& account) {
  return account.empty() ? std::wstring() : lumisk::Encrypt_MD5(account.c_str());
}

// A protected registry value; empty when absent or not readable by this user.
std::wstring ReadProtected(const wchar_t* key, const std::wstring& name) {
  std::wstring stored, plain;
  if (name.empty() || !platform::registry::GetString(key, name, &stored)) return std::wstring();
  if (!platform::protect::UnprotectText(stored, &plain)) return std::wstring();
  return plain;
}

// An empty `plain` ends like a failed protection: the stored value is deleted, so the caller can
// clear an entry with it.
void WriteProtected(const wchar_t* key, const std::wstring& name, const std::wstring& plain) {
  if (name.empty()) return;
  const std::wstring sealed = plain.empty() ? std::wstring() : platform::protect::ProtectText(plain);
  // Never in the clear: without protection the value is dropped.
  if (sealed.empty()) {
    platform::registry::DeleteValue(key, name);
    return;
  }
  platform::registry::SetString(key, name, sealed);
}

}  // namespace

// What one sign-in carries from task to task, shared because the arguments of Login are gone when
// the later stages run. `form` is the password's MD5 form, typed or remembered, and `key` finds
// the entry in attempts_.
struct CUserCenter::LoginRun {
  std::wstring account;
  std::wstring password;
  std::wstring form;
  int64_t key = 0;
  Done done;
};

void CUserCenter::Login(const wchar_t* account, const wchar_t* password, const Done& done) {
  auto run = std::make_shared<LoginRun>();
  run->account = account ? account : L"";
  run->password = password ? password : L"";
  run->done = done;
  {
    // Two sign-ins in the same second keep entries of their own.
    std::lock_guard<std::mutex> lock(attemptLock_);
    // The time only serves as a starting point for a unique key: with 1000 and 1001 taken, a third
    // sign-in in second 1000 gets 1002.
    int64_t key = static_cast<int64_t>(std::time(nullptr));
    while (attempts_.count(key)) ++key;
    attempts_[key] = LoginAttempt();
    run->key = key;
  }
  base::TaskManagerInstance().AddTask([this, run] { LoginTask(run); });
}

void CUserCenter::LoginTask(const std::shared_ptr<LoginRun>& run) {
  AccessError result;
  int64_t now = 0;
  {
    std::vector<char> body;
    const std::wstring url = CUserRequestBuilder::GetInstance()->CheckTokenUrl(GetToken());
    // The probe holds this task thread, hence its short limit. When it fails, `now` stays 0, the
    // absence check below is skipped and the sign-in goes on.
    if (GetSync(url, body, CUserRequestBuilder::Params(), kProbeTimeoutSeconds) && !body.empty()) {
      // The server's time is read whatever the errno says.
      const reply::Reply probe = reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
      if (probe.parsed()) {
        now = reply::Int64(probe.root.value(QStringLiteral("time")));
        common::SyncServerTime(now);
      }
    }
  }
  const std::wstring name = ValueName(run->account);
  // Applies only when no password was typed. With a last sign-in at 1000000, a server time of
  // 1604800 still passes (604800 is not above the limit), 1604801 is refused, and so is any time
  // before 1000000.
  if (run->password.empty() && now != 0 && !name.empty()) {
    long long last = 0;
    if (!platform::registry::GetInt64(kTimesKey, name, &last)) last = 0;
    if (last != 0 && (now - last < 0 || now - last > kLongAbsenceSeconds)) {
      result.code = -1;
      result.message = kLongAbsenceText;
    }
  }
  run->form = lumisk::Encrypt_MD5(run->password.c_str());
  // The remembered value is already the MD5 form, so it goes into the address as it is and is not
  // digested again.
  if (run->form.empty()) run->form = ReadProtected(kRecordsKey, name);
  if (result.code != 0) {
    FinishAttempt(run->key);
    if (run->done) run->done(result);
    return;
  }
  // The callback's own copy keeps the lifeline in existence after the centre is gone, so it can be
  // asked before `this` is touched.
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->LoginUrl(run->account, run->form),
      [this, life, run](bool ok, const char* data, unsigned long long size) {
        // A reply after the centre is gone has nobody to tell.
        bool alive = false;
        life->Run([&] { alive = true; });
        if (alive) OnLoginResponse(run, ok, data, size);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserCenter::OnLoginResponse(const std::shared_ptr<LoginRun>& run, bool ok, const char* data,
                                  unsigned long long size) {
  const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kLoginLog);
  AccessError error = usercenter::AccessErrorOf(answer);
  const QJsonObject& root = answer.root;
  const QJsonObject d = reply::Object(root, "data");
  const uint64_t uidNumber = reply::UInt64(d.value(QStringLiteral("uid")));
  // A plain cast would turn 4294967297 into user 1. Anything beyond 32 bits becomes 0 instead,
  // which the check below refuses.
  const uint32_t newUid = uidNumber <= 0xFFFFFFFFull ? static_cast<uint32_t>(uidNumber) : 0;
  const std::wstring token = reply::Text(reply::Object(d, "oauth_info").value(QStringLiteral("token")));
  if (error.code == 0 && (newUid == 0 || token.empty())) {
    // A "success" that names no user or token signs nobody in.
    error.code = -1;
    error.message = usercenter::kServerErrorText;
  }
  if (error.code != 0) {
    // FinishAttempt answers false for a cancelled attempt, whose caller then hears nothing.
    if (FinishAttempt(run->key) && run->done) {
      // Reported after a pause, from a delayed task: no thread sleeps for it.
      auto done = run->done;
      const unsigned long id = base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(kStepPauseMs),
                                                                         [done, error] { done(error); });
      // Refused only while the program ends: report at once.
      if (id == base::TaskManager::kRefused) done(error);
    }
    return;
  }
  if (!AttemptLive(run->key)) {
    // A cancelled attempt keeps nothing of its answer.
    FinishAttempt(run->key);
    return;
  }
  // account_ still names the previously signed-in account here, or is empty and nothing is
  // written. The new account's time is saved by WaitLoginSteps.
  SaveLastLoginTime(common::GetCurrentServerTime());
  UserDetail detail;
  ParseUserDetail(detail, root);
  StoreUserDetail(detail);
  // Has to come before StoreToken, which takes the name of the remembered token's registry value
  // from account_.
  StoreSignedInUser(newUid, run->account);
  StoreToken(token);
  if (!AttemptLive(run->key)) {
    // Cleared while this answer was being stored: undo it.
    FinishAttempt(run->key);
    ForgetSession();
    return;
  }
  const std::wstring name = ValueName(run->account);
  if (remember_) {
    WriteProtected(kRecordsKey, name, run->form);
  } else if (!name.empty()) {
    platform::registry::DeleteValue(kRecordsKey, name);
    platform::registry::DeleteValue(kTokensKey, name);
  }

  // Each step counts itself only on success. One that fails leaves the count short, so
  // WaitLoginSteps runs to its limit and reports the sign-in as failed.
  const int64_t key = run->key;
  base::LifelinePtr life = life_;
  PostToGui([this, life, key] {
    IUserOptionalStock* stocks = GetUserOptionalStock();
    if (!stocks) return;  // after the teardown
    stocks->FetchStockSymbols([this, life, key](AccessError e) {
      if (e.code == 0) life->Run([&] { AddCompletedStep(key); });
    });
  });
  // This step is complete once the path is known; a download that ResolveAvatar may start is not
  // waited for.
  const std::wstring path = ResolveAvatar(newUid, detail.sex, detail.avatar);
  {
    std::lock_guard<std::mutex> lock(lock_);
    userDetail_.avatarPath = path;
    // Taken inside lock_, the same order as in the two callbacks below; the reverse order anywhere
    // could deadlock. Counting after the store means that whoever sees the full count also finds
    // the data.
    std::lock_guard<std::mutex> attempts(attemptLock_);
    auto it = attempts_.find(key);
    if (it != attempts_.end()) ++it->second.completedSteps;
  }
  RequestAuthenticatedInfo(0, [this, life, key](AccessError e, UserAuthenticationInfo info) {
    if (e.code != 0) return;
    life->Run([&] {
      std::lock_guard<std::mutex> lock(lock_);
      authenticationInfo_ = info;
      std::lock_guard<std::mutex> attempts(attemptLock_);
      auto it = attempts_.find(key);
      if (it != attempts_.end()) ++it->second.completedSteps;
    });
  });
  RequestSysAuthConfig([this, life, key](AccessError e, AuthenticationConfig config) {
    if (e.code != 0) return;
    life->Run([&] {
      std::lock_guard<std::mutex> lock(lock_);
      authenticationConfig_ = config;
      std::lock_guard<std::mutex> attempts(attemptLock_);
      auto it = attempts_.find(key);
      if (it != attempts_.end()) ++it->second.completedSteps;
    });
  });
  // The wait gets a task of its own, so the reply's callback returns without it.
  base::TaskManagerInstance().AddTask([this, life, run, error] {
    bool alive = false;
    life->Run([&] { alive = true; });
    if (alive) WaitLoginSteps(run, error);
  });
}

void CUserCenter::AddCompletedStep(int64_t key) {
  std::lock_guard<std::mutex> lock(attemptLock_);
  auto it = attempts_.find(key);
  if (it != attempts_.end()) ++it->second.completedSteps;
}

// A missing entry counts as cancelled, so a stage that comes late stops either way.
bool CUserCenter::AttemptLive(int64_t key) {
  std::lock_guard<std::mutex> lock(attemptLock_);
  auto it = attempts_.find(key);
  return it != attempts_.end() && it->second.state != -1;
}

// Checking and erasing under one lock lets only the first call for a key return true, which keeps
// a callback from being called twice.
bool CUserCenter::FinishAttempt(int64_t key) {
  std::lock_guard<std::mutex> lock(attemptLock_);
  auto it = attempts_.find(key);
  if (it == attempts_.end()) return false;
  const bool live = it->second.state != -1;
  attempts_.erase(it);
  return live;
}

// One look at the steps. Unless the attempt is over, it schedules the next look and returns;
// `result` travels along from look to look.
void CUserCenter::WaitLoginSteps(const std::shared_ptr<LoginRun>& run, AccessError result) {
  std::unique_lock<std::mutex> lock(attemptLock_);
  // Searches for the entry itself because it also runs after the lock was released and taken
  // again, when an earlier iterator may be invalid.
  auto failIfLive = [&] {
    auto it = attempts_.find(run->key);
    if (it != attempts_.end() && it->second.state != -1) {
      result.code = -1;
      result.message = kStepsFailedText;
    }
  };
  auto it = attempts_.find(run->key);
  if (it != attempts_.end() && it->second.completedSteps < kFollowUpSteps) {
    // Once the program ends its transfers no step can complete: waiting out
    // the limit would only hold the sign-in's answer back.
    if (it->second.waitedMs > kStepWaitLimitMs || network::TransfersAborted()) {
      failIfLive();
    } else {
      // Looked at again after a pause, from a delayed task, so no task
      // thread sleeps and a revoke does not wait for the pause.
      it->second.waitedMs += kStepPauseMs;
      lock.unlock();
      base::LifelinePtr life = life_;
      const unsigned long id =
          base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(kStepPauseMs), [this, life, run, result] {
            bool alive = false;
            life->Run([&] { alive = true; });
            if (alive) WaitLoginSteps(run, result);
          });
      if (id != base::TaskManager::kRefused) return;
      // Refused only while the program ends: no step can complete now.
      lock.lock();
      failIfLive();
    }
  }
  // Searched again, since the entry may have changed while the lock was free. A cancelled attempt
  // also ends here: its entry is erased and its callback is not called.
  it = attempts_.find(run->key);
  const bool deliver = it != attempts_.end() && it->second.state != -1 && run->done;
  if (it != attempts_.end()) attempts_.erase(it);
  // Released before the callback, which may call Login or ClearUserInfo; both take attemptLock_,
  // and a std::mutex cannot be locked twice by one thread.
  lock.unlock();
  if (!deliver) return;
  if (result.code != 0) {
    // A session whose sign-in is reported failed does not stay signed in.
    SaveLastLoginTime(common::GetCurrentServerTime());
    // Comes after SaveLastLoginTime, which needs the account_ that is cleared here.
    ForgetSession();
    run->done(result);
    return;
  }
  // Stored before the caller hears of it, so what it reads next is there.
  SaveLastLoginTime(common::GetCurrentServerTime());
  run->done(result);
}

// tokenStore_ is held over both parts, so no StoreTokenIf can slip a token in between clearing the
// fields and clearing the request signing. The remembered registry values stay.
void CUserCenter::ForgetSession() {
  std::lock_guard<std::mutex> store(tokenStore_);
  {
    std::lock_guard<std::mutex> lock(lock_);
    uid_ = 0;
    account_.clear();
    token_.clear();
  }
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken(std::string());
}

void CUserCenter::StoreToken(const std::wstring& token) { StoreTokenIf(nullptr, token); }

bool CUserCenter::StoreTokenIf(const std::wstring* expected, const std::wstring& token) {
  if (token.empty()) return false;
  // The refresh thread and a sign-in may store at once: one at a time, so the
  // request signing, token_ and the registry all end with the same token.
  std::lock_guard<std::mutex> store(tokenStore_);
  std::wstring account;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Compared and replaced under one hold of lock_. If a refresh started with token "A" and a
    // sign-out emptied token_ meanwhile, the answer "B" is dropped because "" is not "A".
    if (expected && token_ != *expected) return false;
    token_ = token;
    account = account_;
  }
  // Runs without lock_, so the getters need not wait for the registry write; tokenStore_ still
  // keeps other stores out.
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken(common::ws2s(token, 65001));
  if (!account.empty() && remember_) WriteProtected(kTokensKey, ValueName(account), token);
  return true;
}

void CUserCenter::SaveLastLoginTime(int64_t t) {
  // LoginTask reads a stored 0 as "no sign-in known", so an unknown server time must not overwrite
  // a real one.
  if (t == 0) return;
  std::wstring account;
  {
    std::lock_guard<std::mutex> lock(lock_);
    account = account_;
  }
  if (!account.empty()) platform::registry::SetInt64(kTimesKey, ValueName(account), t);
}

// Tells the server and saves the time, but leaves the session fields alone. ClearUserInfo empties
// them and has to come afterwards, because saving the time needs account_. The server's answer is
// not looked at, so a failed request does not stop the sign-out.
void CUserCenter::Logout() {
  if (IMessageCenter* messages = GetMessageCenter()) messages->GetSystemMessageSubject()->Detach(this);
  std::vector<char> body;
  GetSync(CUserRequestBuilder::GetInstance()->LogoutUrl(), body, CUserRequestBuilder::Params(),
          kLogoutTimeoutSeconds);
  SaveLastLoginTime(common::GetCurrentServerTime());
}

void CUserCenter::ClearUserInfo() {
  {
    std::lock_guard<std::mutex> lock(attemptLock_);
    for (auto& entry : attempts_) entry.second.state = -1;
  }
  // Follows the marking on purpose: a sign-in that stores its token before this call is wiped
  // here, and one that stores it later finds the mark in its second AttemptLive check and undoes
  // it.
  ForgetSession();
}

// Blocks until the reply or the timeout. Each failure gives an empty text, which StoreTokenIf
// ignores, so the old token stays in use.
std::wstring CUserCenter::RefreshToken(const std::wstring& token) {
  if (token.empty()) return std::wstring();
  std::vector<char> body;
  if (!GetSync(CUserRequestBuilder::GetInstance()->RefreshTokenUrl(token), body, CUserRequestBuilder::Params(),
               usercenter::kRequestTimeoutSeconds) ||
      body.empty())
    return std::wstring();
  const reply::Reply answer = usercenter::ReadAccessReply(true, body.data(), body.size(), kRefreshLog);
  const AccessError error = usercenter::AccessErrorOf(answer);
  const QJsonObject& root = answer.root;
  if (error.code != 0) return std::wstring();
  const QJsonObject d = reply::Object(root, "data");
  if (d.isEmpty()) return std::wstring();
  return reply::Text(d.value(QStringLiteral("token")));
}

// The first refresh is tried as soon as the thread starts. With no token yet, RefreshToken returns
// without a request and the next try comes a full period later.
void CUserCenter::RefreshTokenLoop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(refreshMutex_);
      if (stopRefresh_) return;
    }
    // A sign-out or another sign-in during the request wins over its answer.
    // Not a virtual call: this thread runs from the constructor on.
    const std::wstring old = CUserCenter::GetToken();
    StoreTokenIf(&old, RefreshToken(old));
    std::unique_lock<std::mutex> lock(refreshMutex_);
    // The predicate is checked before sleeping too, so a stop requested during the request above
    // is not slept through, and a spurious wake-up does not cause an early refresh.
    if (refreshWake_.wait_for(lock, base::ScaledMs(kRefreshPeriodMs), [this] { return stopRefresh_; })) return;
  }
}

void CUserCenter::OnUpdate(const std::list<SystemMessage>& messages, bool initial) {
  if (initial || messages.empty()) return;
  bool flush = false;
  // One flagged message is enough, and several in a batch still cause a single reload.
  for (const SystemMessage& m : messages) flush = flush || m.flush_user;
  if (!flush) return;
  const uint32_t u = GetUid();
  base::LifelinePtr life = life_;
  RequestUserDetail(u, [this, life](AccessError e, UserDetail detail) {
    if (e.code != 0) return;
    life->Run([&] {
      StoreUserDetail(detail);
      // Posted after the store, so a listener that reads the profile on this message gets the new
      // one.
      PostToGui([] {
        UserDetailChangedMsg message;
        base::DispatcherInstance().onMessage(&message);
      });
    });
  });
  RequestAuthenticatedInfo(u, [this, life](AccessError e, UserAuthenticationInfo info) {
    if (e.code != 0) return;
    life->Run([&] {
      std::lock_guard<std::mutex> lock(lock_);
      authenticationInfo_ = info;
    });
  });
}
