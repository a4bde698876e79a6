// Sign-in, tokens, registration, password reset and SMS codes of the local
// service, over the shared account store.
//
// Every SMS code is the fixed kSmsCode (nothing is sent anywhere), so tests
// can type it.  Tokens last kTokenLifetime seconds on the service's clock.
#include <QJsonArray>

#include <map>
#include <mutex>
#include <random>

#include "Accounts.h"
#include "Service.h"

namespace localservice {

namespace {

constexpr const char* kSmsCode = "246810";
// Seven days, 604800 seconds; login and refresh_token add it to svc->Now() to get a token's
// expires.
constexpr int64_t kTokenLifetime = 7 * 86400;

// Answers a failed login as well as a reset request for a phone that has no account.
constexpr int kBadAccount = 40001;
constexpr int kBadToken = 40002;
constexpr int kBadCode = 40003;
constexpr int kPhoneTaken = 40005;
constexpr int kMissingField = 40006;

// What a token stands for. The token counts while the service's time is below expires; at expires
// itself refresh_token already refuses it.
struct Session {
  uint32_t uid = 0;
  int64_t expires = 0;
};

// The request handlers take mutex before touching the maps, counter or rng. The seeding in
// RegisterSignIn takes no lock, so it has to happen before requests are served.
struct SignInState {
  std::mutex mutex;
  std::map<std::string, Session> tokens;
  std::map<std::string, std::string> codes;  // identifier -> phone
  uint64_t counter = 0;
  std::mt19937_64 rng{0};
};

// Created on first use and never deleted, so a handler still running at exit does not find it
// destroyed. The language makes the first initialisation of a local static thread-safe.
SignInState& State() {
  static SignInState* const state = new SignInState;
  return *state;
}

// The caller must hold s.mutex, because each of the 32 digits takes one draw and changes the
// generator. The tokens therefore follow from the seed and the order of calls.
std::string NewToken(SignInState& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kHex[s.rng() % 16];
  return token;
}

// The uid of the account whose phone (or e-mail) is `key`; 0 when none.
uint32_t FindAccount(const std::string& field, const std::string& key) {
  uint32_t found = 0;
  // An account with no phone or e-mail would otherwise match an empty parameter.
  if (key.empty()) return 0;
  Accounts().ForEach([&](Account& a) {
    // The callback cannot stop the walk, so the test of found keeps the first match while the
    // remaining accounts are still visited.
    if (found == 0 && ((field == "phone" && a.phone == key) || (field == "email" && a.email == key))) found = a.uid;
  });
  return found;
}

// A code check: the identifier must have been handed out for this phone
// (any phone when `phone` is empty) and the code must be the fixed one.
bool CodeMatches(const std::string& identifier, const std::string& code, const std::string& phone) {
  SignInState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.codes.find(identifier);
  // The identifier is left in the map after a match, so one that passed /pc/sms/verify still works
  // for the register or forget_password request that follows.
  if (it == s.codes.end() || code != kSmsCode) return false;
  return phone.empty() || it->second == phone;
}

}  // namespace

void RegisterSignIn(Service& service) {
  // The handlers keep this pointer, so the service must outlive them.
  const Service* svc = &service;
  // With the same service seed and the same order of requests, a run hands out the same tokens.
  State().rng.seed(service.Seed() ^ 0x5157u);

  // The clock probe: the service's time, whatever the token.
  service.Get("/pc/user/check_token", [svc](const Call&, httplib::Response& res) {
    ReplyJson(res, "{\"errno\":0,\"errmsg\":\"\",\"time\":" + std::to_string(svc->Now()) + "}");
  });

  service.Get("/pc/user/login", [svc](const Call& call, httplib::Response& res) {
    // Only "2" selects the e-mail; a missing or other login_type means phone. The chosen word is
    // both the request parameter's name and the field FindAccount compares.
    const std::string field = call.Param("login_type") == "2" ? "email" : "phone";
    const uint32_t uid = FindAccount(field, call.Param(field));
    const std::string password = call.Param("password");
    bool match = false;
    QJsonObject data;
    if (uid != 0) {
      Accounts().With(uid, [&](Account& a) {
        // Compared exactly as sent, because register and forget_password also store the password
        // as sent. The client has to use the same form in all three requests.
        match = !password.empty() && a.password_md5 == password;
        if (match) data = ProfileJson(a, call.http ? call.http->get_header_value("Host") : std::string());
      });
    }
    // An unknown account and a wrong password end here alike: with uid 0 the lookup is skipped and
    // match stays false.
    if (!match) return ReplyError(res, kBadAccount, "账号或密码错误");
    SignInState& s = State();
    std::string token;
    {
      // Held only for drawing and storing the token; the reply is built after the lock is
      // released.
      std::lock_guard<std::mutex> lock(s.mutex);
      token = NewToken(s);
      s.tokens[token] = Session{uid, svc->Now() + kTokenLifetime};
    }
    data.insert("oauth_info", QJsonObject{{"token", QString::fromStdString(token)}});
    ReplyData(res, data);
  });

  // A live token is replaced by a new one; the old one stops working.
  service.Get("/pc/user/refresh_token", [svc](const Call& call, httplib::Response& res) {
    SignInState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.tokens.find(call.Param("token"));
    // A token issued at time 1000 expires at 605800: it can be refreshed at 605799 but not at
    // 605800.
    if (it == s.tokens.end() || it->second.expires <= svc->Now()) return ReplyError(res, kBadToken, "登录已过期");
    // Copied first, since erasing the entry invalidates the iterator.
    const uint32_t uid = it->second.uid;
    s.tokens.erase(it);
    const std::string token = NewToken(s);
    s.tokens[token] = Session{uid, svc->Now() + kTokenLifetime};
    ReplyData(res, QJsonObject{{"token", QString::fromStdString(token)}});
  });

  // Signing out ends the token the request carries.
  service.Get("/pc/user/login_out", [](const Call& call, httplib::Response& res) {
    SignInState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Erasing an unknown key does nothing, so signing out twice, or without a token, gets the same
    // successful reply.
    s.tokens.erase(call.Param("token"));
    ReplyData(res, QJsonValue());
  });

  service.Get("/pc/sms/send", [](const Call& call, httplib::Response& res) {
    const std::string phone = call.Param("phone");
    const std::string codeby = call.Param("codeby");
    if (phone.empty() || (codeby != "reg" && codeby != "forget")) return ReplyError(res, kMissingField, "参数错误");
    // The two purposes need opposite answers: reg wants a phone without an account, forget one
    // that has an account. No identifier is made when the check fails.
    const bool known = FindAccount("phone", phone) != 0;
    if (codeby == "reg" && known) return ReplyError(res, kPhoneTaken, "该手机号已注册");
    if (codeby == "forget" && !known) return ReplyError(res, kBadAccount, "该手机号未注册");
    SignInState& s = State();
    std::string identifier;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // The counter goes up before use, so the first identifier is sms-1 and no two requests share
      // one.
      identifier = "sms-" + std::to_string(++s.counter);
      s.codes[identifier] = phone;
    }
    ReplyData(res, QJsonObject{{"identifier", QString::fromStdString(identifier)}});
  });

