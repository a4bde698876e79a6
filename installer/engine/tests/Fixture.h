/*
 * Gives the engine tests a package to install from and lookups for what a run left behind. SetUp
 * chooses both folders below the test home and directs the installer's own folder at the package.
 * A test then writes the package, runs the engine and compares the outcome through the lookups,
 * which ask the product's registration and path functions for most locations. TearDown sets that
 * folder once more, so that the package is not left in place for the next test.
 */
#pragma once

// A package folder and an installation folder below the test's own HOME; the
// installer's own folder (common::AppDir) points at the package.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "common/Paths.h"
#include "common/Process.h"
#include "common/Shortcut.h"
#include "common/TestHooks.h"
#include "installer/Engine.h"
#include "installer/Registration.h"
#include "platform/Autostart.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"
#include "platform/Xdg.h"
#include "testsupport/TestEnv.h"

namespace installer_test {

inline QString Home() { return QString::fromStdString(testsupport::TestHome()); }

// A failed ASSERT_TRUE returns from this helper alone: the calling test records the failure and
// runs on.
inline void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A file that cannot be opened reads as empty, just like an empty file, so a test that must tell
// them apart needs an existence check as well.
inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Marks its start beside itself, so a test sees the client started.
inline QByteArray ClientScript(const char* version) {
  // The version sits in a shell comment, so v1 and a later version differ in their bytes but
  // behave the same.
  return QByteArray("#!/bin/sh\n# ") + version + "\necho started > \"$(dirname \"$0\")/started\"\n";
}

// The package of a fresh installation: the client, the installer, a library,
// a file two folder levels down and the loose data of res.zip.
inline std::map<QString, QByteArray> StandardFiles() {
  return {{"quorvane", ClientScript("v1")},
          {"Zeptaris", "installer v1"},
          {"libFendrel.so", "library v1"},
          {"plugins/platforms/libqxcb.so", "plugin v1"},
          {"sounds/news.wav", "RIFF v1"}};
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = Home() + "/package";
    install_dir_ = Home() + "/.local/opt/Hollorin/Quorvane";
    QDir().mkpath(package_);
    common::testing::SetAppDirForTest(package_.toStdWString());
  }
  void TearDown() override { common::testing::SetAppDirForTest(L""); }

  void MakePackage(const std::map<QString, QByteArray>& files, const QByteArray& install_list, const QByteArray& res_list,
                   const QByteArray& update_list = QByteArray()) {
    for (const auto& [name, bytes] : files) WriteFile(package_ + "/" + name, bytes, name == "quorvane");
    WriteFile(package_ + "/install.list", install_list);
    WriteFile(package_ + "/res.list", res_list);
    // The test is isNull, not isEmpty: leaving the argument out repeats the install list, while
    // passing "" writes an update list that is really empty.
    WriteFile(package_ + "/update.list", update_list.isNull() ? install_list : update_list);
  }
  void MakeStandardPackage() {
    // The install list mixes a CRLF ending, LF endings and a blank last line, so reading it
    // exercises those cases too.
    MakePackage(StandardFiles(), "quorvane\r\nZeptaris\nlibFendrel.so\nplugins/platforms/libqxcb.so\n\n", "sounds/news.wav\n");
  }

  QString Installed(const QString& name) const { return install_dir_ + "/" + name; }

  static QString UninstallKey() { return installer::RegistryManager().UninstallEntryKey(); }
  static bool UninstallValue(const wchar_t* name, std::wstring* value) {
    return platform::registry::GetString(UninstallKey().toStdWString(), name, value);
  }
  static QString MenuFolder() {
    std::wstring applications;
    common::GetShortcutPath(common::kLinkProgramFolder, applications);
    return QString::fromStdWString(applications) + "/Quorvane";
  }
  static QString DesktopEntry() {
    std::wstring desktop;
    common::GetShortcutPath(common::kLinkDesktop, desktop);
    return QString::fromStdWString(common::ShortcutFile(desktop, L"Quorvane.lnk"));
  }
  // The Exec line of each entry in the menu folder.
  static std::map<QString, std::vector<std::string>> MenuEntries() {
    std::map<QString, std::vector<std::string>> entries;
    QDir dir(MenuFolder());
    for (const QString& name : dir.entryList(QDir::Files)) {
      platform::desktop::Entry entry;
      // An entry that cannot be read is left out, so a check of the map's size also notices a
      // broken entry. A missing folder gives an empty map.
      if (platform::desktop::Read(dir.filePath(name).toStdString(), &entry)) entries[name] = entry.exec;
    }
    return entries;
  }

  QString package_;
  QString install_dir_;
};

}  // namespace installer_test
