/*
 * Runs the installer engine on a prepared package and home folder and checks what it leaves
 * behind. A test usually builds a package, calls Install, Update or CopyFiles, and then reads back
 * the files, the install marker, the registry values and the menu entries. Sleeper supplies real
 * processes for the tests about ending programs, and one of those also starts a copy of this test
 * program inside the installation. Further tests check the path helpers that decide what belongs
 * to a folder.
 */
#include <QCoreApplication>
#include <QProcess>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "testsupport/QtWait.h"

namespace installer_test {
namespace {

using installer::Install;

// On a thread of its own, as the wizard runs it.
std::vector<int> InstallWithProgress(const QString& dir, bool* result) {
  std::vector<int> reports;
  std::thread worker([&] { *result = Install(dir, [&reports](int percent) { reports.push_back(percent); }); });
  // The worker writes both reports and *result, so neither may be read before this join.
  worker.join();
  return reports;
}

// A copy of a long-running program under another name: it shows in /proc
// with that name and its executable in `folder`.
class Sleeper {
 public:
  Sleeper(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    path_ = folder + "/" + name;
    // QFile::copy refuses to overwrite, so an earlier file of that name, even an installed one,
    // has to go first.
    QFile::remove(path_);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a constructor.
    EXPECT_TRUE(QFile::copy("/bin/sleep", path_));
    // Sixty seconds is far more than the five that EndsSoon waits, so a natural end is not
    // mistaken for a kill.
    process_.start(path_, {"60"});
    EXPECT_TRUE(process_.waitForStarted());
  }
  ~Sleeper() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  // The wait of 0 ms lets QProcess notice an exit that has already happened; without an event
  // loop, state() alone could be out of date.
  bool Running() { return !process_.waitForFinished(0) && process_.state() == QProcess::Running; }
  // waitForFinished returns false for a process that is no longer running, so the state has to be
  // asked first.
  bool EndsSoon() { return process_.state() == QProcess::NotRunning || process_.waitForFinished(5000); }

