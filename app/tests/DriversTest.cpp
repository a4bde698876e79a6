// The drivers program against the local service: the lines of the base
// driver, the requests of the news and market drivers with a shut-down
// inside the watchdog's time, the release, and the sign-in with and without
// the test account.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "ClientLog.h"
#include "testsupport/LocalService.h"
#include "testsupport/Program.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

namespace {

// A test account of the local service's world (its accounts' password).
const char* const kPassword = "123456";
const char* const kPasswordDigest = "e10adc3949ba59abbe56e057f20f883e";

struct Request {
  const char* path;
  const char* part;  // a piece of the recorded request
};

class DriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.Running());
    service.ApplyToEnvironment();
  }

  // Starts the drivers program; by default its loop runs until the test ends it.
  std::unique_ptr<QProcess> Start(const QStringList& drivers, const QString& runMs = "600000",
                                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(testsupport::HelperProgram("quorvane-drivers"), QStringList{"--run-ms=" + runMs} + drivers);
    EXPECT_TRUE(process->waitForStarted(testsupport::WaitLimitMs()));
    return process;
  }

  // Ends it as the session's end does; its exit code (255: the watchdog).
  int Terminate(QProcess& process) {
    process.terminate();
    return Finish(process);
  }
  int Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(testsupport::WaitLimitMs()));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    return process.exitCode();
  }

  void ExpectRequests(const std::vector<Request>& requests) {
    for (const Request& r : requests) {
      // Several requests may share a path and arrive in any order: wait for
      // the one that carries the part.
      ASSERT_TRUE(testsupport::WaitFor([&] { return service.Requests(r.path).find(r.part) != std::string::npos; },
                                       testsupport::WaitLimit(), 10ms))
          << r.path << " " << r.part;
    }
  }

  // A shut-down that ended by itself inside the watchdog's time.
  void ExpectOrderlyEnd(int code) {
    EXPECT_EQ(0, code);
    EXPECT_EQ(1, clientlog::Count(L"Uninit begin ms = "));
    EXPECT_EQ(1, clientlog::Count(L"End Time: "));
  }

  testsupport::LocalService service;
};

struct ExpectedLine {
  const wchar_t* line;
  int count;
};

// Whole lines: "::2" never counts "::20".
int LineCount(const std::wstring& log, const std::wstring& line) {
  return testsupport::CountOf(log, L":: " + line + L"\r\n");
}

void ExpectLines(const std::vector<ExpectedLine>& table) {
  const std::wstring log = clientlog::Text();
  for (const ExpectedLine& expected : table)
    EXPECT_EQ(expected.count, LineCount(log, expected.line)) << QString::fromWCharArray(expected.line).toStdString();
}

}  // namespace

// Instance 1 is gone before the GUI thread runs anything; instance 2 lives.
TEST_F(DriversTest, BaseWritesExactlyItsLinesForTheLiveInstance) {
  auto drivers = Start({"base"});
  ASSERT_TRUE(clientlog::Wait(L":: TestMainTask::2"));
  ASSERT_TRUE(clientlog::Wait(L":: TestMainMessage2::2", 2));
  ASSERT_TRUE(clientlog::Wait(L":: test::1"));
  ExpectOrderlyEnd(Terminate(*drivers));
  ExpectLines({{L"onMessage::2", 1},
               {L"test::1", 1},
               {L"test::2", 1},
               {L"TestMainMessage0::2", 2},
               {L"TestMainMessage2::2", 2},
               {L"TestMainTask::2", 1}});
  // And nothing else of the driver's.
  for (const auto& total : std::vector<ExpectedLine>{{L":: onMessage::", 1},
                                                     {L":: test::", 2},
                                                     {L":: TestMainMessage0::", 2},
                                                     {L":: TestMainMessage2::", 2},
                                                     {L":: TestMainTask::", 1}})
    EXPECT_EQ(total.count, clientlog::Count(total.line)) << QString::fromWCharArray(total.line).toStdString();
}

// Both live instances (2 and 4) stay registered: every post and the second
// dispatch reach both; each task's closure reaches only its own instance.
TEST_F(DriversTest, AfterTwoCallsEveryPostReachesBothLiveInstances) {
  auto drivers = Start({"base", "base"});
  ASSERT_TRUE(clientlog::Wait(L":: TestMainTask::2"));
  ASSERT_TRUE(clientlog::Wait(L":: TestMainTask::4"));
  ASSERT_TRUE(clientlog::Wait(L":: TestMainMessage2::4", 4));
  ASSERT_TRUE(clientlog::Wait(L":: TestMainMessage2::2", 4));
  ASSERT_TRUE(clientlog::Wait(L":: test::3"));
  ExpectOrderlyEnd(Terminate(*drivers));
  ExpectLines({{L"onMessage::2", 2},
               {L"onMessage::4", 1},
               {L"test::1", 1},
               {L"test::2", 1},
               {L"test::3", 1},
               {L"test::4", 1},
               {L"TestMainMessage0::2", 4},
               {L"TestMainMessage0::4", 4},
               {L"TestMainMessage2::2", 4},
               {L"TestMainMessage2::4", 4},
               {L"TestMainTask::2", 1},
               {L"TestMainTask::4", 1}});
  for (const wchar_t* gone : {L"Message0::1", L"Message0::3", L"Message2::1", L"Message2::3", L"Task::1", L"Task::3",
                              L"onMessage::1", L"onMessage::3"})
    EXPECT_EQ(0, clientlog::Count(gone)) << QString::fromWCharArray(gone).toStdString();
}

