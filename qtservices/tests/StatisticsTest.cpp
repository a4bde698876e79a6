/*
 * Runs StatisticsManager against the local service and checks what arrived there and what was
 * written to the program log. The service hands back its recorded requests as JSON, from which the
 * helpers take each report's query and count events by name. Reports leave on other threads, so a
 * test waits for the expected number of requests before it reads them.
 */
#include "qtservices/StatisticsManager.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "base/TimeScale.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

// QUORVANE_TIME_SCALE=0.001 for this program: the 20-minute keep-alive comes every 1.2 s.
namespace {

QJsonArray Recorded(testsupport::LocalService& service) {
  const std::string list = service.Requests("/pc/statistics");
  return QJsonDocument::fromJson(QByteArray::fromStdString(list)).array();
}

// The query of every recorded report whose sign the service accepted.
std::vector<QJsonObject> Reports(testsupport::LocalService& service) {
  std::vector<QJsonObject> out;
  for (const auto& r : Recorded(service)) {
    // ASSERT cannot be used in a function that returns a value, so a refused sign fails the test
    // but the report still goes into the list.
    EXPECT_TRUE(r.toObject()["sign_ok"].toBool());
    out.push_back(r.toObject()["query"].toObject());
  }
  return out;
}

int CountEp(const std::vector<QJsonObject>& reports, const QString& ep) {
  int n = 0;
  // A report without "ep", such as the resolution, reads as an empty string and matches no named
  // event.
  for (const auto& q : reports) n += q["ep"].toString() == ep ? 1 : 0;
  return n;
}

class StatisticsTest : public ::testing::Test {
 protected:
  // The log is opened before the body runs, because tests read it back. Each manager is local to
  // its test, so it is gone before TearDown closes the log.
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    service_.ApplyToEnvironment();
    InitLog(L"Hollorin", L"Quorvane", L"statistics_test");
  }
  void TearDown() override { CloseProgramLog(); }

  testsupport::LocalService service_;
};

TEST_F(StatisticsTest, InitSendsStartAndResolutionThenKeepAlivesAndDisposeSendsExit) {
  StatisticsManager manager;
  // Taken before Init, so the time measured from here cannot be shorter than the duration the
  // manager reports.
  const auto init = std::chrono::steady_clock::now();
  ASSERT_TRUE(manager.Init());
  ASSERT_TRUE(service_.WaitForRequests("/pc/statistics", 2));
  auto reports = Reports(service_);
  ASSERT_EQ(2u, reports.size());
  // Either order: both leave at once on task threads of their own.
  int start = reports[0].value("ep").toString() == "start" ? 0 : 1;
  EXPECT_EQ("start", reports[start].value("ep").toString());
  // With two reports, 1 - start is the index of the other one.
  const QJsonObject resolution = reports[1 - start];
  EXPECT_FALSE(resolution.contains("ep"));
  EXPECT_TRUE(QRegularExpression("^\\d+X\\d+$").match(resolution.value("resolution").toString()).hasMatch())
      << resolution.value("resolution").toString().toStdString();

  ASSERT_TRUE(testsupport::WaitFor([&] { return CountEp(Reports(service_), "hi") >= 1; }));
  const auto hi_seen = std::chrono::steady_clock::now();

  // The worker sleeps a whole keep-alive period after each "hi": Dispose
  // wakes it instead of waiting the period out (which would end about one
  // period after `hi_seen`).
  manager.Dispose();
  // The scaled period is 1.2 s, so the bound is 0.9 s: enough for a prompt Dispose, too short for
  // one that sleeps the period out.
  EXPECT_LT(std::chrono::steady_clock::now(), hi_seen + base::ScaledMs(1200000) * 3 / 4);
  const long long elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - init).count();
  // Sent before Dispose returned.
  EXPECT_EQ(1, CountEp(Reports(service_), "exit"));
  for (const auto& q : Reports(service_)) {
    if (q["ep"].toString() != "exit") continue;
    // Whole seconds: the keep-alive came after 1.2 s.
    bool number = false;
    // A text that is not a number clears the flag and gives 0.
    const long long used = q["useduration"].toString().toLongLong(&number);
    EXPECT_TRUE(number);
    // At least 1.2 s have passed, which is 1 when cut to whole seconds. The upper bound is cut the
    // same way, so the two compare fairly.
    EXPECT_GE(used, 1);
    EXPECT_LE(used, elapsed);
  }

  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  EXPECT_NE(std::wstring::npos, log.find(L"statistics::Report event = start"));
  EXPECT_NE(std::wstring::npos, log.find(L"statistics::Report event = resolution, value = "));
  // The exit report was received, as counted above, but it is not logged.
  EXPECT_EQ(std::wstring::npos, log.find(L"event = exit"));
}

TEST_F(StatisticsTest, DisposeWaitsAtMostAboutASecondForAHeldExitReport) {
  StatisticsManager manager;
  ASSERT_TRUE(manager.Init());
  ASSERT_TRUE(service_.WaitForRequests("/pc/statistics", 2));
  // Set only after the two opening reports have arrived, so that the delay of 20 s holds up the
  // exit report and not those.
  ASSERT_TRUE(service_.SetFault("/pc/statistics", R"("delay_ms":20000)"));
  const auto start = std::chrono::steady_clock::now();
  manager.Dispose();
  // The limit is one second; the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_F(StatisticsTest, StaticReportsOfOtherPrograms) {
  StatisticsManager::Report(std::string("install.start"));
  StatisticsManager::Report(std::string("open.%s.page"), std::string("news"));
  StatisticsManager::Report(std::string("tab%d"), 7);
  // An empty value is still sent, as an empty "skin" parameter, while the log shows it as "null".
  StatisticsManager::ReportEventWithValue("skin", "");
  ASSERT_TRUE(service_.WaitForRequests("/pc/statistics", 4));
  auto reports = Reports(service_);
  EXPECT_EQ(1, CountEp(reports, "install.start"));
  EXPECT_EQ(1, CountEp(reports, "open.news.page"));
  EXPECT_EQ(1, CountEp(reports, "tab7"));
  int skin = 0;
  // contains() is needed because a missing key also reads as an empty string.
  for (const auto& q : reports) skin += q.contains("skin") && q["skin"].toString().isEmpty() ? 1 : 0;
  EXPECT_EQ(1, skin);
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  EXPECT_NE(std::wstring::npos, log.find(L"statistics::Report event = skin, value = null"));
  EXPECT_NE(std::wstring::npos, log.find(L"statistics::Report event = open.news.page"));
}

TEST_F(StatisticsTest, FormattedEventsAreCutTo259Characters) {
  StatisticsManager::Report(std::string("e%s"), std::string(400, 'x'));
  ASSERT_TRUE(service_.WaitForRequests("/pc/statistics", 1));
  auto reports = Reports(service_);
  ASSERT_EQ(1u, reports.size());
  // The full text would be 401 characters; what remains is the "e" and 258 of the 400 "x".
  EXPECT_EQ(259, reports[0].value("ep").toString().size());
}

}  // namespace