 private:
  QString path_;
  QProcess process_;
};

TEST_F(EngineTest, InstallCopiesRegistersAndRecordsWhatItWrote) {
  MakeStandardPackage();
  bool ok = false;
  // A full run reports these twelve values; the failing installs further down stop after 80.
  EXPECT_EQ(InstallWithProgress(install_dir_, &ok), (std::vector<int>{1, 5, 20, 30, 40, 42, 60, 70, 80, 90, 99, 100}));
  ASSERT_TRUE(ok);

  for (const auto& [name, bytes] : StandardFiles()) EXPECT_EQ(ReadBytes(Installed(name)), bytes) << name.toStdString();
  EXPECT_EQ(ReadBytes(Installed("Remvale")), QByteArray("installer v1"));
  EXPECT_TRUE(QFileInfo(Installed("quorvane")).isExecutable());
  // The lists are compared in order. Remvale is recorded as well, which lets CallDelBat remove it
  // with the other files.
  EXPECT_EQ(installer::ReadInstallMarker(install_dir_),
            (QStringList{"quorvane", "Zeptaris", "libFendrel.so", "plugins/platforms/libqxcb.so", "Remvale", "sounds/news.wav"}));

  std::wstring value;
  ASSERT_TRUE(UninstallValue(L"UninstallString", &value));
  EXPECT_EQ(value, L"\"" + Installed("Remvale").toStdWString() + L"\" -ul");
  ASSERT_TRUE(UninstallValue(L"DisplayIcon", &value));
  // RegisterUninstaller stores the icon text as given, so the ",0" is already in what Install
  // passes.
  EXPECT_EQ(value, Installed("quorvane").toStdWString() + L",0");
  ASSERT_TRUE(UninstallValue(L"InstallLocation", &value));
  EXPECT_EQ(value, install_dir_.toStdWString());
  ASSERT_TRUE(UninstallValue(L"DisplayName", &value));
  EXPECT_EQ(value, L"Quorvane");
  long long size = 0;
  ASSERT_TRUE(platform::registry::GetInt64(UninstallKey().toStdWString(), L"EstimatedSize", &size));
  EXPECT_EQ(size, 32768);
  ASSERT_TRUE(UninstallValue(L"DisplayVersion", &value));
  // Must change together with QUORVANE_VERSION, as must the same text in the migration test.
  EXPECT_EQ(value, L"2.2.1.33156");

  const auto menu = MenuEntries();
  ASSERT_EQ(menu.size(), 2u);
  // The entries are searched by the command they run, so the test depends neither on their names
  // nor on their order.
  std::vector<std::vector<std::string>> execs;
  for (const auto& [name, exec] : menu) execs.push_back(exec);
  EXPECT_NE(std::find(execs.begin(), execs.end(), std::vector<std::string>{Installed("quorvane").toStdString()}), execs.end());
  EXPECT_NE(std::find(execs.begin(), execs.end(), std::vector<std::string>{Installed("Remvale").toStdString(), "-ul"}),
            execs.end());

  // Install makes neither a desktop entry nor a start-at-login entry on its own.
  EXPECT_FALSE(QFileInfo::exists(DesktopEntry()));
  EXPECT_FALSE(installer::RegistryManager().IsAutoRun());
  EXPECT_TRUE(platform::autostart::Names().empty());
}

TEST_F(EngineTest, InstallWithoutMainProgramFailsAfterEightyAndRegistersNothing) {
  auto files = StandardFiles();
  // Missing from the list below too, so the failure can't come from a list line without a source
  // file.
  files.erase("quorvane");
  MakePackage(files, "Zeptaris\nlibFendrel.so\n", "sounds/news.wav\n");
  // Starts as the opposite of the expected result, so a value that was never set would show.
  bool ok = true;
  EXPECT_EQ(InstallWithProgress(install_dir_, &ok), (std::vector<int>{1, 5, 20, 30, 40, 42, 60, 70, 80}));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(platform::registry::KeyExists(UninstallKey().toStdWString()));
  EXPECT_FALSE(QFileInfo::exists(MenuFolder()));
  std::wstring version;
  EXPECT_FALSE(UninstallValue(L"DisplayVersion", &version));
}

TEST_F(EngineTest, InstallWithoutProgressFunctionRunsThrough) {
  MakeStandardPackage();
  EXPECT_TRUE(Install(install_dir_, nullptr));
  EXPECT_TRUE(QFileInfo::exists(Installed("Remvale")));
}

// Without an uninstaller neither the uninstall entry nor its shortcut is made.
TEST_F(EngineTest, NoUninstallerNoUninstallEntry) {
  auto files = StandardFiles();
  files.erase("Zeptaris");
  MakePackage(files, "quorvane\nlibFendrel.so\n", "sounds/news.wav\n");
  // A missing uninstaller is no failure: Install succeeds, and the menu gets the client's entry
  // alone.
  EXPECT_TRUE(Install(install_dir_, nullptr));
  EXPECT_FALSE(platform::registry::KeyExists(UninstallKey().toStdWString()));
  const auto menu = MenuEntries();
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu.begin()->second, std::vector<std::string>{Installed("quorvane").toStdString()});
}

// A list line is copied only when it names a file of the package that lands
// inside the installation folder; any other line fails the list, and the
// other lines are copied all the same.
TEST_F(EngineTest, CopyFilesRefusesEntriesOutsideTheFolders) {
  struct Case {
    const char* entry;
    QString outside;  // where a careless copy would write
  };
  const QString opt = Home() + "/.local/opt/Hollorin";
  // Seen from the installation folder, "sub/../../x" goes down one level and up two, ending beside
  // it. The backslash form names the same place once JoinPath has turned its slashes. "/etc/x"
  // would be joined below the folder, and must not appear there either.
  const std::vector<Case> cases = {
      {"../x", opt + "/x"},
      {"sub/../../x", opt + "/x"},
      {"/etc/x", install_dir_ + "/etc/x"},
      {"..\\x", opt + "/x"},
      {"linked/x", Home() + "/elsewhere/x"},  // through a link in the installation folder
      {" quorvane", install_dir_ + "/ quorvane"},  // blanks are part of the name: no such file
      {"missing", install_dir_ + "/missing"},
  };
  QDir().mkpath(install_dir_);
  QDir().mkpath(Home() + "/elsewhere");
  ASSERT_TRUE(QFile::link(Home() + "/elsewhere", install_dir_ + "/linked"));
  // These sources exist so that the entries can't fail merely for want of a file; what has to stop
  // them is where they lead.
  WriteFile(Home() + "/package/../x", "escaped");  // the source "../x" names
  WriteFile(package_ + "/etc/x", "absolute");
  // A real file in the package; the link is on the installation side only.
  WriteFile(package_ + "/linked/x", "linked");
  WriteFile(package_ + "/good", "good");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The good line follows the bad one, so its arrival proves that copying went on after the
    // refusal.
    WriteFile(package_ + "/case.list", QByteArray(c.entry) + "\ngood\n");
    // Removed in each round, or the copy from the round before would satisfy the check below.
    QFile::remove(install_dir_ + "/good");
    EXPECT_FALSE(installer::CopyFiles(install_dir_, "case.list"));
    EXPECT_FALSE(QFileInfo::exists(c.outside));
    EXPECT_EQ(ReadBytes(install_dir_ + "/good"), QByteArray("good"));
  }
  // After seven rounds the name is recorded once, and none of the refused entries is.
  EXPECT_EQ(installer::ReadInstallMarker(install_dir_), QStringList{"good"});
}

