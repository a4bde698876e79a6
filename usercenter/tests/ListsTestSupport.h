#pragma once
// The collection, comment and watch-list tests: a signed-in user with empty
// lists on the local service.
#include "AccountServices.h"
#include "UserCenterTestSupport.h"

namespace usertest {

class AccountLists : public SignedIn {
 protected:
  void SetUp() override {
    SignedIn::SetUp();
    ASSERT_EQ(200, Control("/__control/lists/clear", ""));
  }
  int Control(const std::string& path, const std::string& body) {
    std::string reply;
    return Service().Http("POST", path, body, &reply);
  }
  static std::string Query(const QJsonObject& request, const char* key) {
    return request.value("query").toObject().value(key).toString().toStdString();
  }
  static std::string Form(const QJsonObject& request, const char* key) {
    for (const QJsonValue& f : request.value("form").toArray()) {
      if (f.toObject().value("name").toString() == key) return f.toObject().value("value").toString().toStdString();
    }
    return "<absent>";
  }
};

}  // namespace usertest
