/*
 * Removes the installation that the running program belongs to, in two separate calls. Uninstall
 * ends the programs of the folder and takes back its registrations, but deletes none of the
 * installed files. CallDelBat deletes the files named in the install marker and then the folders
 * this leaves empty. Both get the folder from PackageDir.
 */
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/Process.h"
#include "installer/Engine.h"
#include "installer/Registration.h"

namespace installer {

namespace {

std::wstring W(const QString& text) { return text.toStdWString(); }

// Without a progress function the pause is skipped as well, so a silent run doesn't wait here.
void Report(const Progress& progress, int percent, long long pause_ms) {
  if (!progress) return;
  progress(percent);
  std::this_thread::sleep_for(base::ScaledMs(pause_ms));
}

// Looks at the link itself and not at its target, so a linked folder or marker fails the type
// checks in CallDelBat.
bool LStat(const QString& path, struct stat* st) { return lstat(QFile::encodeName(path).constData(), st) == 0; }

}  // namespace

bool Uninstall(Progress progress) {
  const QString install_dir = PackageDir();  // the uninstaller runs from the installation
  Report(progress, 1, 200);
  // Comes before the entries are removed, since a client still running could set its
  // start-at-login entry anew.
  KillProgresses(install_dir);
  WriteProgramLogString(-1, L"Uninstall KillProgresses");
  Report(progress, 30, 500);
  RegistryManager registry;
  registry.UnregisterAutoRunOf(install_dir);
  WriteProgramLogString(-1, L"Uninstall UnregisterAutoRun");
  Report(progress, 60, 500);
  registry.UnregisterUninstallerOf(install_dir);
  WriteProgramLogString(-1, L"Uninstall UnregisterUninstaller");
  Report(progress, 90, 500);
  registry.UnregisterShortcut(install_dir);
  WriteProgramLogString(-1, L"Uninstall UnregisterShortcut");
  qDebug() << "finished ungregister";
  // With the steps above, the pauses add up to 200 + 500 + 500 + 500 + 200 = 1900 ms before
  // scaling; none follows the 100.
  if (progress) {
    progress(99);
    std::this_thread::sleep_for(base::ScaledMs(200));
    if (progress) progress(100);
  }
  progress = nullptr;
  return true;
}

void CallDelBat() {
  const QString folder = PackageDir();
  struct stat st;
  if (folder.isEmpty() || !LStat(folder, &st) || !S_ISDIR(st.st_mode)) return;
  const QString marker = JoinPath(folder, QString::fromWCharArray(common::kInstallMarkerFile));
  if (!LStat(marker, &st) || !S_ISREG(st.st_mode)) {
    // Without the record of what was installed, nothing here is ours to remove.
    WriteProgramLogNoMask(L"CallDelBat: no install marker in %s", W(folder).c_str());
    return;
  }
  QStringList folders;
  for (const QString& entry : ReadInstallMarker(folder)) {
    // An empty result means the entry was refused; it is logged and the loop goes on.
    const QString file = RegularFileInside(folder, entry);
    if (file.isEmpty()) {
      WriteProgramLogNoMask(L"CallDelBat kept: %s", W(entry).c_str());
      continue;
    }
    if (!QFile::remove(file)) {
      WriteProgramLogNoMask(L"CallDelBat remove fail: %s", W(file).c_str());
      continue;
    }
    // Collects the folders between the file and the installation: for "/q/a/b/x" in "/q" these are
    // "/q/a/b" and "/q/a". The length test stops the walk at the installation folder.
    for (QString parent = QFileInfo(file).path(); parent.length() > folder.length() && parent.startsWith(folder);
         parent = QFileInfo(parent).path()) {
      if (!folders.contains(parent)) folders << parent;
    }
  }
  // Must go before the last rmdir, because the marker would keep the folder from being empty. A
  // later call then stops at the marker check.
  QFile::remove(marker);
  // Deepest first; rmdir leaves every folder that still holds something.
  std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.length() > b.length(); });
  // A folder's path is longer than its parent's, so sorting by length puts children first.
  for (const QString& dir : folders) ::rmdir(QFile::encodeName(dir).constData());
  ::rmdir(QFile::encodeName(folder).constData());
  qDebug() << "finished removing the installation";
}

}  // namespace installer