// The package's side is read without links too: an entry that is a link,
// or lies below one, would copy a file from outside the package.
TEST_F(EngineTest, CopyFilesTakesNothingThroughALinkInThePackage) {
  struct Case {
    QByteArray entry;
    QString link;    // made in the package
    QString target;  // what it points to
  };
  const QString secrets = Home() + "/secrets";
  WriteFile(secrets + "/key", "secret");
  WriteFile(package_ + "/inside", "inside");
  // Gives the entry with the NUL a real source: a system call would read that name only as far as
  // "nul".
  WriteFile(package_ + "/nul", "nul");
  // "copy-of-inside" points to a file of the package and is refused all the same, so being a link
  // decides and not where it leads. The explicit length 5 keeps the NUL and the x in the entry.
  const std::vector<Case> cases = {
      {"key", package_ + "/key", secrets + "/key"},
      {"sub/key", package_ + "/sub", secrets},
      {"deep/sub/key", package_ + "/deep/sub", secrets},
      {"copy-of-inside", package_ + "/copy-of-inside", package_ + "/inside"},
      {"dangling", package_ + "/dangling", Home() + "/nothing-here"},
      {QByteArray("nul\0x", 5), QString(), QString()},
  };
  QDir().mkpath(package_ + "/deep");
  QDir().mkpath(install_dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    // The NUL case has no link to make.
    if (!c.link.isEmpty()) {
      ASSERT_TRUE(QFile::link(c.target, c.link));
    }
    WriteFile(package_ + "/case.list", c.entry + "\ninside\n");
    QFile::remove(install_dir_ + "/inside");
    EXPECT_FALSE(installer::CopyFiles(install_dir_, "case.list"));
    // Nothing under the entry's name (up to a NUL, where the system reads it).
    const QString copied = install_dir_ + "/" + QString::fromUtf8(c.entry).section(QChar(0), 0, 0);
    EXPECT_FALSE(QFileInfo::exists(copied)) << copied.toStdString();
    EXPECT_EQ(ReadBytes(install_dir_ + "/inside"), QByteArray("inside"));
  }
  EXPECT_EQ(installer::ReadInstallMarker(install_dir_), QStringList{"inside"});
}

TEST_F(EngineTest, FailedCopyFailsInstallAfterItsSteps) {
  MakePackage(StandardFiles(), "quorvane\nZeptaris\nnot-in-package.so\n", "sounds/news.wav\n");
  bool ok = true;
  // The same reports as without a main program, but here quorvane is in the package and its list,
  // so it is the failed line that stops the install.
  EXPECT_EQ(InstallWithProgress(install_dir_, &ok), (std::vector<int>{1, 5, 20, 30, 40, 42, 60, 70, 80}));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(QFileInfo::exists(Installed("sounds/news.wav")));  // the rest was still copied
  EXPECT_FALSE(platform::registry::KeyExists(UninstallKey().toStdWString()));
}

