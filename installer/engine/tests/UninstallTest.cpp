/*
 * Checks the two halves of an uninstallation: Uninstall, which takes back the registration, and
 * CallDelBat, which removes the installed files. The tests start from a finished installation with
 * autostart and a desktop shortcut. They look at what must go and just as much at what must
 * survive, such as another installation's entries, the user's own files and files behind links.
 * The marker file in the installation folder decides what the file removal may touch, so tests
 * extend or delete it.
 */
#include <vector>

#include "Fixture.h"

namespace installer_test {
namespace {

// An installed client: the uninstaller runs from the installation folder.
class UninstallTest : public EngineTest {
 protected:
  // The base SetUp comes first because it sets the folders used here. Autostart and the desktop
  // shortcut are added by hand, as the wizard's last page does after Install.
  void SetUp() override {
    EngineTest::SetUp();
    MakeStandardPackage();
    ASSERT_TRUE(installer::Install(install_dir_, nullptr));
    installer::RegistryManager registry;
    registry.RegisterAutoRun(Installed("quorvane"));
    registry.AddDesktopShortcut(install_dir_);
    // This has to come after Install, which needs the package as the installer's own folder.
    common::testing::SetAppDirForTest(install_dir_.toStdWString());
  }
};

TEST_F(UninstallTest, RemovesTheRegistrationOfThisInstallation) {
  std::vector<int> reports;
  EXPECT_TRUE(installer::Uninstall([&reports](int percent) { reports.push_back(percent); }));
  // The whole sequence is compared, so a repeated or missing step fails too. The closing 100
  // matters most: the progress page moves on at exactly that value.
  EXPECT_EQ(reports, (std::vector<int>{1, 30, 60, 90, 99, 100}));
  EXPECT_FALSE(installer::RegistryManager().IsAutoRun());
  EXPECT_FALSE(platform::registry::KeyExists(UninstallKey().toStdWString()));
  std::wstring version;
  EXPECT_FALSE(UninstallValue(L"DisplayVersion", &version));
  EXPECT_FALSE(QFileInfo::exists(MenuFolder()));
  EXPECT_FALSE(QFileInfo::exists(DesktopEntry()));
  for (int size : installer::kProductIconSizes) EXPECT_FALSE(QFileInfo::exists(installer::ProductIconFile(size))) << size;
  // Files go only with the self-removal.
  EXPECT_TRUE(QFileInfo::exists(Installed("quorvane")));
}

TEST_F(UninstallTest, LeavesWhatPointsToAnotherInstallation) {
  const QString other = Home() + "/other/Quorvane";
  installer::RegistryManager registry;
  QDir().mkpath(other);
  WriteFile(other + "/Remvale", "r");
  // Registering after our own installation makes the uninstall entry, the autostart and the
  // desktop shortcut name the other one. The menu folder is different: it holds entries of both.
  registry.RegisterUninstaller(other + "/Remvale", other + "/quorvane,0", other);
  registry.RegisterAutoRun(other + "/quorvane");
  registry.AddDesktopShortcut(other);
  // The other installation's menu entry beside ours.
  ASSERT_TRUE(common::CreateLinkIcon((other + "/quorvane").toStdWString(), (MenuFolder() + "/Other.lnk").toStdWString(), L"",
                                     L"", L""));
  // The icons the other installation's entries show (a tree without the
  // widget library's pictures writes none of its own).
  for (int size : installer::kProductIconSizes) {
    const QString icon = installer::ProductIconFile(size);
    if (!QFileInfo::exists(icon)) {
      QDir().mkpath(QFileInfo(icon).path());
      WriteFile(icon, "png");
    }
  }

  EXPECT_TRUE(installer::Uninstall(nullptr));
  std::wstring location;
  EXPECT_TRUE(UninstallValue(L"InstallLocation", &location));
  // That an entry exists is not enough; its location shows that it belongs to the other
  // installation and is no remainder of ours.
  EXPECT_EQ(location, other.toStdWString());
  EXPECT_TRUE(registry.IsAutoRun());
  EXPECT_TRUE(QFileInfo::exists(DesktopEntry()));
  const auto menu = MenuEntries();
  // Our entries are gone from the shared menu folder, and the folder stays because one foreign
  // entry is still in it.
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu.begin()->second, std::vector<std::string>{(other + "/quorvane").toStdString()});
  for (int size : installer::kProductIconSizes) EXPECT_TRUE(QFileInfo::exists(installer::ProductIconFile(size))) << size;
}

TEST_F(UninstallTest, UninstallWithNothingRegisteredStillCompletes) {
  EXPECT_TRUE(installer::Uninstall(nullptr));
  // The first call has removed the registration, so this one finds nothing left and must still
  // succeed.
  EXPECT_TRUE(installer::Uninstall(nullptr));
  EXPECT_FALSE(platform::registry::KeyExists(UninstallKey().toStdWString()));
}

// CallDelBat runs here without Uninstall before it. The installation folder goes, but its parent
// and the package it came from stay.
TEST_F(UninstallTest, SelfRemovalTakesTheInstalledFilesAndTheEmptiedFolder) {
  installer::CallDelBat();
  EXPECT_FALSE(QFileInfo::exists(install_dir_));
  EXPECT_TRUE(QFileInfo::exists(Home() + "/.local/opt/Hollorin"));
  EXPECT_TRUE(QFileInfo::exists(package_ + "/quorvane"));
}

// Only what the marker lists, as regular files inside the folder reached
// without a link, goes; everything else stays, the folder with it.
TEST_F(UninstallTest, SelfRemovalKeepsWhatItDidNotInstall) {
  const QString other = Home() + "/.local/opt/Other";
  const QString data = QString::fromStdWString(common::GetProductDataFolder());
  WriteFile(Installed("user-notes.txt"), "mine");
  WriteFile(Installed("plugins/user-plugin.so"), "mine");
  WriteFile(Home() + "/elsewhere/victim", "victim");
  WriteFile(Home() + "/.local/opt/Hollorin/outside", "outside");
  WriteFile(other + "/quorvane", "other");
  // The neighbour has a marker that lists this very file, yet our removal must not reach it
  // through "../Other/quorvane".
  WriteFile(other + "/" + QString::fromWCharArray(common::kInstallMarkerFile), "quorvane\n");
  WriteFile(data + "/Persistent/settings.db", "settings");
  WriteFile(Home() + "/absolute", "absolute");
  ASSERT_TRUE(QFile::link(Home() + "/elsewhere", Installed("linked")));
  ASSERT_TRUE(QFile::link(Home() + "/elsewhere/victim", Installed("victim-link")));
  // These entries try the ways past the rules: a linked folder, a link itself, parent paths, an
  // absolute path, a folder, an empty name and names with a zero character. The lengths are given
  // so that fromUtf8 does not stop at the zero: "user-notes.txt" has 14 characters, and the zero
  // and the x make 16. A name cut at the zero would hit the user's file.
  installer::MergeInstallMarker(install_dir_, {"linked/victim", "victim-link", "../outside", "../Other/quorvane",
                                               Home() + "/absolute", "plugins", "",
                                               QString::fromUtf8("user-notes.txt\0x", 16),
                                               QString::fromUtf8("plugins/user-plugin.so\0", 23)});

  installer::CallDelBat();
  // The folders plugins/platforms and sounds go once their files are removed, while plugins stays
  // because the user's plugin is in it.
  for (const char* gone : {"quorvane", "Zeptaris", "Remvale", "libFendrel.so", "plugins/platforms", "sounds", ".quorvane-install"}) {
    EXPECT_FALSE(QFileInfo::exists(Installed(gone))) << gone;
  }
  // QFileInfo::exists follows links, so victim-link passes only while both the link and its target
  // are there.
  for (const QString& kept : {Installed("user-notes.txt"), Installed("plugins/user-plugin.so"), Installed("victim-link"),
                              Home() + "/elsewhere/victim", Home() + "/.local/opt/Hollorin/outside", other + "/quorvane",
                              data + "/Persistent/settings.db", Home() + "/absolute"}) {
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  }
}

TEST_F(UninstallTest, SelfRemovalWithoutMarkerRemovesNothing) {
  ASSERT_TRUE(QFile::remove(Installed(QString::fromWCharArray(common::kInstallMarkerFile))));
  installer::CallDelBat();
  // Comparing the bytes rather than mere existence also catches a file that was emptied or
  // rewritten.
  for (const auto& [name, bytes] : StandardFiles()) EXPECT_EQ(ReadBytes(Installed(name)), bytes) << name.toStdString();
}

}  // namespace
}  // namespace installer_test
