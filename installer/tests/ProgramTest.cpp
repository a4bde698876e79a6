// The installer program's modes: the real program as a child process for
// the exit statuses, the update, res.zip and the lock held by another copy;
// the modes in this process where a wizard would show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "InstallManager.h"
#include "PageFrame.h"
#include "Program.h"
#include "WizardSupport.h"
#include "base/ProgramLog.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "testsupport/Program.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

using namespace remvale_test;

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    package_ = Home() + "/package";
    install_ = Home() + "/apps/Quorvane";
    QDir().mkpath(install_);
    // A copy of the program, so that its own folder is the package.
    QDir().mkpath(package_);
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("Remvale"), package_ + "/Remvale"));
    WriteFile(package_ + "/update.list", "notes.txt\n");
    WriteFile(package_ + "/res.list", "");
    WriteFile(package_ + "/notes.txt", "new notes");
  }

  // Runs the copy with `arguments`; its exit status.
  int Run(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_LIBRARY_PATH", QString::fromStdString(testsupport::BinDir()));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Its standard error shows with the test's output: a failed status check
    // then carries the program's own words (a sanitizer's report included).
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(package_ + "/Remvale", arguments);
    EXPECT_TRUE(process.waitForFinished(testsupport::WaitLimitMs())) << "still running: " << arguments.join(' ').toStdString();
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
      return -1000;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
  }
  static std::wstring ProgramLog() {
    const std::wstring folder = common::GetProductDataFolder() + L"/log";
    return testsupport::DecodeUtf16Le(testsupport::ReadFile(QString::fromStdWString(folder).toStdString() + "/zeptaris.log"));
  }
  bool Updated() const { return QFileInfo::exists(install_ + "/notes.txt"); }

  QString package_;
  QString install_;
};

TEST_F(ProgramTest, TheModesExitWithTheirStatuses) {
  const struct {
    QStringList arguments;
    int status;
    bool updated;
  } cases[] = {
      {{}, 0, false},
      {{"-unknown"}, 0, false},
      {{"-autoupdate"}, 253, false},
      {{"-mandatoryupdate", "-installdir="}, 253, false},
      {{"-ul", "-autoupdate", "-installdir=" + install_}, 253, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), c.status) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(Updated(), c.updated) << c.arguments.join(' ').toStdString();
  }
  EXPECT_NE(ProgramLog().find(L"version: 2.2.1.33156"), std::wstring::npos);
}

// The old forms are read only from a line without any "-", the program's own
// path included: the test's home has one, so this copy lives elsewhere.
TEST_F(ProgramTest, TheOldNativeGenerationsFormExitsWith255) {
  QTemporaryDir elsewhere(QStringLiteral("/tmp/remvaleXXXXXX"));
  ASSERT_TRUE(elsewhere.isValid());
  ASSERT_FALSE(elsewhere.path().contains('-'));
  package_ = elsewhere.path() + "/package";
  QDir().mkpath(package_);
  ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("Remvale"), package_ + "/Remvale"));
  const QString old = elsewhere.path() + "/Quorvane";
  QDir().mkpath(old);
  EXPECT_EQ(Run({"update", old}), 255);
  EXPECT_NE(ProgramLog().find(L"update gcc version"), std::wstring::npos);
  EXPECT_EQ(Run({old, elsewhere.path() + "/data"}), 0) << "no old program there: no migration";
}

TEST_F(ProgramTest, AnUpdateIntoAFolderWithBlanksTakesTheQuotedValue) {
  install_ = Home() + "/my apps/Quorvane";
  QDir().mkpath(install_);
  EXPECT_EQ(Run({"-mandatoryupdate", "-installdir=" + install_}), 253);
  EXPECT_TRUE(Updated());
}

TEST_F(ProgramTest, AnUpdateWhileAnotherSetupProgramWorksDoesNothing) {
  void* held = common::CreateAppMutex(installer::kSetupMutexName);
  ASSERT_TRUE(held);
  EXPECT_EQ(Run({"-autoupdate", "-installdir=" + install_}), 253);
  EXPECT_FALSE(Updated());
  EXPECT_NE(ProgramLog().find(L"another setup program is running"), std::wstring::npos);
  common::CloseAppMutex(held);
  EXPECT_EQ(Run({"-autoupdate", "-installdir=" + install_}), 253);
  EXPECT_TRUE(Updated());
}

TEST_F(ProgramTest, ResZipIsUnpackedBesideTheProgramAndAnEscapingEntryLandsNowhere) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(REMVALE_SOURCE_DIR "/fuzz/corpus/zip_extract/escaping.zip"),
                          package_ + "/res.zip"));
  EXPECT_EQ(Run({}), 0);
  EXPECT_FALSE(QFileInfo::exists(Home() + "/evil"));
  EXPECT_FALSE(QFileInfo::exists(package_ + "/evil"));
  EXPECT_NE(ProgramLog().find(L"ZipExtract strZip = "), std::wstring::npos);

  // A sound archive is unpacked.
  QFile::remove(package_ + "/res.zip");
  ASSERT_TRUE(QFile::copy(QStringLiteral(REMVALE_SOURCE_DIR "/fuzz/corpus/zip_extract/python_modes.zip"),
                          package_ + "/res.zip"));
  const QStringList before = QDir(package_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  EXPECT_EQ(Run({}), 0);
  EXPECT_GT(QDir(package_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before.size());
}

// In this process: a wizard would show its window here.
TEST_F(ProgramTest, AWizardWhileAnotherSetupProgramWorksTellsTheUserAndEndsWithZero) {
  OpenLog();
  for (const wchar_t* mode : {L"-inst", L"-ul"}) {
    DialogAnswer ok(QStringLiteral("确定"));
    EXPECT_EQ(installer::RunModes({L"/opt/Remvale", mode}, false), 0);
    EXPECT_TRUE(ok.Answered());
    EXPECT_EQ(ok.title, QStringLiteral("安装提示"));
    for (QWidget* window : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<installer::InstallManager*>(window)) << "no wizard";
  }
  EXPECT_EQ(installer::RunModes({L"/opt/Remvale", L"-autoupdate", L"-installdir=" + install_.toStdWString()}, false), -3);
  EXPECT_FALSE(Updated());
  CloseProgramLog();
}

}  // namespace
