// Two real processes per case: the first instance and the one that starts
// after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QString>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "qtservices/SingleInstance.h"
#include "testsupport/Program.h"
#include "testsupport/TestEnv.h"

namespace {

QString Probe() { return testsupport::HelperProgram("qtservices_single_instance_probe"); }

// A first instance running in the background.
class FirstInstance : public testsupport::BackgroundProgram {
 public:
  explicit FirstInstance(const QString& key) : BackgroundProgram(Probe(), {"serve", key}) {}
  bool WaitFor(const QString& line) { return WaitForLine(line); }
};

// Starts a second instance that sends `message`; its one output line.
QString Send(const QString& key, const QString& message) {
  return testsupport::RunProgram(Probe(), {"send", key, message});
}

QStringList RuntimeFiles() {
  return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

}  // namespace

TEST(SingleCoreApplication, SecondInstanceSeesTheFirstAndHandsItMessages) {
  FirstInstance first("Gossamine");
  ASSERT_TRUE(first.WaitFor("ready")) << first.output().toStdString();
  EXPECT_TRUE(first.output().startsWith("running=0"));

  const QString chinese = QString::fromUtf8("打开主窗口 — 新版本 3.2");
  EXPECT_EQ(Send("Gossamine", chinese), "running=1 sent=1");
  EXPECT_TRUE(first.WaitFor("message=" + chinese)) << first.output().toStdString();

  // Another key is another program.
  EXPECT_EQ(Send("Pyrrowin", "hello"), "running=0 sent=0");

  EXPECT_EQ(Send("Gossamine", "quit"), "running=1 sent=1");
  ASSERT_TRUE(first.process().waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.process().exitCode(), 0);

  // Once it has ended, the next start is the first instance again.
  EXPECT_EQ(Send("Gossamine", "x"), "running=0 sent=0");
}

TEST(SingleCoreApplication, KilledFirstInstanceDoesNotLockTheUserOut) {
  {
    FirstInstance crashed("Gossamine");
    ASSERT_TRUE(crashed.WaitFor("ready"));
    crashed.process().kill();  // SIGKILL: no clean-up runs
    ASSERT_TRUE(crashed.process().waitForFinished(testsupport::WaitLimitMs()));
  }
  // The dead process left its lock and its socket behind.
  const QStringList left = RuntimeFiles();
  EXPECT_TRUE(left.filter(".lock").size() == 1 && left.filter(".sock").size() == 1) << left.join(' ').toStdString();

  FirstInstance next("Gossamine");
  ASSERT_TRUE(next.WaitFor("ready")) << next.output().toStdString();
  EXPECT_TRUE(next.output().startsWith("running=0"));
  EXPECT_EQ(Send("Gossamine", "after crash"), "running=1 sent=1");
  EXPECT_TRUE(next.WaitFor("message=after crash"));
}

TEST(SingleCoreApplication, StaleSocketWithoutLockIsReplaced) {
  // A socket file nobody listens on (left by a crash, lock already gone).
  {
    FirstInstance crashed("Gossamine");
    ASSERT_TRUE(crashed.WaitFor("ready"));
    crashed.process().kill();
    ASSERT_TRUE(crashed.process().waitForFinished(testsupport::WaitLimitMs()));
  }
  QDir run(qEnvironmentVariable("XDG_RUNTIME_DIR"));
  for (const QString& name : run.entryList({"*.lock"}, QDir::Files)) ASSERT_TRUE(run.remove(name));
  EXPECT_EQ(Send("Gossamine", "nobody"), "running=0 sent=0");

  FirstInstance next("Gossamine");
  ASSERT_TRUE(next.WaitFor("ready"));
  EXPECT_EQ(Send("Gossamine", "hi"), "running=1 sent=1");
  EXPECT_TRUE(next.WaitFor("message=hi"));
}

TEST(SingleCoreApplication, FirstInstanceThatDoesNotAcceptMakesTheSendFailAfterTheWait) {
  // The key is held by a live process that serves nothing (one still
  // starting, or hung): the second one is not the first, and its text fails.
  QLockFile key(lumisk::SingleInstance::LockFileName("Gossamine"));
  ASSERT_TRUE(key.tryLock(0));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Send("Gossamine", "hello"), "running=1 sent=0");
  EXPECT_GE(clock.elapsed(), 1000);
}

