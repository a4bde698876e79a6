#pragma once
// Signing a seeded account of the local service in through the user centre,
// for tests above the user centre (link Ulvenor and a Qt test main).
//   QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
//   ASSERT_TRUE(testsupport::SignIn(100002));
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"
#include "usercenter/UserCenter.h"

namespace testsupport {

// The shared local service; the user centre posts to the GUI thread through
// the application's event loop.
class UserSessionEnvironment : public ServiceEnvironment {};

// A seeded account's phone number as the service holds it; empty if unknown.
inline std::wstring SeededPhone(uint32_t uid) {
  std::string body;
  ServiceEnvironment::Service().Http("GET", "/__control/accounts", "", &body);
  for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toArray()) {
    const QJsonObject a = v.toObject();
    if (static_cast<uint32_t>(a.value("uid").toDouble()) == uid) return a.value("phone").toString().toStdWString();
  }
  return std::wstring();
}

// Signs the seeded account `uid` in with its password; true once the user
// centre reports it signed in.
inline bool SignIn(uint32_t uid) {
  const std::wstring phone = SeededPhone(uid);
  if (phone.empty()) return false;
  auto state = std::make_shared<std::pair<std::mutex, int>>();
  state->second = 1;  // pending
  GetUserCenter()->Login(phone.c_str(), L"123456", [state](AccessError e) {
    std::lock_guard<std::mutex> lock(state->first);
    state->second = e.code == 0 ? 0 : -1;
  });
  const bool answered = QtWaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(state->first);
        return state->second != 1;
      });
  std::lock_guard<std::mutex> lock(state->first);
  return answered && state->second == 0 && GetUserCenter()->GetUid() == uid;
}

}  // namespace testsupport