TEST_F(EngineTest, UpdateEndsTheClientOfThisFolderReplacesAndStartsIt) {
  MakeStandardPackage();
  ASSERT_TRUE(Install(install_dir_, nullptr));
  // Not in the marker, so Update has to leave it alone.
  WriteFile(Installed("user-notes.txt"), "mine");

  // The new package, with one more file.
  auto files = StandardFiles();
  files["quorvane"] = ClientScript("v2");
  files["libFendrel.so"] = "library v2";
  files["libSkellan.so"] = "library v2";
  MakePackage(files, "", "sounds/news.wav\n", "quorvane\nZeptaris\nlibFendrel.so\nlibSkellan.so\n");

  // Replaces the installed client with a running copy of sleep. The later check for the v2 script
  // thus shows that Update replaced the file of a program it had just ended.
  Sleeper here(install_dir_, "quorvane");
  // Has the same program name in another folder, so ending processes by name alone would fail the
  // test.
  Sleeper elsewhere(Home() + "/other-install", "quorvane");
  EXPECT_TRUE(installer::Update(install_dir_));
  EXPECT_TRUE(here.EndsSoon());
  EXPECT_TRUE(elsewhere.Running());

  EXPECT_EQ(ReadBytes(Installed("quorvane")), ClientScript("v2"));
  EXPECT_EQ(ReadBytes(Installed("libSkellan.so")), QByteArray("library v2"));
  EXPECT_EQ(ReadBytes(Installed("user-notes.txt")), QByteArray("mine"));
  // Files already recorded keep their places without being repeated, and the new library is added
  // at the end.
  EXPECT_EQ(installer::ReadInstallMarker(install_dir_),
            (QStringList{"quorvane", "Zeptaris", "libFendrel.so", "plugins/platforms/libqxcb.so", "Remvale", "sounds/news.wav",
                         "libSkellan.so"}));
  // The started client is a process of its own, so its file may appear only after Update has
  // returned.
  EXPECT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(Installed("started")); }));
  EXPECT_FALSE(QFileInfo::exists(DesktopEntry()));
}

TEST_F(EngineTest, UpdateFromTheInstallationFolderIsRefused) {
  MakeStandardPackage();
  ASSERT_TRUE(Install(install_dir_, nullptr));
  const QStringList marker = installer::ReadInstallMarker(install_dir_);
  WriteFile(Installed("update.list"), "quorvane\nlibFendrel.so\n");
  // Three spellings of one folder; comparing the plain text would catch just the first.
  for (const QString& dir : {install_dir_, install_dir_ + "/", install_dir_ + "/plugins/.."}) {
    // Makes the installation folder the program's own folder, so that source and target are the
    // same.
    common::testing::SetAppDirForTest(install_dir_.toStdWString());
    EXPECT_FALSE(installer::Update(dir)) << dir.toStdString();
  }
  // Refused means untouched: the old bytes and the old marker remain, and no client is started.
  EXPECT_EQ(ReadBytes(Installed("libFendrel.so")), QByteArray("library v1"));
  EXPECT_EQ(installer::ReadInstallMarker(install_dir_), marker);
  EXPECT_FALSE(QFileInfo::exists(Installed("started")));
}

TEST_F(EngineTest, CSharpMigrationKeepsStartAtLogin) {
  MakeStandardPackage();
  installer::RegistryManager registry;
  // The entry points to a program outside the installation, as an earlier version would leave it;
  // the migration has to keep the setting but change the program.
  registry.RegisterAutoRun("/old/place/Brevanth.exe");
  ASSERT_TRUE(registry.IsAutoRun());
  EXPECT_TRUE(installer::compatible::UpdateCSharpVersion(install_dir_, Home() + "/old-data"));
  std::wstring command_line;
  ASSERT_TRUE(platform::autostart::Get(registry.ProgramValueName().toStdWString(), &command_line));
  EXPECT_EQ(command_line, L"\"" + Installed("quorvane").toStdWString() + L"\"");
  // One name shows that the entry was replaced and that no second one was added.
  EXPECT_EQ(platform::autostart::Names().size(), 1u);
  // Unlike Install, this migration also makes the desktop entry.
  EXPECT_TRUE(QFileInfo::exists(DesktopEntry()));
  EXPECT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(Installed("started")); }));
}

TEST_F(EngineTest, MigrationWithoutStartAtLoginMakesNone) {
  MakeStandardPackage();
  EXPECT_TRUE(installer::compatible::UpdateGCCVersion(install_dir_, Home() + "/old-data"));
  EXPECT_FALSE(installer::RegistryManager().IsAutoRun());
  std::wstring version;
  ASSERT_TRUE(UninstallValue(L"DisplayVersion", &version));
  EXPECT_EQ(version, L"2.2.1.33156");
}

