/*
 * Puts the client into a folder by copying the files named in the package's lists, then registers
 * it and, except after a fresh install, starts it. Install, Update and the migrations share one
 * order: end running programs, delete leftovers, copy, make the uninstaller, check the main
 * program, register. A failed copy does not stop the run at once; it travels as a bool to
 * CheckMainProgram, which decides whether anything is registered. CopyFiles and CopyAsRemvale
 * record what they wrote through MergeInstallMarker. RelativeEntry, NoLinkOnTheWay and
 * RegularFileInside vet each list entry before its file is copied.
 */
#include "installer/Engine.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Shortcut.h"
#include "installer/Registration.h"
#include "installer/Settings.h"
#include "platform/Registry.h"

namespace installer {

namespace {

std::wstring W(const QString& text) { return text.toStdWString(); }
QString Q(const wchar_t* text) { return QString::fromWCharArray(text); }

// Report n, pause m: nothing at all without a progress function.
void Report(const Progress& progress, int percent, long long pause_ms) {
  if (!progress) return;
  progress(percent);
  // The pause blocks the calling thread. Over a whole Install the pauses add up to 3700 ms before
  // scaling.
  std::this_thread::sleep_for(base::ScaledMs(pause_ms));
}

// Files of the older managed-code generation, in the order they go.
const wchar_t* const kOldFiles[] = {L"Brevanth.exe", L"Brevanth.exe.config", L"Tamblor.dll", L"Tamblor.dll.config",
                                    L"Wyndle.exe",   L"Wyndle.exe.config",   L"Quorvane.exe", L"config.db",
                                    L"Zeptaris.exe"};
// Programs ended before files are replaced; the old generation's names
// match nothing here.
const wchar_t* const kPrograms[] = {L"quorvane", L"brevanth", L"Wyndle", L"Gossamine", L"Zeptaris", L"Remvale", L"Pyrrowin"};

// A list entry as a clean relative path; empty when it is absolute or leaves
// the folder.
QString RelativeEntry(const QString& entry) {
  // A NUL would cut the name where the system reads it.
  if (entry.contains(QChar(0))) return QString();
  QString path = entry;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.startsWith(QLatin1Char('/'))) return QString();
  // Folds doubled separators and single dots, so "a\.\b//c" becomes "a/b/c", the form that is also
  // stored in the marker.
  const QString clean = QDir::cleanPath(path);
  if (clean == QLatin1String(".") || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) return QString();
  // Looks at the path before cleaning: "a/../b" cleans to a harmless looking "b" and would pass
  // the test above, but is refused here.
  if (path.split(QLatin1Char('/')).contains(QLatin1String(".."))) return QString();
  return clean;
}

// True when no existing folder on the way from `root` to the parent of
// `relative` is a link, so the file really lies inside `root`.
bool NoLinkOnTheWay(const QString& root, const QString& relative) {
  const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path = root;
  // Stops before the last part, which is the file itself: for "a/b/c.txt" it looks at "a" and
  // "a/b". A plain file standing where a folder is needed is refused like a link.
  for (int i = 0; i + 1 < parts.size(); ++i) {
    path = JoinPath(path, parts[i]);
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return true;  // made fresh below
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

QString RegularFileInside(const QString& root, const QString& entry) {
  if (entry.contains(QChar(0))) return QString();  // the system would read a shorter name
  // JoinPath turns a backslash into a slash, so "a\..\b" would pass the checks below as a single
  // part and then become three parts of the path.
  if (entry.startsWith(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'))) return QString();
  const QStringList parts = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.contains(QLatin1String("..")) || parts.contains(QLatin1String("."))) return QString();
  QString path = root;
  struct stat st;
  for (int i = 0; i < parts.size(); ++i) {
    path = JoinPath(path, parts[i]);
    // lstat describes the entry itself and not what it points to, so each part has to be checked
    // before the path grows by the next one. For "a/b.txt", "a" must be a real folder and
    // "a/b.txt" a regular file.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    const bool last = i + 1 == parts.size();
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return QString();  // a link is neither
  }
  return path;
}

namespace {

QString MarkerPath(const QString& install_dir) { return JoinPath(install_dir, Q(common::kInstallMarkerFile)); }

QString MainProgram(const QString& install_dir) { return JoinPath(install_dir, Q(settings::kMainProgram)); }

// Steps shared by the update and the migrations after the copies: false when
// the copies failed or the main program is missing, then nothing is
// registered.
bool CheckMainProgram(const wchar_t* procedure, const QString& install_dir, bool copied, QString* main,
                      QString* uninstaller) {
  *main = MainProgram(install_dir);
  *uninstaller = GetUninstallProgramPath(install_dir);
  // Both output paths are filled in by now, even when the result is false. The main program is
  // looked for before the copy result is used, so the log names the missing program when both have
  // gone wrong.
  if (!QFileInfo::exists(*main)) {
    WriteProgramLogNoMask((std::wstring(procedure) + L" Main Progress not exist: strMainProgress = %s").c_str(), W(*main).c_str());
    return false;
  }
  if (!copied) {
    WriteProgramLogNoMask((std::wstring(procedure) + L" CopyFiles fail: strInstallDir = %s").c_str(), W(install_dir).c_str());
    return false;
  }
  // A missing uninstaller is logged but does not fail the run; RegisterUninstaller then skips its
  // entry if the path is empty.
  if (uninstaller->isEmpty() || !QFileInfo(*uninstaller).isFile()) {
    WriteProgramLogNoMask((std::wstring(procedure) + L" uninstall not exist: strUninstallProgress = %s").c_str(),
                          W(*uninstaller).c_str());
  }
  return true;
}

bool StartClient(const wchar_t* procedure, const QString& main) {
  const bool started = common::ExecuteExe(W(main).c_str(), L"", false, true);
  if (!started) {
    WriteProgramLogNoMask((std::wstring(procedure) + L" common::ExecuteExe fail: strMainProgress = %s").c_str(), W(main).c_str());
  }
  return started;
}

// Both migrations: `clean` removes the generation they come from.
bool Migrate(const wchar_t* procedure, const QString& install_dir, void (*clean)(QString)) {
  RegistryManager registry;
  const bool auto_run = registry.IsAutoRun();  // before the clean-up removes it
  KillProgresses(install_dir);
  clean(install_dir);
  bool copied = CopyFiles(install_dir, QStringLiteral("update.list"));
  // The call stands left of && so that the second list is copied even when the first one failed.
  copied = CopyFiles(install_dir, QStringLiteral("res.list")) && copied;
  // Has to come before CheckMainProgram, which looks up the uninstaller's path for the
  // registration.
  CopyAsRemvale(install_dir);
  QString main, uninstaller;
  if (!CheckMainProgram(procedure, install_dir, copied, &main, &uninstaller)) return false;
  registry.RegisterUninstaller(uninstaller, main + QStringLiteral(",0"), install_dir);
  qDebug() << "finished create registry";
  // Both clean-ups drop the start-at-login entry, so a user who had it gets it back here, now
  // pointing at the new main program.
  if (auto_run) registry.RegisterAutoRun(main);
  registry.AddProgramShortcuts(install_dir);
  registry.AddDesktopShortcut(install_dir);
  return StartClient(procedure, main);
}

// Migrate takes a pointer to a function with a QString by value, and CleanCSharpVersion takes a
// reference, so it needs this adapter.
void CleanCSharp(QString install_dir) { CleanCSharpVersion(install_dir); }

}  // namespace

QString PackageDir() { return QString::fromStdWString(common::AppDir()); }

QStringList ReadInstallMarker(const QString& install_dir) {
  QStringList entries;
  QFile file(MarkerPath(install_dir));
  // A missing marker gives the same empty list as an empty one.
  if (!file.open(QIODevice::ReadOnly)) return entries;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // With its size: a line cut at a NUL would name another file.
    QString entry = QString::fromUtf8(line.constData(), line.size());
    entry.remove(QLatin1Char('\r'));
    // The newline after the last entry leaves an empty piece behind the split, which is dropped
    // here.
    if (!entry.isEmpty()) entries << entry;
  }
  return entries;
}

bool MergeInstallMarker(const QString& install_dir, const QStringList& entries) {
  QStringList merged = ReadInstallMarker(install_dir);
  const int before = merged.size();
  for (const QString& entry : entries) {
    // Testing against the growing list also drops repeats within the new entries: a marker with a,
    // b merged with b, c, c becomes a, b, c.
    if (!merged.contains(entry)) merged << entry;
  }
  // Entries are only ever appended, so an unchanged size means nothing new. The file must exist
  // too, so a first call creates the marker even with no entries.
  if (merged.size() == before && QFileInfo::exists(MarkerPath(install_dir))) return true;
  // QSaveFile replaces the marker only on commit, so a failed write leaves the old list in place
  // for the self-removal.
  QSaveFile file(MarkerPath(install_dir));
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (const QString& entry : merged) file.write(entry.toUtf8() + '\n');
  if (!file.commit()) {
    WriteProgramLogNoMask(L"MergeInstallMarker fail: %s", W(MarkerPath(install_dir)).c_str());
    return false;
  }
  return true;
}

bool CopyFiles(const QString& install_dir, const QString& list_name) {
  const QString package = PackageDir();
  const QString list_path = JoinPath(package, list_name);
  WriteProgramLogNoMask(L"CopyFiles listFilePath = %s", W(list_path).c_str());
  QFile list(list_path);
  list.open(QIODevice::ReadOnly);  // a list that cannot be opened reads as empty
  qDebug() << "Succeeding in opening file, start to copy files";
  // Turns false at the first bad entry and stays so, while the loop goes on. A missing or empty
  // list therefore counts as success, and the main program check in CheckMainProgram is what
  // notices an empty installation.
  bool all_copied = true;
  QStringList written;
  while (list.isOpen() && !list.atEnd()) {
    // With its size: a NUL would end the text early and leave a shorter name.
    const QByteArray line = list.readLine();
    QString entry = QString::fromUtf8(line.constData(), line.size());
    entry.remove(QLatin1Char('\r'));
    entry.remove(QLatin1Char('\n'));
    if (entry.isEmpty()) continue;
    const QString relative = RelativeEntry(entry);
    // Checks the installation side, so that a linked folder there cannot lead the copy to another
    // place.
    if (relative.isEmpty() || !NoLinkOnTheWay(install_dir, relative)) {
      WriteProgramLogNoMask(L"CopyFiles refused: strEntry = %s", W(entry).c_str());
      all_copied = false;
      continue;
    }
    // The package's side too: a link in the package would bring in a file
    // from elsewhere.
    const QString source = RegularFileInside(package, relative);
    if (source.isEmpty()) {
      WriteProgramLogNoMask(L"CopyFiles file not exist: strSrc = %s", W(JoinPath(package, relative)).c_str());
      all_copied = false;
      continue;
    }
    const QString target = JoinPath(install_dir, relative);
    const QString folder = QFileInfo(target).absolutePath();
    // A failure is only logged here; the copy below then fails for want of the folder and marks
    // the result.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
      WriteProgramLogNoMask(L"CopyFiles QDir().mkdir fail: strDist = %s", W(target).c_str());
    }
    // Cleared so that the number logged after a failure is not left over from an earlier call.
    errno = 0;
    if (!common::CopyFileExW(W(source).c_str(), W(target).c_str(), 0)) {
      WriteProgramLogNoMask(L"CopyFiles copy fail: strSrc = %s, strDist = %s, GetLastError() = %d", W(source).c_str(),
                            W(target).c_str(), errno);
      all_copied = false;
      continue;
    }
    written << relative;
  }
  // Files that did arrive are recorded even when others failed, so that the self-removal can find
  // them.
  if (!written.isEmpty()) MergeInstallMarker(install_dir, written);
  return all_copied;
}

void CopyAsRemvale(const QString& install_dir) {
  // The source is the copy in the installation folder, not the one in the package, so callers run
  // this after copying at least their first list.
  const QString source = JoinPath(install_dir, Q(settings::kPackageInstaller));
  const QString target = JoinPath(install_dir, Q(settings::kUninstaller));
  errno = 0;
  if (!common::CopyFileExW(W(source).c_str(), W(target).c_str(), 0)) {
    WriteProgramLogNoMask(L"CopyAsRemvale !common::CopyFileEx fail: strUpdate = %s, strUninstall = %s, GetLastError() = %d",
                          W(source).c_str(), W(target).c_str(), errno);
    return;
  }
  // This name is created here and not by CopyFiles, so it needs its own marker entry to be removed
  // later.
  MergeInstallMarker(install_dir, {Q(settings::kUninstaller)});
}

void KillProgresses(const QString& install_dir) {
  if (install_dir.isEmpty()) return;  // a bare name would reach other folders
  for (const wchar_t* name : kPrograms) {
    const QString path = JoinPath(install_dir, Q(name));
    // A program that cannot be ended is logged and the others are still tried; callers are not
    // told.
    if (!common::TerminateAppIgnoreSelf(W(path).c_str())) {
      WriteProgramLogNoMask(L"KillProgresses TerminateApp %s fail", name);
    }
  }
}

void DeleteTestFile(const std::wstring& install_dir) {
  const std::wstring path = common::PathCombine1(install_dir.c_str(), settings::kTestFile);
  if (!common::IsPathFileExisting(path.c_str())) return;
  errno = 0;
  if (!QFile::remove(QString::fromStdWString(path))) {
    WriteProgramLogNoMask(L"Update del brumtest fail: testFilePath = %s, GetLastError() = %d", path.c_str(), errno);
  }
}

void UninstallCSharpVersion(const QString& install_dir) {
  // Runs before the copying in Install, Update and both migrations, so a name added to kOldFiles
  // is deleted each time, and a package file of that name arrives afterwards.
  for (const wchar_t* name : kOldFiles) {
    const QString path = JoinPath(install_dir, Q(name));
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
      WriteProgramLogNoMask(L"UninstallCSharpVersion QFile::remove fail: filePath = %s", W(path).c_str());
    }
  }
}

// The older generation never ran on this system: its desktop link, start
// menu folder and installer keys have no counterpart, so these only log.
void DeleteOldDesktopShortcut() { WriteProgramLogString(-1, L"DeleteOldDesktopShortcut: no older generation here"); }

void DeleteMsiRegistry() {
  // An empty code would name the whole uninstall key.
  if (std::wstring(settings::kOldPackedProductCode).empty() || std::wstring(settings::kOldProductCode).empty()) {
    WriteProgramLogString(-1, L"DeleteMsiRegistry: no product code set");
    return;
  }
  // The two keys are named by different forms of the code, the packed one here and the plain one
  // below, so the constants cannot be swapped.
  platform::registry::DeleteKey(std::wstring(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Installer\\Products\\") +
                                settings::kOldPackedProductCode);
  platform::registry::DeleteKey(std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                                settings::kOldProductCode);
}

void DeleteOldStartMenu() { WriteProgramLogString(-1, L"DeleteOldStartMenu: no older generation here"); }

void CleanCSharpVersion(const QString& install_dir) {
  KillProgresses(install_dir);
  DeleteOldDesktopShortcut();
  UninstallCSharpVersion(install_dir);
  DeleteMsiRegistry();
  DeleteOldStartMenu();
  // Install does not set this entry again; Migrate reads it before the clean-up and restores it.
  RegistryManager().UnregisterAutoRun();
}

void CleanGCCVersion(QString install_dir) {
  KillProgresses(install_dir);
  DeleteOldDesktopShortcut();
  UninstallCSharpVersion(install_dir);
  RegistryManager registry;
  // Unlike the other clean-up, this one removes the uninstall entry, which callers write again
  // once the main program has been checked.
  registry.UnregisterUninstaller();
  registry.UnregisterAutoRun();
}

bool Install(const QString& install_dir, Progress progress) {
  WriteProgramLogString(-1, L"Install begin");
  QDir().mkpath(install_dir);
  Report(progress, 1, 100);
  WriteProgramLogString(-1, L"Install KillProgresses begin");
  // Programs are ended before any file in their folder is deleted or replaced.
  KillProgresses(install_dir);
  WriteProgramLogString(-1, L"Install KillProgresses end");
  Report(progress, 5, 200);
  CleanCSharpVersion(install_dir);
  Report(progress, 20, 200);
  CleanGCCVersion(install_dir);
  Report(progress, 30, 200);
  UninstallCSharpVersion(install_dir);
  Report(progress, 40, 500);
  DeleteTestFile(W(install_dir));
  Report(progress, 42, 100);
  bool copied = CopyFiles(install_dir, QStringLiteral("install.list"));
  Report(progress, 60, 200);
  CopyAsRemvale(install_dir);
  Report(progress, 70, 1000);
  copied = CopyFiles(install_dir, QStringLiteral("res.list")) && copied;
  Report(progress, 80, 500);
  QString main, uninstaller;
  // On failure the reports stop at 80 and the files already copied stay where they are.
  if (!CheckMainProgram(L"Install", install_dir, copied, &main, &uninstaller)) return false;
  RegistryManager registry;
  registry.RegisterUninstaller(uninstaller, main + QStringLiteral(",0"), install_dir);
  Report(progress, 90, 200);
  registry.AddProgramShortcuts(install_dir);
  qDebug() << "finished create registry";
  // Report would also pause after its call; here the pause falls between 99 and 100, so nothing
  // waits after the last report.
  if (progress) {
    progress(99);
    std::this_thread::sleep_for(base::ScaledMs(500));
    if (progress) progress(100);
  }
  WriteProgramLogString(-1, L"Install end");
  return true;
}

bool Update(const QString& install_dir) {
  WriteProgramLogNoMask(L"updateCopy path = %s", W(install_dir).c_str());
  qDebug() << "installDir:" << install_dir;
  const QFileInfo package(PackageDir()), target(install_dir);
  // Canonical paths have their links resolved, so two spellings of one folder compare equal. They
  // are empty for a folder that does not exist: a missing package is refused, while a missing
  // target differs from the package and is created during the copy.
  if (package.canonicalFilePath().isEmpty() || package.canonicalFilePath() == target.canonicalFilePath()) {
    // Copying the folder onto itself would truncate every file it lists.
    WriteProgramLogNoMask(L"Update refused: the package folder is the installation folder: %s", W(install_dir).c_str());
    return false;
  }
  // Comes after the refusal above, so a refused update leaves the running client alone.
  KillProgresses(install_dir);
  UninstallCSharpVersion(install_dir);
  DeleteTestFile(W(install_dir));
  bool copied = CopyFiles(install_dir, QStringLiteral("update.list"));
  copied = CopyFiles(install_dir, QStringLiteral("res.list")) && copied;
  CopyAsRemvale(install_dir);
  QString main, uninstaller;
  if (!CheckMainProgram(L"Update", install_dir, copied, &main, &uninstaller)) return false;
  RegistryManager registry;
  registry.RegisterUninstaller(uninstaller, main + QStringLiteral(",0"), install_dir);
  registry.AddProgramShortcuts(install_dir);
  qDebug() << "finished create registry";
  // The registration stays in place even when the start fails and the result is false. The
  // start-at-login entry is not touched by an update.
  return StartClient(L"Update", main);
}

namespace compatible {

bool UpdateCSharpVersion(QString install_dir, QString) { return Migrate(L"UpdateCSharpVersion", install_dir, &CleanCSharp); }

bool UpdateGCCVersion(QString install_dir, QString) { return Migrate(L"UpdateGCCVersion", install_dir, &CleanGCCVersion); }

}  // namespace compatible

}  // namespace installer
