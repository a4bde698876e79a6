// Real processes: the client started while another copy runs, after that
// copy was killed, and while it restarts itself.
#include <gtest/gtest.h>

#include <QLockFile>
#include <QProcess>
#include <QString>

#include <memory>

#include "qtservices/SingleInstance.h"
#include "testsupport/Program.h"
#include "testsupport/TestEnv.h"

namespace {

QString Probe() { return testsupport::HelperProgram("widgets_single_application_probe"); }

const QString kKey = QStringLiteral("Quorvane");

// A client copy running in the background.
class Client : public testsupport::BackgroundProgram {
 public:
  Client() : BackgroundProgram(Probe(), {"start", kKey}) {}
};

// Runs one copy to its end; its output.
QString RunCopy(const QStringList& arguments, int* exit_code = nullptr) {
  return testsupport::RunProgram(Probe(), arguments, exit_code);
}

TEST(SingleApplication, SecondStartHandsTheFirstItsMessageAndEndsWithZeroAtOnce) {
  Client first;
  ASSERT_TRUE(first.WaitForLine("ready")) << first.text();

  int code = -1;
  const QStringList second = RunCopy({"start", kKey}, &code).split('\n');
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[0], "running=1 sent=1");
  EXPECT_EQ(code, 0);
  // The hand-over waits for nothing: well within one 1000 ms socket wait.
  ASSERT_TRUE(second[1].startsWith("send_ms="));
  EXPECT_LT(second[1].mid(8).toInt(), 1000);
  EXPECT_TRUE(first.WaitForLine("message=message from other instance.")) << first.text();

  // A text is cut at a zero byte; other keys are other programs.
  EXPECT_EQ(RunCopy({"send", kKey, QString::fromUtf8("切换\\0tail")}), "running=1 sent=1");
  EXPECT_TRUE(first.WaitForLine(QString::fromUtf8("message=切换"))) << first.text();
  EXPECT_EQ(RunCopy({"send", "Gossamine", "x"}), "running=0 sent=0");

  // The update checker finds the client under the same key.
  EXPECT_EQ(testsupport::RunProgram(testsupport::HelperProgram("qtservices_single_instance_probe"),
                                    {"send", kKey, "-newversion=3.3.0"}),
            "running=1 sent=1");
  EXPECT_TRUE(first.WaitForLine("message=-newversion=3.3.0")) << first.text();

  EXPECT_EQ(RunCopy({"send", kKey, "quit"}), "running=1 sent=1");
  ASSERT_TRUE(first.process().waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(first.process().exitCode(), 0);
  EXPECT_EQ(RunCopy({"send", kKey, "x"}), "running=0 sent=0");
}

TEST(SingleApplication, StartAfterTheFirstWasKilledBecomesTheFirst) {
  {
    Client crashed;
    ASSERT_TRUE(crashed.WaitForLine("ready")) << crashed.text();
    crashed.process().kill();  // SIGKILL: lock and socket stay behind
    ASSERT_TRUE(crashed.process().waitForFinished(testsupport::WaitLimitMs()));
  }
  Client next;
  ASSERT_TRUE(next.WaitForLine("ready")) << next.text();
  EXPECT_TRUE(RunCopy({"start", kKey}).startsWith("running=1 sent=1\n"));
  EXPECT_TRUE(next.WaitForLine("message=message from other instance.")) << next.text();
}

TEST(SingleApplication, CopyStartedForARestartBecomesTheFirstWhileTheOldOneWindsDown) {
  auto old = std::make_unique<Client>();
  ASSERT_TRUE(old->WaitForLine("ready")) << old->text();
  EXPECT_EQ(RunCopy({"send", kKey, "restart"}), "running=1 sent=1");
  ASSERT_TRUE(old->WaitForLine("exit=773")) << old->text();

  // The old copy still has its application object.
  Client fresh;
  ASSERT_TRUE(fresh.WaitForLine("running=0")) << fresh.text();
  ASSERT_TRUE(fresh.WaitForLine("ready")) << fresh.text();
  EXPECT_TRUE(RunCopy({"start", kKey}).startsWith("running=1 sent=1\n"));
  EXPECT_TRUE(fresh.WaitForLine("message=message from other instance.")) << fresh.text();

  old->process().write("bye\n");
  ASSERT_TRUE(old->process().waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(old->process().exitCode(), 0);
  // The old copy's end takes nothing from the new one.
  EXPECT_EQ(RunCopy({"send", kKey, "still here"}), "running=1 sent=1");
  EXPECT_TRUE(fresh.WaitForLine("message=still here")) << fresh.text();
}

TEST(SingleApplication, AFirstThatHoldsTheKeyButDoesNotServeStillEndsTheSecondStart) {
  // As a first copy does between taking the key and listening (or when it
  // hangs): the second start hands over nothing within the wait and ends.
  QLockFile key(lumisk::SingleInstance::LockFileName(kKey));
  ASSERT_TRUE(key.tryLock(0));
  int code = -1;
  const QStringList second = RunCopy({"start", kKey}, &code).split('\n');
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[0], "running=1 sent=0");
  EXPECT_EQ(code, 0);
  EXPECT_GE(second[1].mid(8).toInt(), 1000);  // the whole wait, then it gives up
}

TEST(SingleApplication, AServerThatCannotListenIsLoggedAndTheClientRunsOn) {
  // No folder for the lock and the socket.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(testsupport::TestHome()) + "/missing/run");
  testsupport::BackgroundProgram client(Probe(), {"start", kKey}, environment);
  ASSERT_TRUE(client.WaitForLine("ready")) << client.text();
  EXPECT_TRUE(client.output().startsWith("running=0"));
  EXPECT_EQ(client.process().state(), QProcess::Running);
  client.process().terminate();
  ASSERT_TRUE(client.process().waitForFinished(testsupport::WaitLimitMs()));

  const std::wstring log = testsupport::DecodeUtf16Le(
      testsupport::ReadFile(testsupport::TestHome() + "/data/Hollorin/Quorvane/log/probe.log"));
  EXPECT_EQ(testsupport::CountOf(log, L"SingleApplication::SingleApplication Unable to start the server: "), 1)
      << std::string(log.begin(), log.end());
}

}  // namespace
