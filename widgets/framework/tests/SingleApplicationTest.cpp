// Real processes: the client started while another copy runs, after that
// copy was killed, and while it restarts itself.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <memory>

#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace {

QString Probe() { return QString::fromStdString(testsupport::BinDir()) + "/widgets_single_application_probe"; }

const QString kKey = QStringLiteral("Quorvane");

// A client copy running in the background.
class Client {
 public:
  Client() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(Probe(), {"start", kKey});
  }
  ~Client() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool WaitFor(const QString& line) {
    return testsupport::QtWaitFor([&] {
      output_ += QString::fromUtf8(process_.readAllStandardOutput());
      return output_.split('\n').contains(line);
    });
  }
  QProcess& process() { return process_; }
  std::string output() const { return output_.toStdString(); }

 private:
  QProcess process_;
  QString output_;
};

// Runs one copy to its end; its output.
QString RunCopy(const QStringList& arguments, int* exit_code = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(Probe(), arguments);
  if (!p.waitForFinished(10000)) return "timeout";
  if (exit_code) *exit_code = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(SingleApplication, SecondStartHandsTheFirstItsMessageAndEndsWithZeroAtOnce) {
  Client first;
  ASSERT_TRUE(first.WaitFor("ready")) << first.output();

  QElapsedTimer clock;
  clock.start();
  int code = -1;
  EXPECT_EQ(RunCopy({"start", kKey}, &code), "running=1 sent=1");
  EXPECT_EQ(code, 0);
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(first.WaitFor("message=message from other instance.")) << first.output();

  // A text is cut at a zero byte; other keys are other programs.
  EXPECT_EQ(RunCopy({"send", kKey, QString::fromUtf8("切换\\0tail")}), "running=1 sent=1");
  EXPECT_TRUE(first.WaitFor(QString::fromUtf8("message=切换"))) << first.output();
  EXPECT_EQ(RunCopy({"send", "Gossamine", "x"}), "running=0 sent=0");

  EXPECT_EQ(RunCopy({"send", kKey, "quit"}), "running=1 sent=1");
  ASSERT_TRUE(first.process().waitForFinished(10000));
  EXPECT_EQ(first.process().exitCode(), 0);
  EXPECT_EQ(RunCopy({"send", kKey, "x"}), "running=0 sent=0");
}

TEST(SingleApplication, StartAfterTheFirstWasKilledBecomesTheFirst) {
  {
    Client crashed;
    ASSERT_TRUE(crashed.WaitFor("ready")) << crashed.output();
    crashed.process().kill();  // SIGKILL: lock and socket stay behind
    ASSERT_TRUE(crashed.process().waitForFinished(5000));
  }
  Client next;
  ASSERT_TRUE(next.WaitFor("ready")) << next.output();
  EXPECT_EQ(RunCopy({"start", kKey}), "running=1 sent=1");
  EXPECT_TRUE(next.WaitFor("message=message from other instance.")) << next.output();
}

TEST(SingleApplication, CopyStartedForARestartBecomesTheFirstWhileTheOldOneWindsDown) {
  auto old = std::make_unique<Client>();
  ASSERT_TRUE(old->WaitFor("ready")) << old->output();
  EXPECT_EQ(RunCopy({"send", kKey, "restart"}), "running=1 sent=1");
  ASSERT_TRUE(old->WaitFor("exit=773")) << old->output();

  // The old copy still has its application object.
  Client fresh;
  ASSERT_TRUE(fresh.WaitFor("running=0")) << fresh.output();
  ASSERT_TRUE(fresh.WaitFor("ready")) << fresh.output();
  EXPECT_EQ(RunCopy({"start", kKey}), "running=1 sent=1");
  EXPECT_TRUE(fresh.WaitFor("message=message from other instance.")) << fresh.output();

  old->process().write("bye\n");
  ASSERT_TRUE(old->process().waitForFinished(5000));
  EXPECT_EQ(old->process().exitCode(), 0);
  // The old copy's end takes nothing from the new one.
  EXPECT_EQ(RunCopy({"send", kKey, "still here"}), "running=1 sent=1");
  EXPECT_TRUE(fresh.WaitFor("message=still here")) << fresh.output();
}

}  // namespace
