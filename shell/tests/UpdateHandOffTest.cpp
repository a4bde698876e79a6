// The update hand-off of the main window: the checker's start, packages
// announced by the checker, the question and the update program's start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <fstream>

#include "MainWindowFixture.h"
#include "UpdateTestSupport.h"
#include "shell/Dowloadmanager.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

using namespace shelltest;
using namespace updatetest;

namespace {

// Compared whole with the label's text. WhenAsked picks that label by its first four characters,
// so a new wording has to keep them or change there as well.
const QString kAsk = QString::fromUtf8("新的版本已准备就绪，是否安装更新？");

// Fixture whose client folder has a space in its name, so each path handed to a started program
// also tests the quoting. The log is opened and the folder hook set before the base SetUp;
// TearDown runs the other way round, so the log stays open while the base cleans up. The hook
// reads `client` through `this` at each call.
class UpdateHandOffTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    OpenLog();
    client = QString::fromStdString(testsupport::TestHome()) + "/client folder";
    QDir().mkpath(client);
    services.clientFolder = [this] { return client; };
    MainWindowFixture::SetUp();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    CloseLog();
  }
  // Announces `package` and waits until the hand-off is done with it.
  void Announce(const QString& package) {
    Window()->updateVersion(package);
    // ASSERT_TRUE leaves only this helper when the wait runs out; the calling test carries on, so
    // its own checks must still hold something to fail on.
    ASSERT_TRUE(WaitGui([&] { return !Window()->IsUpdating(); }));
  }

  QString client;
};

}  // namespace

TEST_F(UpdateHandOffTest, TheCheckerStartsAfterTheMainWindowWithItsSwitch) {
  // The recorder has to be in place before the first Window() call, because the start of the
  // checker follows from the window.
  WriteRecorder(client, "Gossamine");
  Window();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Recorded(client, "Gossamine").isEmpty(); }));
  // Joined into one string, the lines prove both order and number: one extra argument would
  // already break the match. The last line shows that the working folder is the client folder.
  EXPECT_EQ(QStringList({"-autoupdate", "cwd=" + client}).join('|').toStdString(),
            Recorded(client, "Gossamine").join('|').toStdString());
  EXPECT_FALSE(Log().find(L"start progress fail") != std::wstring::npos);
}

// No recorder is written here, so the start fails and the log must name the full path that was
// tried.
TEST_F(UpdateHandOffTest, AMissingCheckerIsLogged) {
  Window();
  const std::wstring line = L"CDowloadmanager::StartUpdate start progress fail: strPath = " + client.toStdWString() +
                           L"/Gossamine";
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return Log().find(line) != std::wstring::npos; }));
}

// Follows one package from the notice to the running update program, then sends a second notice.
// The recorder inside the package writes to the client folder, while the one planted beforehand
// writes next to itself in the unpacking folder. Waiting for the client folder's record therefore
// proves that the package's own program ran.
TEST_F(UpdateHandOffTest, ASoundPackageAsksAndYesStartsTheUpdateProgram) {
  // An older package's files must not mix with the new one's.
  const QString unpack = update::UnpackFolder();
  QDir().mkpath(unpack + "/old");
  std::ofstream((unpack + "/old/stale.txt").toStdString()) << "old";
  WriteRecorder(unpack, "Zeptaris");  // replaced by the package's own
  std::vector<testzip::ZipEntry> entries = SoundPackage();
  // Relies on SoundPackage putting Zeptaris first. The record goes outside the unpacking folder,
  // so it stays apart from the unpacked files.
  entries[0].content = RecorderScript(client + "/Zeptaris.args");
  const QString package = Package("quorvane 3.3.zip", entries);
  bool waiting = false;
  QPoint centre;
  WhenAsked yes([&](DeletePromptMessage* question) {
    // Window and position are read while the question is open; after the answer GetUpdateWindow
    // returns null, as checked further down.
    waiting = Window()->GetUpdateWindow() == question;
    centre = question->geometry().center();
    // A second notice while the question is open is dropped.
    Window()->updateVersion(package);
    Click(question, QString::fromUtf8("是"));
  });
  Window()->updateVersion(package);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Recorded(client, "Zeptaris").isEmpty(); }));
  EXPECT_TRUE(yes.Asked());
  EXPECT_TRUE(waiting);
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().center(), centre) << "on the screen's centre";
  EXPECT_EQ(kAsk, yes.Text());
  // The log line below shows quotes around the folder, the recorded argument has none: they are
  // used up when the command line is split, and the path with its space arrives as one argument.
  EXPECT_EQ(QStringList({"-autoupdate", "-installdir=" + client, "cwd=" + unpack}).join('|').toStdString(),
            Recorded(client, "Zeptaris").join('|').toStdString());
  EXPECT_EQ(nullptr, Window()->GetUpdateWindow());
  EXPECT_FALSE(QFile::exists(unpack + "/old/stale.txt"));
  EXPECT_TRUE(QFile::exists(unpack + "/res/quorvane.txt"));
  EXPECT_TRUE(LogHas(L"CQuorvaMainWindow::updateVersion busy, ignored: "));
  EXPECT_TRUE(LogHas(L"CQuorvaMainWindow::ShowUpdateWindow(): strInstallDir = " + client.toStdWString() +
                     L" strParam = -autoupdate -installdir=\"" + client.toStdWString() + L"\""));
  // The update program runs from the unpacking folder: a later notice
  // neither empties it nor starts a second one.
  const std::wstring ignored = L"CQuorvaMainWindow::updateVersion busy, ignored: ";
  // The notice sent from inside the question has already logged this line, so the test counts
  // occurrences: with 1 before, it waits for exactly 2.
  const int before = testsupport::CountOf(Log(), ignored);
  Window()->updateVersion(package);
  EXPECT_FALSE(Window()->IsUpdating());
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return testsupport::CountOf(Log(), ignored) == before + 1; }));
  EXPECT_TRUE(QFile::exists(unpack + "/res/quorvane.txt"));
}

