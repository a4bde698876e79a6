#pragma once
// The accounts of the local service, kept in memory for the run: a few
// generated from the seed, changed by the account routes.  Other account
// modules (sign-in, registration) reach the same store through Accounts().
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <QJsonObject>

namespace localservice {

class Service;

struct Certification {
  std::string realname, company, company_type, identity, fields, card;
  std::string status = "0";  // a decimal text, as the service sends it
  std::string deny_reason;
};

struct Account {
  uint32_t uid = 0;
  std::string phone;  // decimal digits
  std::string email;
  std::string uname;
  std::string password_md5;  // lower-case hex MD5 of the password
  int sex = 0;
  std::string avatar;  // absolute URL, or a path of this service ("/static/...")
  std::string city, intro, attention_industry, investment, invest_style;
  int authorization = 0, authorize_status = 0, vondrel_authorize_status = 0, comment_status = 0;
  std::string expertise, identity;
  Certification certification;
};

class AccountStore {
 public:
  // Fills the store from the seed (once per service).
  void Seed(const Service& service);
  // Runs fn(account) under the store's lock; false when there is no such uid.
  template <class F>
  bool With(uint32_t uid, F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = accounts_.find(uid);
    if (it == accounts_.end()) return false;
    fn(it->second);
    return true;
  }
  template <class F>
  void ForEach(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : accounts_) fn(entry.second);
  }
  uint32_t Add(Account account);  // a new uid when account.uid is 0

 private:
  std::mutex mutex_;
  std::map<uint32_t, Account> accounts_;
  uint32_t next_uid_ = 100001;
};

AccountStore& Accounts();

// The profile as the service sends it in "data"; `host` makes relative
// picture paths absolute ("http://" host path).
QJsonObject ProfileJson(const Account& account, const std::string& host);

// The first generated accounts' uids (seeded, always present).
constexpr uint32_t kFirstAccountUid = 100001;
constexpr int kSeededAccounts = 5;
// The password of every seeded account.
constexpr const char* kSeededPassword = "123456";

}  // namespace localservice
