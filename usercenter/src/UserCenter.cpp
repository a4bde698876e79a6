// CUserCenter: construction and teardown, the session fields, the getters
// and the folders of each user's files.
#include <memory>

#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "PictureFiles.h"
#include "common/Paths.h"
#include "common/TimeUtils.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"

// Starts and ends the centre, hands out session fields as copies made under lock_, and builds the
// folders for a user's files. The constructor subscribes to system messages and starts the refresh
// thread. The destructor first cuts off late answers and GUI closures, then detaches, saves the
// sign-in time, and stops and joins the thread while the members it uses still exist. The avatar
// and card folders both build on GetHistoryFolder.
CUserCenter::CUserCenter() : life_(std::make_shared<base::Lifeline>()), gui_(new QObject) {
  if (IMessageCenter* messages = GetMessageCenter()) messages->GetSystemMessageSubject()->Attach(this, true);
  refreshThread_ = std::thread([this] { RefreshTokenLoop(); });
}

CUserCenter::~CUserCenter() {
  // Answers still on their way find the lifeline cut and leave this object alone.
  life_->Cut();
  // Closures still on their way to the GUI thread are dropped there.
  gui_.reset();
  if (IMessageCenter* messages = GetMessageCenter()) messages->GetSystemMessageSubject()->Detach(this);
  SaveLastLoginTime(common::GetCurrentServerTime());
  {
    // Setting the flag under the mutex keeps the refresh thread from missing it between testing
    // the predicate and going to sleep.
    std::lock_guard<std::mutex> lock(refreshMutex_);
    stopRefresh_ = true;
  }
  refreshWake_.notify_all();
  // Can last as long as a token request in progress. Destroying a std::thread that is still
  // joinable would end the program.
  if (refreshThread_.joinable()) refreshThread_.join();
  std::lock_guard<std::mutex> lock(attemptLock_);
  attempts_.clear();
}

uint32_t CUserCenter::GetUid() {
  std::lock_guard<std::mutex> lock(lock_);
  return uid_;
}

std::wstring CUserCenter::GetToken() {
  std::lock_guard<std::mutex> lock(lock_);
  return token_;
}

UserAuthenticationInfo CUserCenter::GetAuthenticationInfo() {
  std::lock_guard<std::mutex> lock(lock_);
  return authenticationInfo_;
}

AuthenticationConfig CUserCenter::GetAuthenticationConfig() {
  std::lock_guard<std::mutex> lock(lock_);
  return authenticationConfig_;
}

void CUserCenter::StoreSignedInUser(uint32_t uid, const std::wstring& account) {
  // The builder holds its own copy of the uid, so both have to be set together.
  CUserRequestBuilder::GetInstance()->SetUid(uid);
  std::lock_guard<std::mutex> lock(lock_);
  uid_ = uid;
  account_ = account;
}

void CUserCenter::StoreUserDetail(const UserDetail& detail) {
  std::lock_guard<std::mutex> lock(lock_);
  userDetail_ = detail;
}

void CUserCenter::PostToGui(const std::function<void()>& closure) {
  lumisk::PostToGui(lumisk::GuiGuard(gui_.get()), closure);
}

std::wstring CUserCenter::GetHistoryFolder(uint32_t uid) {
  // GetUid takes lock_, so callers must not hold it when they pass 0.
  if (uid == 0) uid = GetUid();
  const std::wstring product = common::GetProductDataFolder();
  if (product.empty()) return std::wstring();
  const std::wstring folder = product + L"/history/" + lumisk::EncryptUserId(uid);
  usercenter::MakeFolder(folder);
  return folder;
}

std::wstring CUserCenter::GetAvatarFolder(uint32_t uid) {
  const std::wstring history = GetHistoryFolder(uid);
  if (history.empty()) return history;
  usercenter::MakeFolder(history + L"/avatar");
  return history + L"/avatar";
}

std::wstring CUserCenter::GetCardFolder(uint32_t uid) {
  const std::wstring history = GetHistoryFolder(uid);
  // Without this check an unknown product folder would turn into the path "/card".
  if (history.empty()) return history;
  usercenter::MakeFolder(history + L"/card");
  return history + L"/card";
}
