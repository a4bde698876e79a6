// The main program as a process against the local service: start-up and
// shut-down log lines, the single instance, the restart after an account
// switch, the watchdog, and a prompt shut-down while a poll is held.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <csignal>
#include <memory>
#include <string>

#include <unistd.h>

#include "ClientLog.h"
#include "ZipMaker.h"
#include "qtservices/SingleInstance.h"
#include "testsupport/LocalService.h"
#include "testsupport/Program.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

namespace {

std::wstring ClientLogText() { return clientlog::Text(); }
int LogCount(const std::wstring& what) { return clientlog::Count(what); }
// With `client`, a client that ends ends the wait (its standard error is the test's).
bool WaitLog(const std::wstring& what, int count = 1, const std::unique_ptr<QProcess>& client = nullptr) {
  testsupport::QtWaitFor(
      [&] { return LogCount(what) >= count || (client && client->state() == QProcess::NotRunning); });
  return LogCount(what) >= count;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.Running());
    service.ApplyToEnvironment();
  }
  // The client's delays stretched tenfold by default: its 3000 ms shut-down
  // watchdog is then 30 s, which an orderly shut-down under a sanitizer on a
  // loaded machine stays inside. A test about the delays themselves passes 1.
  std::unique_ptr<QProcess> Start(const QString& name, const QString& probe = QString(), double scale = 10) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!probe.isEmpty()) env.insert("QUORVANE_PROBE", probe);
    env.insert("QUORVANE_TIME_SCALE", QString::number(scale));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(testsupport::HelperProgram(name), QStringList());
    EXPECT_TRUE(process->waitForStarted(testsupport::WaitLimitMs()));
    return process;
  }
  // Ends the client as the session's end does and returns its exit code.
  int Terminate(QProcess& process) {
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(testsupport::WaitLimitMs()));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    return process.exitCode();
  }

  testsupport::LocalService service;
};

}  // namespace

// The first poll comes at once, or with the next period (10 s) when the
// publisher's thread looked before the page subscribed.
TEST_F(ProgramTest, StartsShowsFlashesAndEndsWithItsLogLinesInOrder) {
  // Stretched less: the flash poll's period (10 s, 30 s here) must stay
  // inside the wait, and the watchdog (9 s) still leaves a loaded machine room.
  auto client = Start("quorvane_probe", QString(), 3);
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, client));
  ASSERT_TRUE(service.WaitForRequests("/pc/roll/batch_show", 1));
  ASSERT_TRUE(WaitLog(L"快讯页面构造时长:", 1, client));
  EXPECT_EQ(0, Terminate(*client));
  const std::wstring log = ClientLogText();
  const wchar_t* order[] = {L"version: ",
                            L"quorvane main: EnableTrackException begin",
                            L"quorvane main: EnableTrackException end",
                            L"quorvane main: Init begin",
                            L"quorvane main: Init end",
                            L"quorvane main: app.exec() begin",
                            L"quorvane main: app.exec() end",
                            L"Uninit begin ms = ",
                            L"End Time: "};
  size_t at = 0;
  for (const wchar_t* line : order) {
    const size_t found = log.find(line, at);
    ASSERT_NE(std::wstring::npos, found) << QString::fromWCharArray(line).toStdString();
    at = found;
  }
  EXPECT_EQ(std::wstring::npos, log.find(L"received switch account message."));
}

// The warm-up GET of the home page goes out at start-up.
TEST_F(ProgramTest, TheWarmUpRequestReachesTheHomePage) {
  auto client = Start("quorvane");
  EXPECT_TRUE(service.WaitForRequests("/", 1));
  EXPECT_NE(std::string::npos, service.Requests("/").find("\"method\":\"GET\""));
  // The request can come before the quit signals are watched; a SIGTERM
  // then would end the client the default way.
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, client));
  EXPECT_EQ(0, Terminate(*client));
}