// Every reply is held back, so the requests are still under way when the
// loop ends: the shut-down ends them and finishes inside the watchdog's time.
struct RequestCase {
  const char* driver;
  std::vector<Request> requests;
  ExpectedLine line;  // a line the run writes once
};

class RequestDriversTest : public DriversTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestDriversTest, RequestsReachTheServiceAndTheShutDownEndsInTime) {
  ASSERT_TRUE(service.SetFault("*", R"("delay_ms":20000)"));
  auto drivers = Start({GetParam().driver});
  ExpectRequests(GetParam().requests);
  ExpectOrderlyEnd(Terminate(*drivers));
  ExpectLines({GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    NewsAndMarket, RequestDriversTest,
    ::testing::Values(
        // No depth page was loaded yet: the earlier-articles callback gets an
        // empty list and writes only its separator.
        RequestCase{"news",
                    {{"/pc/roll/batch_show", "last_time=0"},
                     {"/v1/market/get_list", "unique_key=BK100009"},
                     {"/pc/rt/stock_notice", "stock=sh600030"},
                     {"/pc/rt/stock_dragon", "sz300017"},
                     {"/pc/time_axis/reddot", "start_date=20250501"},
                     {"/pc/time_axis/get_list_by_day", "date=20250530"},
                     {"/pc/time_axis/get_info_by_id", "id=202505300"},
                     {"/pc/information/get_count_by_ids", "800001%2C800002%2C800008"},
                     {"/pc/rt/stock_landmine", "stock=sh600076"}},
                    {L"-------------------------------------------------", 1}},
        RequestCase{"market",
                    {{"/pc/rt/get_day_time", "sz002027"},
                     {"/pc/rt/get_choice_htime", "date=20251204"},
                     {"/pc/rt/get_day_htime", "date=20251209"},
                     {"/pc/rt/get_day_kline", "sz000001"},
                     {"/pc/rt/stock_buy", "/pc/rt/stock_buy"}},
                    {L"drivers: market done, market observers held: 16", 1}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.driver); });

// A release before any market call and one after a release find nothing to
// delete; the program then ends by itself.
TEST_F(DriversTest, AReleaseWithoutObserversDeletesNothing) {
  auto drivers = Start({"release", "market", "release", "release"}, "0");
  ExpectOrderlyEnd(Finish(*drivers));
  const std::wstring log = clientlog::Text();
  const std::wstring steps[] = {L"drivers: release done, market observers held: 0",
                                L"drivers: market done, market observers held: 16",
                                L"drivers: release done, market observers held: 8",
                                L"drivers: release done, market observers held: 8"};
  size_t at = 0;
  for (const std::wstring& step : steps) {
    const size_t found = log.find(step, at);
    ASSERT_NE(std::wstring::npos, found) << QString::fromStdWString(step).toStdString();
    at = found + step.size();
  }
}

TEST_F(DriversTest, WithoutTheTestAccountTheSignInDriverDoesNothing) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QUORVANE_TEST_ACCOUNT");
  env.remove("QUORVANE_TEST_PASSWORD");
  auto drivers = Start({"user"}, "1000", env);
  ExpectOrderlyEnd(Finish(*drivers));
  EXPECT_EQ(0, service.RequestCount("/pc/user/check_token"));
  EXPECT_EQ(0, service.RequestCount("/pc/user/login"));
  EXPECT_EQ(0, clientlog::Count(L"UserCenter::Login"));
}

// The account reaches the service and nowhere else: neither the log nor any
// file of the user's folders holds the phone number or the password.
TEST_F(DriversTest, TheSignInDriverUsesTheTestAccountAndKeepsItNowhere) {
  std::string accounts;
  ASSERT_EQ(200, service.Http("GET", "/__control/accounts", "", &accounts));
  const size_t at = accounts.find("\"phone\":\"");
  ASSERT_NE(std::string::npos, at);
  const std::string phone = accounts.substr(at + 9, 11);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUORVANE_TEST_ACCOUNT", QString::fromStdString(phone));
  env.insert("QUORVANE_TEST_PASSWORD", kPassword);
  // One of the sign-in's follow-up steps is held, so the sign-in still waits
  // for it when the program ends: the shut-down does not wait it out.
  ASSERT_TRUE(service.SetFault("/pc/authenticate/config", R"("delay_ms":20000)"));
  auto drivers = Start({"user"}, "600000", env);
  ASSERT_TRUE(service.WaitForRequests("/pc/user/login", 1));
  const std::string login = service.Requests("/pc/user/login");
  EXPECT_NE(std::string::npos, login.find("phone=" + phone));
  EXPECT_NE(std::string::npos, login.find(kPasswordDigest));
  // The follow-up steps carry the token the service handed out.
  ASSERT_TRUE(service.WaitForRequests("/pc/authenticate/config", 1));
  ExpectOrderlyEnd(Terminate(*drivers));

  QDirIterator files(QString::fromStdString(testsupport::TestHome()), QDir::Files | QDir::Hidden,
                     QDirIterator::Subdirectories);
  int checked = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    ++checked;
    // The log is UTF-16: look for both encodings.
    for (const QString& secret : {QString::fromStdString(phone), QString(kPasswordDigest)}) {
      EXPECT_FALSE(bytes.contains(secret.toUtf8())) << path.toStdString();
      const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
      EXPECT_FALSE(bytes.contains(utf16)) << path.toStdString();
    }
    if (!path.endsWith(".log")) {
      EXPECT_FALSE(bytes.contains(kPassword)) << path.toStdString();
    }
  }
  EXPECT_GT(checked, 0);
}