// Each round needs its own WhenAsked, since one instance answers only once. The second round shows
// that a No doesn't block the same package later.
TEST_F(UpdateHandOffTest, NoLeavesTheFilesAndAsksAgainNextTime) {
  const QString package = Package("p.zip", SoundPackage());
  for (int round = 0; round < 2; ++round) {
    WhenAsked no([&](DeletePromptMessage* question) {
      Window()->ShaskUpdasteWindow();  // shaking leaves it open
      EXPECT_EQ(question, Window()->GetUpdateWindow());
      Click(question, QString::fromUtf8("否"));
    });
    Window()->updateVersion(package);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return no.Asked() && !Window()->GetUpdateWindow(); }));
  }
  EXPECT_TRUE(QFile::exists(update::UnpackFolder() + "/Zeptaris"));
  Window()->ShaskUpdasteWindow();  // nothing open: nothing happens
  // The start of the update program logs this text, so its absence shows that No started nothing.
  EXPECT_EQ(std::wstring::npos, Log().find(L"ShowUpdateWindow(): "));
}

TEST_F(UpdateHandOffTest, PackagesThatAreNotTheCheckersOrNotSoundAreRefusedAndLogged) {
  namespace fs = std::filesystem;
  const QString home = QString::fromStdString(testsupport::TestHome());
  const QString notZip = Package("x.zip", {});
  // Keeps a valid name and place but replaces the content, so the package gets as far as the
  // extraction and fails there.
  std::ofstream(notZip.toStdString(), std::ios::trunc) << "not a zip";
  QDir().mkpath(home + "/elsewhere");
  testzip::MakeZip((home + "/elsewhere/p.zip").toStdString(), SoundPackage());
  // The link's target is a sound package, which leaves the link itself as the only ground for
  // refusal.
  fs::create_symlink((home + "/elsewhere/p.zip").toStdString(), (update::DownloadFolder() + "/link.zip").toStdString());
  QDir().mkpath(update::DownloadFolder() + "/sub");
  testzip::MakeZip((update::DownloadFolder() + "/sub/p.zip").toStdString(), SoundPackage());
  // `line` is only the start of the log line, and several cases share it, so each case is judged
  // by the count rising by one.
  struct Case {
    QString path;
    const wchar_t* line;
  };
  const Case cases[] = {
      {notZip, L"CQuorvaMainWindow::updateVersion ZipExtract fail: "},
      {Package("escape.zip", {{"Zeptaris", "#!/bin/sh\n", 0100755}, {"../../evil", "x"}}),
       L"CQuorvaMainWindow::updateVersion ZipExtract fail: "},
      {Package("empty.zip", {{"res/a.txt", "x"}}), L"CQuorvaMainWindow::updateVersion no Zeptaris in the package: "},
      {Package("deep.zip", {{"bin/Zeptaris", "#!/bin/sh\n", 0100755}}),
       L"CQuorvaMainWindow::updateVersion no Zeptaris in the package: "},
      {home + "/elsewhere/p.zip", L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {update::DownloadFolder() + "/link.zip", L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {update::DownloadFolder() + "/sub/p.zip", L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {update::DownloadFolder() + "/../elsewhere/p.zip", L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {update::DownloadFolder() + "/missing.zip", L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {update::DownloadFolder(), L"CQuorvaMainWindow::updateVersion refuses the package: "},
      {"", L"CQuorvaMainWindow::updateVersion refuses the package: "},
  };
  // Answers No if a question does appear; otherwise its modal loop would hang the test instead of
  // failing the check on Asked().
  WhenAsked never([](DeletePromptMessage* question) { Click(question, QString::fromUtf8("否")); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const int before = testsupport::CountOf(Log(), c.line);
    Announce(c.path);
    EXPECT_TRUE(testsupport::QtWaitFor([&] { return testsupport::CountOf(Log(), c.line) == before + 1; }));
  }
  QApplication::processEvents();
  EXPECT_FALSE(never.Asked());
  EXPECT_EQ(nullptr, Window()->GetUpdateWindow());
  // Looks for the entry named `../../evil` outside the unpacking folder, in the home folder and
  // one level up.
  EXPECT_FALSE(fs::exists((home + "/evil").toStdString()));
  EXPECT_FALSE(fs::exists((update::UnpackFolder() + "/../evil").toStdString()));
}