  service.Get("/pc/sms/verify", [](const Call& call, httplib::Response& res) {
    // This handler reads no phone, and the empty string makes CodeMatches skip that comparison.
    if (!CodeMatches(call.Param("codeid"), call.Param("code"), std::string()))
      return ReplyError(res, kBadCode, "验证码错误");
    ReplyData(res, QJsonValue());
  });

  service.Get("/pc/user/register", [](const Call& call, httplib::Response& res) {
    const std::string phone = call.Param("phone");
    const std::string password = call.Param("password");
    if (phone.empty() || password.empty() || call.Param("uname").empty())
      return ReplyError(res, kMissingField, "参数错误");
    // Passing the phone ties the registration to the number the identifier was handed out for.
    if (!CodeMatches(call.Param("identifier"), call.Param("captcha"), phone))
      return ReplyError(res, kBadCode, "验证码错误");
    // /pc/sms/send made the same check, but the phone may have been registered since, for instance
    // when two identifiers were requested for it and the first has already been used.
    if (FindAccount("phone", phone) != 0) return ReplyError(res, kPhoneTaken, "该手机号已注册");
    Account a;
    a.phone = phone;
    a.uname = call.Param("uname");
    a.password_md5 = password;
    a.sex = 1;
    const uint32_t uid = Accounts().Add(a);
    // A double holds every uint32_t exactly, so the uid survives the conversion.
    ReplyData(res, QJsonObject{{"uid", static_cast<double>(uid)}});
  });

  service.Get("/pc/user/forget_password", [](const Call& call, httplib::Response& res) {
    const std::string phone = call.Param("phone");
    const std::string password = call.Param("password");
    if (phone.empty() || password.empty()) return ReplyError(res, kMissingField, "参数错误");
    if (!CodeMatches(call.Param("identifier"), call.Param("captcha"), phone))
      return ReplyError(res, kBadCode, "验证码错误");
    const uint32_t uid = FindAccount("phone", phone);
    // Reachable with a valid code, since CodeMatches does not look at whether the identifier was
    // requested for reg or forget.
    if (uid == 0) return ReplyError(res, kBadAccount, "该手机号未注册");
    Accounts().With(uid, [&](Account& a) { a.password_md5 = password; });
    ReplyData(res, QJsonValue());
  });

  // For tests: every account's uid, phone and e-mail.
  service.Control("GET", "/__control/accounts", [](const Call&, httplib::Response& res) {
    QJsonArray list;
    Accounts().ForEach([&](Account& a) {
      list.append(QJsonObject{{"uid", static_cast<double>(a.uid)},
                              {"phone", QString::fromStdString(a.phone)},
                              {"email", QString::fromStdString(a.email)}});
    });
    ReplyData(res, list);
  });
}

}  // namespace localservice