// A home page without end is cut at the reply limit, not kept whole.
TEST_F(ProgramTest, AnEndlessWarmUpReplyIsCut) {
  ASSERT_TRUE(service.SetFault("/", R"("body":"endless")"));
  auto client = Start("quorvane");
  EXPECT_TRUE(WaitLog(L"warm-up reply cut: bytes = ", 1, client));
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, client));
  EXPECT_EQ(0, Terminate(*client));
}

// Start, flashes and shut-down print nothing on the terminal (Qt's debug
// channel is off unless QT_LOGGING_RULES turns it on), and every log entry
// is one CR LF line.
TEST_F(ProgramTest, NormalUseLeavesTheTerminalQuietAndTheLogOneEntryALine) {
  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_LOGGING_RULES");
  env.insert("QUORVANE_TIME_SCALE", "3");  // as the test above
  client.setProcessEnvironment(env);
  client.setStandardOutputFile(QProcess::nullDevice());
  client.start(testsupport::HelperProgram("quorvane_probe"), QStringList());
  ASSERT_TRUE(client.waitForStarted(testsupport::WaitLimitMs()));
  ASSERT_TRUE(service.WaitForRequests("/pc/roll/batch_show", 1));
  ASSERT_TRUE(WaitLog(L"快讯页面构造时长:"));
  const int code = Terminate(client);
  const QString terminal = testsupport::ErrorTail(client, 1000);
  EXPECT_EQ(0, code) << terminal.toStdString();
  for (const char* noise : {"item.id", "QFSFileEngine", "mousePressEvent", "CLongConnnect"}) {
    EXPECT_FALSE(terminal.contains(QLatin1String(noise))) << noise << "\n" << terminal.toStdString();
  }
  std::wstring rest = ClientLogText();
  for (std::size_t at; (at = rest.find(L"\r\n")) != std::wstring::npos;) rest.erase(at, 2);
  EXPECT_EQ(std::wstring::npos, rest.find_first_of(L"\r\n"));
}

// Under an X server with a notification area the quit prints no XCB error:
// the tray icon's window once went (with every window the quit closes)
// before the icon itself, whose drawing was then freed on a window the
// server no longer had.  Needs Xvfb, trayer and xdotool (scripts/install-deps.sh).
// The client starts only once the display answers as the test's own server
// and the tray shows.
TEST_F(ProgramTest, QuitUnderXWithANotificationAreaPrintsNoXcbError) {
  const QString missing = testsupport::XServer::Missing(true);
  if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
  testsupport::XServer x(true);
  ASSERT_FALSE(x.display().isEmpty()) << x.error().toStdString();
  QProcessEnvironment env = testsupport::UnderRealDisplay(QProcessEnvironment::systemEnvironment());
  env.insert("DISPLAY", x.display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("QT_LOGGING_RULES");

  QProcess client;
  client.setProcessEnvironment(env);
  client.setStandardOutputFile(QProcess::nullDevice());
  client.start(testsupport::HelperProgram("quorvane_probe"), QStringList());
  ASSERT_TRUE(client.waitForStarted(testsupport::WaitLimitMs()));
  // A client that ends ends the wait.
  testsupport::QtWaitFor(
      [&] { return LogCount(L"快讯页面构造时长:") >= 1 || client.state() == QProcess::NotRunning; });
  const bool shown = LogCount(L"快讯页面构造时长:") >= 1;
  const int code = client.state() == QProcess::NotRunning ? client.exitCode() : Terminate(client);
  const QString terminal = testsupport::ErrorTail(client, 1000);
  EXPECT_TRUE(shown) << terminal.toStdString() << clientlog::Tail();
  EXPECT_EQ(0, code) << terminal.toStdString();
  EXPECT_FALSE(terminal.contains("XCB error")) << terminal.toStdString();
  EXPECT_TRUE(x.running()) << "the server or the tray ended under the client: " << x.error().toStdString();
}

TEST_F(ProgramTest, ASecondStartHandsItsTextToTheFirstAndExitsWithZero) {
  auto first = Start("quorvane");
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, first));
  int code = -1;
  testsupport::RunProgram(testsupport::HelperProgram("quorvane"), {"--whatever"}, &code);
  EXPECT_EQ(0, code);
  EXPECT_TRUE(WaitLog(L"Context::receiveMessage: message = message from other instance.", 1, first));
  // The second copy started nothing of its own.
  EXPECT_EQ(1, LogCount(L"quorvane main: Init begin"));
  EXPECT_EQ(0, Terminate(*first));
}

