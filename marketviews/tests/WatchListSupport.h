#pragma once
// The account's watch-list as the local service stores it and as the user
// centre announces it, for the tests that change it through a view.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/ServiceEnvironment.h"
#include "usercenter/UserOptionalStock.h"

namespace charvellatest {

inline QStringList ServerWatchList(int64_t uid) {
  std::string body;
  testsupport::ServiceEnvironment::Service().Http("GET", "/__control/optional?uid=" + std::to_string(uid), "",
                                                  &body);
  QStringList symbols;
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  for (const QJsonValue& v : root.value("data").toObject().value("stock").toArray()) symbols << v.toString();
  return symbols;
}

// The account's list as the user centre hands it to its observers.
class AccountRecorder : public IUserOptionalStock::Observer {
 public:
  void OnUpdate(const std::vector<std::wstring>& symbols) override {
    std::lock_guard<std::mutex> lock(mutex);
    last.clear();
    for (const std::wstring& s : symbols) last << QString::fromStdWString(s);
    seen = true;
  }
  QStringList Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
  }
  std::mutex mutex;
  QStringList last;
  bool seen = false;
};

}  // namespace charvellatest
