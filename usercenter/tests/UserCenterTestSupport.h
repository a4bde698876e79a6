#pragma once
// Shared pieces of the user-centre service tests: the local service, the
// GUI-thread mover, a signed-in fixture, recorded dispatcher messages and
// waiting for completions.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "messages/UserMessages.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/TestEnv.h"
#include "base/ServiceRegistry.h"

namespace usertest {

inline std::string Utf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// The names of the files in `folder`.
inline std::set<std::string> Names(const std::wstring& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Utf8(folder))))
    names.insert(entry.path().filename().string());
  return names;
}

// Seeded accounts of the local service: 100001 sex 0 with a picture,
// 100002 sex 1 without, 100003 sex 2 with, 100004 sex 0 without, 100005
// sex 1 with.
constexpr uint32_t kWithPicture = 100001;
constexpr uint32_t kManWithout = 100002;
constexpr uint32_t kWomanWith = 100003;
constexpr uint32_t kOtherWithout = 100004;
constexpr uint32_t kManWith = 100005;

const std::wstring kNetworkText = L"网络链接错误，请检查您的网络设置！";
const std::wstring kServerText = L"连接服务器失败，请稍后重试！";
const std::wstring kManPicture = L":/personalData/Resources/personaldata/default_header_man.png";
const std::wstring kWomanPicture = L":/personalData/Resources/personaldata/default_header_woman.png";
const std::wstring kOtherPicture = L":/personalData/Resources/personaldata/default_header_other.png";

// The shared local service; messages 1001 to 1004 reach the GUI thread
// through the application's event loop.
class Environment : public testsupport::ServiceEnvironment {};

inline testsupport::LocalService& Service() { return Environment::Service(); }

inline std::wstring LogText() {
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
}

// The next answer of `path` is exactly `body`.
inline bool ReplyRaw(const std::string& path, const std::string& body, int count = 1) {
  QJsonObject members{{"raw", QString::fromStdString(body)}, {"count", count}};
  const std::string text = QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString();
  return Service().SetFault(path, text.substr(1, text.size() - 2));
}

// The recorded requests of `path`, oldest first.
inline std::vector<QJsonObject> Requests(const std::string& path) {
  std::vector<QJsonObject> result;
  for (const QJsonValue& r : QJsonDocument::fromJson(QByteArray::fromStdString(Service().Requests(path))).array())
    result.push_back(r.toObject());
  return result;
}

// A completion's arguments, kept for the test thread.
template <class... Args>
class Result {
 public:
  std::function<void(Args...)> Callback() {
    return [this](Args... args) {
      std::lock_guard<std::mutex> lock(mutex_);
      values_.emplace_back(args...);
    };
  }
  bool Wait(std::size_t n = 1) {
    return testsupport::QtWaitFor([&] { return Count() >= n; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.size();
  }
  std::tuple<Args...> Get(std::size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.at(i);
  }

 private:
  std::mutex mutex_;
  std::vector<std::tuple<Args...>> values_;
};

// Messages 1001 to 1004 as the GUI thread received them.
struct Received {
  int type;
  uint32_t uid;
  std::wstring first;
  std::wstring second;
  int status;
};

class MessageLog {
 public:
  MessageLog() {
    base::CDispatcherManager& d = base::DispatcherInstance();
    d.Register<UserDetailChangedMsg>(
        boost::function<void(UserDetailChangedMsg*)>([this](UserDetailChangedMsg*) { Add({1001, 0, L"", L"", 0}); }),
        this);
    d.Register<UserAvatarChangedMsg>(boost::function<void(UserAvatarChangedMsg*)>([this](UserAvatarChangedMsg* m) {
                                       Add({1002, 0, m->GetAvatar(true), m->GetAvatar(false), 0});
                                     }),
                                     this);
    d.Register<UserAvatarDownloadedMsg>(
        boost::function<void(UserAvatarDownloadedMsg*)>(
            [this](UserAvatarDownloadedMsg* m) { Add({1003, m->GetUserId(), m->GetPath(), L"", 0}); }),
        this);
    d.Register<AuthorizeStatusUpdateMsg>(boost::function<void(AuthorizeStatusUpdateMsg*)>(
                                             [this](AuthorizeStatusUpdateMsg* m) { Add({1004, 0, L"", L"", m->GetStatus()}); }),
                                         this);
  }
  ~MessageLog() {
    for (int type : {1001, 1002, 1003, 1004}) base::DispatcherInstance().Unregister(type, this);
  }
  bool WaitFor(int type, std::size_t n = 1) {
    return testsupport::QtWaitFor([&] { return Of(type).size() >= n; });
  }
  std::vector<Received> Of(int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> out;
    for (const Received& r : all_) {
      if (r.type == type) out.push_back(r);
    }
    return out;
  }

 private:
  void Add(const Received& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.push_back(r);
  }
  std::mutex mutex_;
  std::vector<Received> all_;
};

// A fresh log and service state; `kUser` signed in (in the builder and the centre).
class SignedIn : public ::testing::Test {
 protected:
  static constexpr uint32_t kUser = kManWithout;

  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"usertest");
    ASSERT_TRUE(Service().Reset());
    SignIn(kUser);
  }
  void TearDown() override {
    // Answers and downloads under way reach their handlers first.
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    // The teardown's last send of a loaded watch-list ends here, not in the
    // next test's freshly reset service.
    base::TaskManagerInstance().RevokeAllTasks(false);
    CUserRequestBuilder::GetInstance()->SetUid(0);
    CloseProgramLog();
  }
  void SignIn(uint32_t uid) {
    centre_ = static_cast<CUserCenter*>(GetUserCenter());
    centre_->StoreSignedInUser(uid, L"1380000" + std::to_wstring(uid));
  }
  // The signed-in user's folders.
  std::wstring AvatarFolder() { return centre_->GetAvatarFolder(0); }
  std::wstring Url(const std::string& path) { return Service().WideUrl(path); }

  CUserCenter* centre_ = nullptr;
  MessageLog messages_;
};

}  // namespace usertest