// A second start whose text reaches nobody (the key is held by a copy that
// serves nothing: one still starting, or hung) did nothing the user can see:
// it says so and fails.
TEST_F(ProgramTest, ASecondStartThatCannotHandItsTextOverSaysSoAndFails) {
  QLockFile key(lumisk::SingleInstance::LockFileName("Quorvane"));
  ASSERT_TRUE(key.tryLock(0));
  int code = -1;
  testsupport::RunProgram(testsupport::HelperProgram("quorvane"), {}, &code);
  EXPECT_EQ(1, code);
  EXPECT_EQ(1, LogCount(L"quorvane main: the running copy did not take the message; nothing shown"));
  EXPECT_EQ(0, LogCount(L"quorvane main: Init begin"));
}

// After sign-in a second copy brings the client's window forward: the main
// window while it shows (also minimised), the mini window when both are
// hidden to the tray.  Also from a runtime folder as deep as a test
// harness's, where the socket's path would pass the limit of a local
// socket's path: the first copy could not listen, and the second gave up
// silently with 0.
TEST_F(ProgramTest, ASecondStartBringsTheSignedInClientsWindowForward) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct Restore {
    QByteArray value;
    ~Restore() { qputenv("XDG_RUNTIME_DIR", value); }
  } restore{runtime};
  // A deep runtime folder's socket goes to the user's short private folder
  // under /tmp, which stays: other copies (of other test runs) may be about
  // to listen there.
  const struct {
    const char* name;
    QString folder;
  } runtimes[] = {{"the test's runtime folder", QString::fromLocal8Bit(runtime)},
                  {"a deep runtime folder", QString::fromLocal8Bit(runtime) + "/" + QString(90, QLatin1Char('r'))}};
  int copies = 0;
  for (const auto& place : runtimes) {
    SCOPED_TRACE(place.name);
    ASSERT_TRUE(QDir().mkpath(place.folder));
    ASSERT_TRUE(QFile::setPermissions(place.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(place.folder));
    auto client = Start("quorvane_probe", "front");
    const struct {
      const wchar_t* ready;
      const wchar_t* front;
    } steps[] = {{L"probe: main window minimised", L"probe: main window in front"},
                 {L"probe: both windows hidden", L"probe: mini window in front"}};
    for (const auto& step : steps) {
      SCOPED_TRACE(QString::fromWCharArray(step.front).toStdString());
      const int before = LogCount(step.front);
      ASSERT_TRUE(WaitLog(step.ready, before + 1, client));
      EXPECT_EQ(before, LogCount(step.front));
      int code = -1;
      testsupport::RunProgram(testsupport::HelperProgram("quorvane"), {}, &code);
      EXPECT_EQ(0, code);
      ++copies;
      EXPECT_TRUE(WaitLog(L"Context::receiveMessage: message = message from other instance.", copies, client));
      EXPECT_TRUE(WaitLog(step.front, before + 1, client));
    }
    EXPECT_EQ(0, Terminate(*client));
  }
  EXPECT_EQ(2, LogCount(L"quorvane main: Init begin"));
  EXPECT_EQ(0, LogCount(L"Unable to start the server"));
}

TEST_F(ProgramTest, AKilledClientDoesNotLockTheNextOneOut) {
  auto first = Start("quorvane");
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, first));
  first->kill();
  ASSERT_TRUE(first->waitForFinished(testsupport::WaitLimitMs()));
  auto second = Start("quorvane");
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 2, second));
  EXPECT_EQ(0, Terminate(*second));
}

