#pragma once

// Installing, updating and removing the client without a window.  The
// package folder (the installer's own folder, into which "res.zip" was
// unpacked) holds the files and the lists "install.list", "update.list" and
// "res.list": one path a line, relative to both the package and the
// installation folder.  Every file written into the installation folder is
// recorded in its marker file (common::kInstallMarkerFile), which the
// self-removal reads.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace installer {

// Called with the percentage reached; may be empty (no reports, no pauses).
using Progress = std::function<void(int)>;

// The folder the files are copied from (common::AppDir).
QString PackageDir();

// A fresh installation: reports 1 ... 100; false when a listed file could not
// be copied or the main program is missing afterwards (nothing registered).
// Makes no desktop or start-at-login entry.
bool Install(const QString& install_dir, Progress progress);
// The silent update: ends the client, copies "update.list" and "res.list",
// registers again and starts the client.  True when the client was started;
// refused when the package folder is the installation folder.
bool Update(const QString& install_dir);

namespace compatible {
// Migrations of the two older client generations; `data_dir` is not used.
bool UpdateCSharpVersion(QString install_dir, QString data_dir);
bool UpdateGCCVersion(QString install_dir, QString data_dir);
}  // namespace compatible

// Copies the files a list names, making missing folders.  False when an entry
// is absolute or leaves the folders, names a missing file or fails to copy
// (the other entries are still copied).
bool CopyFiles(const QString& install_dir, const QString& list_name);
// `entry` (relative, "/" separators) as a path inside `root` that is a
// regular file reached without a link; empty otherwise (also for a name
// holding a NUL).
QString RegularFileInside(const QString& root, const QString& entry);
// "<dir>/Zeptaris" copied to "<dir>/Remvale".
void CopyAsRemvale(const QString& install_dir);
// Ends the client's programs whose executable lies in `install_dir`; never
// the calling process.
void KillProgresses(const QString& install_dir);
void DeleteTestFile(const std::wstring& install_dir);
void UninstallCSharpVersion(const QString& install_dir);
void CleanCSharpVersion(const QString& install_dir);
void CleanGCCVersion(QString install_dir);
void DeleteOldDesktopShortcut();
void DeleteMsiRegistry();
void DeleteOldStartMenu();

// The marker's entries, in order.
QStringList ReadInstallMarker(const QString& install_dir);
// Adds the entries not yet listed (written through a temporary file).
bool MergeInstallMarker(const QString& install_dir, const QStringList& entries);

// Ends the programs and removes the start-at-login entry, the uninstall entry
// and the menu and desktop entries of the installation the uninstaller runs
// from (common::AppDir); deletes no file.  Always true.
bool Uninstall(Progress progress);
// Removes what the marker in the uninstaller's folder lists (regular files
// inside the folder, never through a link), the marker, the folders left
// empty and, when empty, the folder itself.  Without a marker nothing goes.
void CallDelBat();

}  // namespace installer