TEST(InstallerPaths, JoinPath) {
  struct Case {
    const char* folder;
    const char* path;
    const char* joined;
  };
  // An empty path still gets its slash, because it doesn't begin with one: "/a" and "" give "/a/".
  // An empty folder adds none, so "b" stays relative.
  const Case cases[] = {
      {"/a", "b/c.so", "/a/b/c.so"}, {"/a/", "b", "/a/b"},   {"/a", "/b", "/a/b"},
      {"C:\\a", "b\\c", "C:/a/b/c"}, {"", "b", "b"},          {"/a", "", "/a/"},
  };
  for (const Case& c : cases) EXPECT_EQ(installer::JoinPath(c.folder, c.path), QString(c.joined)) << c.folder << " + " << c.path;
}

// Whether an entry points into an installation decides what uninstall takes.
TEST_F(EngineTest, InsideFolderResolvesLinksAndDotDot) {
  const QString a = Home() + "/opt/a";
  QDir().mkpath(a + "/sub");
  QDir().mkpath(Home() + "/opt/other");
  ASSERT_TRUE(QFile::link(Home() + "/opt/other", a + "/out"));
  ASSERT_TRUE(QFile::link(a, Home() + "/opt/a-link"));
  struct Case {
    QString path, folder;
    bool inside;
  };
  // "ab" only shares its first letter with "a", and "out" is a link that leads to the other
  // folder. Both are outside. With a-link the same folder is reached on either side, which counts
  // as inside. The files named here don't exist, so the answer can't depend on them.
  const std::vector<Case> cases = {
      {a + "/quorvane", a, true},          {a + "/sub/x", a + "/", true},
      {a, a, false},                       {Home() + "/opt/ab/x", a, false},
      {a + "/../other/x", a, false},       {a + "/out/x", a, false},
      {Home() + "/opt/a-link/x", a, true}, {a + "/x", Home() + "/opt/a-link", true},
      {"", a, false},                      {a + "/x", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installer::IsInsideFolder(c.path, c.folder), c.inside) << c.path.toStdString() << " in " << c.folder.toStdString();
  }
}

TEST_F(EngineTest, UninstallerLookupPrefersRemvale) {
  QDir().mkpath(install_dir_);
  EXPECT_TRUE(installer::GetUninstallProgramPath(install_dir_).isEmpty());
  WriteFile(Installed("Zeptaris"), "z");
  EXPECT_EQ(installer::GetUninstallProgramPath(install_dir_), Installed("Zeptaris"));
  // Zeptaris is still there at this point, so the result shows the preference and not just the one
  // file found.
  WriteFile(Installed("Remvale"), "r");
  EXPECT_EQ(installer::GetUninstallProgramPath(install_dir_), Installed("Remvale"));
}

// Helper run as a copy of this program inside the installation folder.
TEST(InstallerKill, DISABLED_EndsOthersButNotItself) {
  // Has no assertion: reaching the printf is the proof, and the parent test looks for its text. It
  // stays disabled because in a normal run it would act on the folder of the test program itself.
  installer::KillProgresses(QCoreApplication::applicationDirPath());
  std::printf("survived\n");
}

TEST_F(EngineTest, KillNeverEndsTheCallerUnderEitherName) {
  for (const QString name : {"Zeptaris", "Remvale"}) {
    SCOPED_TRACE(name.toStdString());
    // Also creates the installation folder that the copy below needs. Its end shows that the
    // helper really did its killing and didn't survive by doing nothing.
    Sleeper client(install_dir_, "quorvane");
    const QString copy = Installed(name);
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copy runs from another folder and may not find the shared libraries of the build without
    // this.
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(testsupport::BinDir()));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter matters: without it the helper would run the whole suite, including this test,
    // and start helpers of its own.
    helper.start(copy, {"--gtest_also_run_disabled_tests", "--gtest_filter=InstallerKill.DISABLED_EndsOthersButNotItself"});
    ASSERT_TRUE(helper.waitForFinished(testsupport::WaitLimitMs()));
    // A helper ended by a signal reports CrashExit, and its exit code would mean nothing, so this
    // is checked along with the code.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(helper.readAllStandardOutput().contains("survived"));
    EXPECT_TRUE(client.EndsSoon());
  }
}

}  // namespace
}  // namespace installer_test