TEST_F(ProgramTest, SwitchingAccountStartsOneFreshCopyWithoutArguments) {
  auto probe = Start("quorvane_probe", "switch");
  ASSERT_TRUE(probe->waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(0, probe->exitCode());
  EXPECT_EQ(1, LogCount(L"received switch account message."));
  EXPECT_EQ(1, LogCount(L"restart success."));
  // The copy comes up as a plain client.
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 2));
  const QString log = QString::fromStdWString(ClientLogText());
  const auto matches = QRegularExpression("quorvane_probe<(\\d+)>:: version: ").globalMatch(log);
  QString pid;
  auto it = matches;
  while (it.hasNext()) pid = it.next().captured(1);
  ASSERT_FALSE(pid.isEmpty());
  QFile cmdline("/proc/" + pid + "/cmdline");
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  const QList<QByteArray> args = cmdline.readAll().split('\0');
  // The program path and the terminating empty part: no arguments.
  EXPECT_EQ(2, args.size()) << args.join(' ').toStdString();
  ASSERT_EQ(0, kill(pid.toInt(), SIGTERM));
  EXPECT_TRUE(WaitLog(L"End Time: ", 2));
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return kill(pid.toInt(), 0) != 0 || !QFile::exists("/proc/" + pid + "/cmdline") ||
                                                   QFile("/proc/" + pid + "/cmdline").size() == 0; }));
  EXPECT_EQ(2, LogCount(L"quorvane main: Init begin"));
}

// A watch-list change that has not reached the service when the user quits
// (its send failed, the service is back) goes out before the client ends.
TEST_F(ProgramTest, AWatchListChangeNotYetLandedReachesTheServiceAtQuit) {
  const std::string list = R"({"uid":100001,"stock":["sh600000"]})";
  ASSERT_EQ(200, service.Http("POST", "/__control/optional", list, nullptr));
  ASSERT_TRUE(service.SetFault("/api.php/v1/optional/update", R"("body":"drop","count":0)"));
  auto client = Start("quorvane_probe", "watch");
  ASSERT_TRUE(service.WaitForRequests("/api.php/v1/optional/update", 1, 60s));
  ASSERT_TRUE(service.ClearFaults("/api.php/v1/optional/update"));
  EXPECT_EQ(0, Terminate(*client));
  std::string body;
  ASSERT_EQ(200, service.Http("GET", "/__control/optional?uid=100001", "", &body));
  EXPECT_EQ(R"(["sz000001","sh600000"])",
            QJsonDocument(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject().value(
                              "stock").toArray())
                .toJson(QJsonDocument::Compact)
                .toStdString());
}