namespace {

// Writes `bytes` to the first instance of `key` on a socket of its own, then
// disconnects.
bool SendRaw(const QString& key, const QByteArray& bytes) {
  QLocalSocket socket;
  socket.connectToServer(lumisk::SingleInstance::ServerName(key), QIODevice::WriteOnly);
  if (!socket.waitForConnected(5000)) return false;
  socket.write(bytes);
  while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState) {
    if (!socket.waitForBytesWritten(5000)) break;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(5000);
  return true;
}

}  // namespace

// A text is at most 64 KiB: one that long arrives, a longer one is dropped
// with its connection, and the next text still arrives.
TEST(SingleCoreApplication, MessageOfMoreThan64KiBIsDropped) {
  FirstInstance first("Gossamine");
  ASSERT_TRUE(first.WaitFor("ready")) << first.text();
  const QByteArray longest(64 * 1024, 'a');
  ASSERT_TRUE(SendRaw("Gossamine", longest));
  EXPECT_TRUE(first.WaitFor("message=" + QString::fromLatin1(longest)));

  ASSERT_TRUE(SendRaw("Gossamine", QByteArray(64 * 1024 + 1, 'b')));
  EXPECT_EQ(Send("Gossamine", "after"), "running=1 sent=1");
  EXPECT_TRUE(first.WaitFor("message=after")) << first.text();
  EXPECT_FALSE(first.output().contains("message=b")) << "the long text is not delivered, not even in part";
}

// The sender wrote its text and went, but the first instance's loop stalled
// (a loaded machine) from the moment it took the connection: the bytes are
// still in the kernel when the wait for a silent sender runs out.  They are
// the whole text and are delivered.
TEST(SingleCoreApplication, ATextTheKernelHoldsOutlivesALoopThatStalledPastTheWait) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_NO_GLIB", "1");
  testsupport::BackgroundProgram first(Probe(), {"stall", "Gossamine"}, env);
  ASSERT_TRUE(first.WaitForLine("ready")) << first.text();
  ASSERT_TRUE(SendRaw("Gossamine", "hello after a stall"));
  // It ends once that connection has.
  ASSERT_TRUE(first.process().waitForFinished(testsupport::WaitLimitMs()));
  EXPECT_EQ("message=hello after a stall", QString::fromUtf8(first.process().readAllStandardOutput()).trimmed());
}

// When the private runtime folder is refused (here a link someone planted in
// its place), nothing goes to the shared temporary folder: the instance runs
// alone, holds no lock and serves nothing, and says why.
TEST(SingleInstance, RefusedRuntimeFolderFailsClosed) {
  const QString planted = QStringLiteral("/tmp/quorvane-runtime-%1").arg(::getuid());
  const QFileInfo existing(planted);
  if (existing.exists() || existing.isSymLink()) {
    if (existing.isDir() && !existing.isSymLink() && existing.ownerId() == ::getuid() &&
        (existing.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::WriteOther | QFile::ExeOther)) == 0)
      GTEST_SKIP() << "a sound " << planted.toStdString() << " exists on this machine";
  } else {
    ASSERT_TRUE(QFile::link(QString::fromStdString(testsupport::TestHome()), planted));
  }
  struct Unplant {
    QString path;
    bool mine;
    ~Unplant() {
      if (mine) QFile::remove(path);
    }
  } unplant{planted, !existing.exists() && !existing.isSymLink()};
  qunsetenv("XDG_RUNTIME_DIR");
  InitLog(L"Hollorin", L"Quorvane", L"single");
  const std::string log_path = base::testing::ProgramLogPath();
  const QStringList shared_before = QDir(QDir::tempPath()).entryList({"Gossamine*"}, QDir::AllEntries | QDir::System);

  lumisk::SingleInstance first("Gossamine");
  lumisk::SingleInstance second("Gossamine");
  EXPECT_FALSE(first.isRunning());
  EXPECT_FALSE(second.isRunning()) << "no lock in a folder another user may hold";
  EXPECT_FALSE(first.listenError().isEmpty());
  EXPECT_FALSE(second.sendMessage("hello"));
  EXPECT_TRUE(lumisk::SingleInstance::LockFileName("Gossamine").isEmpty());
  EXPECT_TRUE(lumisk::SingleInstance::ServerName("Gossamine").isEmpty());
  EXPECT_EQ(QDir(QDir::tempPath()).entryList({"Gossamine*"}, QDir::AllEntries | QDir::System), shared_before);
  EXPECT_EQ(testsupport::CountOf(testsupport::DecodeUtf16Le(testsupport::ReadFile(log_path)),
                                 L"SingleInstance: no private runtime folder"),
            2);
  CloseProgramLog();
}
