#pragma once
// Shared pieces of the news service tests: recording observers, the program
// log, the local service and its recorded requests.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "newscenter/NewsCenter.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/TestEnv.h"
#include "base/ServiceRegistry.h"

namespace newstest {

// The depth list's and the read-state change's routes.
constexpr char kDepth[] = "/pc/information/get_depth";
constexpr char kInform[] = "/pc/inform/modify";

using testsupport::CountInLog;
using testsupport::LogText;
using testsupport::Recorder;

// Waits until every transport task that is running has called back.
inline void DrainTasks() { base::TaskManagerInstance().RevokeAllTasks(false); }

// The query parameters of a signed URL.
inline std::map<std::string, std::string> QueryOf(const std::wstring& url) {
  std::map<std::string, std::string> params;
  const QUrlQuery query(QUrl(QString::fromStdWString(url)));
  for (const auto& item : query.queryItems(QUrl::FullyDecoded))
    params[item.first.toStdString()] = item.second.toStdString();
  return params;
}

inline std::string PathOf(const std::wstring& url) {
  return QUrl(QString::fromStdWString(url)).path().toStdString();
}

using testsupport::ServiceEnvironment;

inline testsupport::LocalService& Service() { return ServiceEnvironment::Service(); }

// Query parameters of the requests recorded for `path`, oldest first.
inline std::vector<QJsonObject> Queries(const std::string& path) {
  std::vector<QJsonObject> result;
  const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(Service().Requests(path))).array();
  for (const QJsonValue& request : array) result.push_back(request.toObject().value("query").toObject());
  return result;
}

inline std::string Param(const QJsonObject& query, const char* key) {
  return query.value(QString::fromLatin1(key)).toString().toStdString();
}

// The next `count` answers of `path` carry exactly `body`.
inline bool ReplyWith(const std::string& path, const QJsonObject& body, int count = 1, int delay_ms = 0) {
  QJsonObject members;
  if (delay_ms > 0) members.insert("delay_ms", delay_ms);
  members.insert("raw", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
  members.insert("count", count);
  std::string text = QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString();
  return Service().SetFault(path, text.substr(1, text.size() - 2));
}

inline QJsonObject Answer(const QJsonValue& data, int errnum = 0) {
  QJsonObject o;
  o.insert("errno", errnum);
  if (!data.isUndefined()) o.insert("data", data);
  return o;
}

// Every test: a fresh log, a clean service, and no service object left behind.
class NewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"newstest");
    ASSERT_TRUE(Service().Reset());
  }
  void TearDown() override {
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    CloseProgramLog();
  }
};

}  // namespace newstest