// Before sign-in the dialog is the only window: closing it ends the client.
TEST_F(ProgramTest, ClosingTheStartUpDialogBeforeSignInEndsTheClient) {
  auto probe = Start("quorvane_probe", "close");
  ASSERT_TRUE(probe->waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(QProcess::NormalExit, probe->exitStatus());
  EXPECT_EQ(0, probe->exitCode());
  EXPECT_EQ(1, LogCount(L"quorvane main: app.exec() end"));
  EXPECT_EQ(1, LogCount(L"End Time: "));
  EXPECT_EQ(0, service.RequestCount("/pc/user/login"));
}

TEST_F(ProgramTest, AShutDownThatHangsEndsWith255) {
  auto probe = Start("quorvane_probe", "hang", 1);
  ASSERT_TRUE(probe->waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(QProcess::NormalExit, probe->exitStatus());
  EXPECT_EQ(255, probe->exitCode());
  EXPECT_EQ(1, LogCount(L"Uninit begin ms = "));
  EXPECT_EQ(0, LogCount(L"End Time: "));
}

TEST_F(ProgramTest, QuitWhileAPollIsHeldEndsInsideTheWatchdogsTime) {
  // Held far beyond the (stretched) watchdog: a shut-down that waited for it
  // would end with the watchdog's 255.
  ASSERT_TRUE(service.SetFault("/pc/roll/batch_show", R"("delay_ms":120000)"));
  auto client = Start("quorvane_probe");
  ASSERT_TRUE(service.WaitForRequests("/pc/roll/batch_show", 1));
  ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", 1, client));
  // Exit code 0, not the watchdog's 255, and the log's closing block written.
  EXPECT_EQ(0, Terminate(*client));
  EXPECT_EQ(1, LogCount(L"End Time: "));
}

// The update checker's notice as it sends it, over the client's
// single-instance socket: the package's update program starts on "是" with
// the client's folder; a package outside the checker's folder is refused.
TEST_F(ProgramTest, TheCheckersNoticeOverTheSocketStartsTheUpdateProgramOnYes) {
  const std::string home = testsupport::TestHome();
  const std::string update = std::string(getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/update";
  QDir().mkpath(QString::fromStdString(update));
  const std::string record = home + "/Zeptaris.args";
  const std::string script = "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; } > '" + record + ".part'\nmv '" +
                             record + ".part' '" + record + "'\n";
  ASSERT_TRUE(testzip::MakeZip(update + "/quorvane 9.zip", {{"Zeptaris", script, 0100755}}));
  ASSERT_TRUE(testzip::MakeZip(home + "/elsewhere.zip", {{"Zeptaris", script, 0100755}}));
  auto client = Start("quorvane_probe", "yes");
  // The message centre starts once the windows are built after sign-in,
  // for the account the dialog signed in.
  ASSERT_TRUE(service.WaitForRequests("/pc/msg/center", 1));
  EXPECT_NE(std::string::npos, service.Requests("/pc/msg/center").find("100001"));
  EXPECT_EQ(1, LogCount(L"Login Module: prepare to login."));
  auto send = [](const std::string& path) {
    QLocalSocket socket;
    socket.connectToServer(lumisk::SingleInstance::ServerName("Quorvane"));
    EXPECT_TRUE(socket.waitForConnected(10000));
    socket.write(("-newversion=\"" + path + "\"").c_str());
    EXPECT_TRUE(socket.waitForBytesWritten(10000));
    socket.disconnectFromServer();
  };
  send(home + "/elsewhere.zip");
  ASSERT_TRUE(WaitLog(L"CQuorvaMainWindow::updateVersion refuses the package: ", 1, client));
  send(update + "/quorvane 9.zip");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return QFile::exists(QString::fromStdString(record)); }));
  const QString args = QString::fromStdString(testsupport::ReadFile(record));
  EXPECT_EQ("-autoupdate\n-installdir=" + QString::fromStdString(testsupport::BinDir()) + "\n", args);
  EXPECT_EQ(0, Terminate(*client));
}

// Dumps of earlier crashes reach the service after "Init end", through the
// uploader; a dump the service took is deleted, one it refused stays.
TEST_F(ProgramTest, DumpsOfEarlierCrashesAreUploadedAtStartAndDeletedOnceTaken) {
  const QString folder = QString::fromLocal8Bit(getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log";
  const QString dump = folder + "/Quorvane-777.crash";
  const struct {
    const char* fault;
    const wchar_t* line;
    bool kept;
  } cases[] = {
      {R"("errno":40070)", L"crash dump kept: ", true},
      {"", L"crash dump uploaded: ", false},
  };
  int started = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(service.Reset());
    if (*c.fault) {
      ASSERT_TRUE(service.SetFault("/pc/crash/index", c.fault));
    }
    QDir().mkpath(folder);
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Quorvane crash: signal 11\nversion: 2.2.1.33156\n");
    file.close();
    auto client = Start("quorvane");
    ASSERT_TRUE(service.WaitForRequests("/pc/crash/index", 1));
    ASSERT_TRUE(WaitLog(c.line, 1, client));
    // The upload starts before the quit signals are watched.
    ASSERT_TRUE(WaitLog(L"quorvane main: app.exec() begin", ++started, client));
    EXPECT_EQ(c.kept, QFile::exists(dump));
    EXPECT_EQ(1, service.RequestCount("/pc/crash/index"));
    const std::wstring log = ClientLogText();
    EXPECT_LT(log.rfind(L"quorvane main: Init end"), log.find(c.line));
    EXPECT_EQ(0, Terminate(*client));
  }
}
