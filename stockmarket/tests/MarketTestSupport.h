#pragma once
// Shared pieces of the market service tests: a settable subject clock and
// server clock, the local service, and reply scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "common/Strings.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "stockmarket/StockMarket.h"
#include "stockmarket/TimerSubject.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/TestEnv.h"
#include "base/ServiceRegistry.h"

namespace markettest {

inline QJsonObject Json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Friday 2024-01-05, 10:00 China time: a trading minute.
constexpr int64_t kFriday10 = 1704420000;

inline bool Exists(const std::wstring& path) { return std::ifstream(common::ws2s(path)).good(); }

using testsupport::CountInLog;
using testsupport::LogText;
using testsupport::Recorder;

// The subject clock (100 ns units) stands still until a test moves it.
class FakeSubjectClock {
 public:
  FakeSubjectClock() {
    Now() = 1000000000;
    stock::testing::SetSubjectClockForTest(&Read);
  }
  ~FakeSubjectClock() { stock::testing::SetSubjectClockForTest(nullptr); }
  void AdvanceMs(std::int64_t ms) { Now() += ms * 10000; }

 private:
  static std::atomic<std::int64_t>& Now() {
    static std::atomic<std::int64_t> now{0};
    return now;
  }
  static std::int64_t Read() { return Now().load(); }
};

// The server clock stands at a chosen moment (the tick is frozen).
class FrozenServerClock {
 public:
  FrozenServerClock() { common::testing::SetServerClockTickForTest(&Tick); }
  ~FrozenServerClock() { common::testing::SetServerClockTickForTest(nullptr); }
  // China time of a yyyymmdd day.
  void Set(unsigned long date, int hour, int minute, int second = 0) {
    common::SyncServerTime(common::DateToTime(date, hour, minute, second));
  }

 private:
  static std::uint64_t Tick() { return 5000; }
};

using testsupport::ServiceEnvironment;

inline testsupport::LocalService& Service() { return ServiceEnvironment::Service(); }

// Waits until every transport task that is running has called back.
inline void DrainTasks() { base::TaskManagerInstance().RevokeAllTasks(false); }

// The next `count` answers of `path` carry exactly `body`, after `delay_ms`.
inline bool ReplyWith(const std::string& path, const std::string& body, int count = 1, int delay_ms = 0) {
  QJsonObject members;
  if (delay_ms > 0) members.insert("delay_ms", delay_ms);
  members.insert("raw", QString::fromStdString(body));
  members.insert("count", count);
  const std::string text = QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString();
  return Service().SetFault(path, text.substr(1, text.size() - 2));
}

// The service clock at China time hh:mm:ss of a yyyymmdd day.
inline bool SetServiceClock(unsigned long date, int hour, int minute, int second = 0) {
  std::string body;
  const std::string request =
      "{\"now\":" + std::to_string(common::DateToTime(date, hour, minute, second)) + "}";
  return Service().Http("POST", "/__control/clock", request, &body) == 200;
}

// A trading day for the tests against the local service: a fresh program
// log and service, and both clocks at 10:00 on Wednesday 16 December 2026.
// Teardown deletes the market services and waits for their replies.
class MarketDayTest : public ::testing::Test {
 protected:
  static constexpr unsigned long kToday = 20261216;
  static constexpr unsigned long kYesterday = 20261215;

  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"markettest");
    ASSERT_TRUE(Service().Reset());
    server_.Set(kToday, 10, 0, 0);
    ASSERT_TRUE(SetServiceClock(kToday, 10, 0, 0));
  }
  void TearDown() override {
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    CloseProgramLog();
  }

  FrozenServerClock server_;
};

// A fault of one path and the log line it must leave.
struct PathFailure {
  const char* name;
  const char* path;
  const char* fault;
  const wchar_t* line;
};

inline std::string PathFailureName(const ::testing::TestParamInfo<PathFailure>& info) { return info.param.name; }

}  // namespace markettest
