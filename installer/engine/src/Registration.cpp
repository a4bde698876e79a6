/*
 * Registers an installation with the desktop and the registry, and takes those traces back. Each
 * kind of entry has one fixed name that installations share, so removal for a folder first reads
 * the program or folder recorded in the entry and asks IsInsideFolder whether it belongs there.
 * RegistryManager holds the key names and hands the work to the platform layer or to the shortcut
 * functions below. Product icons are written before the entries that may show them, and go again
 * once the menu folder is gone.
 */
#include "installer/Registration.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "base/Version.h"
#include "common/Paths.h"
#include "common/Shortcut.h"
#include "common/SystemInfo.h"
#include "installer/Settings.h"
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"
#include "platform/Xdg.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// DeleteShortCut finds the desktop entry again by this same name, so creation and removal must
// keep sharing it.
const wchar_t kShortcutName[] = L"Quorvane.lnk";
const wchar_t kUninstallShortcutName[] = L"卸载Quorvane.lnk";
const wchar_t kMenuFolder[] = L"Quorvane";

std::wstring W(const QString& text) { return text.toStdWString(); }

// The time goes through ScaledMs, so the real wait can differ from the number at the call.
void Pause(long long ms) { std::this_thread::sleep_for(base::ScaledMs(ms)); }

// Windows 7 or later: never on this system (the version code is 0).
bool IsWindows7OrLater() {
  unsigned long code = 0, build = 0;
  common::Oz_GetOSVersion(&code, &build);
  // Only the second byte counts: 0x1600 gives 0x16 and passes, while 0 fails and the callers'
  // extra pauses drop out.
  return ((code >> 8) & 0xff) >= 0x16;
}

// The program of a Windows command line (quoted or not).
QString ProgramOf(const std::wstring& command_line) {
  const std::vector<std::wstring> args = platform::SplitCommandLine(command_line);
  // An empty result makes IsInsideFolder answer false, so an entry with no readable program is
  // kept rather than removed.
  return args.empty() ? QString() : QString::fromStdWString(args.front());
}

// The program a desktop entry starts; empty when it is not one.
QString EntryProgram(const QString& file) {
  platform::desktop::Entry entry;
  if (!platform::desktop::Read(file.toStdString(), &entry) || entry.exec.empty()) return QString();
  return QString::fromStdString(entry.exec.front());
}

QString MenuFolder() {
  std::wstring applications;
  common::GetShortcutPath(common::kLinkProgramFolder, applications);
  // Without the test for empty, JoinPath would return the relative name Quorvane and
  // DeleteShortCut would look for it in the current directory.
  return applications.empty() ? QString() : JoinPath(QString::fromStdWString(applications), QString::fromWCharArray(kMenuFolder));
}

}  // namespace

// Turns backslashes into slashes on both sides, then adds a slash only when neither side brings
// one: "C:\a" and "b\c" give "C:/a/b/c". An empty folder returns the path alone. Double slashes
// and ".." stay as they are, so the result says nothing about where the path really leads.
QString JoinPath(const QString& folder, const QString& path) {
  QString result = folder;
  result.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString tail = path;
  tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')) && !tail.startsWith(QLatin1Char('/'))) {
    result += QLatin1Char('/');
  }
  return result + tail;
}

// The order of the names is the order of preference. Callers must expect an empty result, which
// means that neither program is in the folder.
QString GetUninstallProgramPath(const QString& folder) {
  for (const wchar_t* name : {settings::kUninstaller, settings::kPackageInstaller}) {
    const QString candidate = JoinPath(folder, QString::fromWCharArray(name));
    if (common::IsPathFileExisting(W(candidate).c_str())) return candidate;
    WriteProgramLogNoMask(L"GetUninstallProgramPath remvale not exist:  strPath = %s", W(candidate).c_str());
  }
  return QString();
}

// Resolves links and ".." on both sides and then compares whole path components, so "/opt/ab/x" is
// not inside "/opt/a" although the text begins alike. The folder itself does not count as inside.
// Removal depends on this answer, and whatever can't be resolved counts as outside.
bool IsInsideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts don't exist, so an entry can still be matched
  // after its program was deleted.
  const fs::path inner = fs::weakly_canonical(fs::absolute(fs::path(path.toStdString()), ec), ec);
  if (ec) return false;
  fs::path outer = fs::weakly_canonical(fs::absolute(fs::path(folder.toStdString()), ec), ec);
  if (ec) return false;
  // A trailing slash leaves an empty last component that would match nothing in the inner path.
  if (outer.has_parent_path() && outer.filename().empty()) outer = outer.parent_path();  // "dir/"
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  // Something must be left after the folder's own components; an empty rest comes from a trailing
  // slash on the folder itself.
  return i != inner.end() && !i->empty();
}

RegistryManager::RegistryManager()
    : m_run_key(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")),
      // The client's own start-at-login setting uses the same entry.
      m_program_value(QStringLiteral("Hollorin.Quorvane.exe")),
      m_uninstall_key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")) {}

// Deletion must use this subkey and not m_uninstall_key, the parent under which other programs
// register too.
QString RegistryManager::UninstallEntryKey() const { return m_uninstall_key + QStringLiteral("\\Quorvane"); }

// Tells that some program is registered under the name, not that it belongs to a particular
// installation.
bool RegistryManager::IsAutoRun() const { return platform::autostart::Get(W(m_program_value), nullptr); }

void RegistryManager::RegisterAutoRun(const QString& program) const {
  InstallProductIcons();
  // The quotes keep a path with blanks together, so that ProgramOf gets the whole path back when
  // UnregisterAutoRunOf checks the owner.
  platform::autostart::Set(W(m_program_value), L"\"" + W(program) + L"\"", L"Quorvane");
}

// Removes the entry whoever owns it; UnregisterAutoRunOf is the variant that checks first.
void RegistryManager::UnregisterAutoRun() const { platform::autostart::Remove(W(m_program_value)); }

void RegistryManager::UnregisterAutoRunOf(const QString& install_dir) const {
  std::wstring command_line;
  if (!platform::autostart::Get(W(m_program_value), &command_line)) return;
  if (!IsInsideFolder(ProgramOf(command_line), install_dir)) {
    WriteProgramLogNoMask(L"UnregisterAutoRun kept: %s", command_line.c_str());
    return;
  }
  UnregisterAutoRun();
}

// The icon text is stored unchanged, so a suffix such as ",0" has to come from the caller. An
// empty uninstaller path writes no value at all.
void RegistryManager::RegisterUninstaller(QString uninstaller, QString icon, QString install_dir) const {
  if (uninstaller.isEmpty()) {
    // An entry without an uninstaller could never be removed by the user.
    WriteProgramLogNoMask(L"RegisterUninstaller skipped: no uninstaller in %s", W(install_dir).c_str());
    return;
  }
  const std::wstring key = W(UninstallEntryKey());
  platform::registry::SetString(key, L"DisplayIcon", W(icon));
  platform::registry::SetString(key, L"DisplayName", L"Quorvane");
  platform::registry::SetString(key, L"Comments", settings::kComments);
  platform::registry::SetString(key, L"Publisher", settings::kPublisher);
  platform::registry::SetString(key, L"UninstallString", L"\"" + W(uninstaller) + L"\" -ul");
  // A fixed figure, not measured from the installed files.
  platform::registry::SetInt64(key, L"EstimatedSize", 32768);
  // The empty wide literal in front makes the joined literal wide, which requires QUORVANE_VERSION
  // to be a plain string literal.
  platform::registry::SetString(key, L"DisplayVersion", L"" QUORVANE_VERSION);
  // UnregisterUninstallerOf compares this value later to tell whose entry it is.
  platform::registry::SetString(key, L"InstallLocation", W(install_dir));
}

void RegistryManager::UnregisterUninstaller() const { platform::registry::DeleteKey(W(UninstallEntryKey())); }

void RegistryManager::UnregisterUninstallerOf(const QString& install_dir) const {
  const std::wstring key = W(UninstallEntryKey());
  if (!platform::registry::KeyExists(key)) return;
  std::wstring location, uninstall;
  platform::registry::GetString(key, L"InstallLocation", &location);
  platform::registry::GetString(key, L"UninstallString", &uninstall);
  // Either sign is enough: the recorded folder equals ours as cleaned text, so "/a/b/" matches
  // "/a/b", or the uninstaller lies inside once links are resolved. An empty location is left out
  // because it would equal an empty install_dir.
  const bool ours = (!location.empty() && QDir::cleanPath(QString::fromStdWString(location)) == QDir::cleanPath(install_dir)) ||
                    IsInsideFolder(ProgramOf(uninstall), install_dir);
  if (!ours) {
    WriteProgramLogNoMask(L"UnregisterUninstaller kept: InstallLocation = %s", location.c_str());
    return;
  }
  UnregisterUninstaller();
}

void RegistryManager::AddDesktopShortcut(const QString& install_dir) const {
  InstallProductIcons();
  CreateDesktopShortcut(W(install_dir));
}

void RegistryManager::AddProgramShortcuts(const QString& install_dir) const {
  InstallProductIcons();
  CreateProgramShortCut(W(install_dir));
}

void RegistryManager::UnregisterShortcut(const QString& install_dir) const { DeleteShortCut(install_dir); }

void CreateDesktopShortcut(const std::wstring& install_dir) {
  WriteProgramLogNoMask(L"CreateDesktopShortcut sPath = %s", install_dir.c_str());
  const std::wstring target = common::PathCombine1(install_dir.c_str(), settings::kMainProgram);
  common::CreateShortcut(common::kLinkDesktop, target, kShortcutName, L"", L"", L"");
}

// The uninstall shortcut is made only when an uninstaller is found in the folder, so the
// uninstaller must be in place before this call.
void CreateProgramShortCut(const std::wstring& install_dir) {
  WriteProgramLogNoMask(L"CreateProgramShortCut sPath = %s", install_dir.c_str());
  const bool win7 = IsWindows7OrLater();
  const std::wstring target = common::PathCombine1(install_dir.c_str(), settings::kMainProgram);
  const QString uninstaller = GetUninstallProgramPath(QString::fromStdWString(install_dir));
  common::CreateShortcut(common::kLinkQuickLaunch, target, kShortcutName, L"", L"", L"");
  common::CreateShortcut(common::kLinkProgramFolder, target, kShortcutName, L"", L"", L"");
  if (win7) Pause(1500);
  if (uninstaller.isEmpty()) {
    WriteProgramLogNoMask(L"CreateProgramShortCut skipped the uninstall shortcut: no uninstaller in %s", install_dir.c_str());
  } else {
    common::CreateShortcut(common::kLinkProgramFolder, W(uninstaller), kUninstallShortcutName, L"-ul", L"", L"");
  }
  Pause(500);
  if (win7) Pause(200);
}

// Gives one path per size, such as icons/hicolor/48x48/apps for 48, since %1 is replaced in both
// places. Empty without a data folder, which makes both installing and removing skip the icon.
QString ProductIconFile(int size) {
  const std::string data = platform::xdg::DataHome();
  if (data.empty()) return QString();
  return QString::fromStdString(data) +
         QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(platform::desktop::kProductIcon));
}

// Can be called repeatedly: a picture that is already there with the same bytes is left untouched.
// A failure is logged and does not stop the shortcut or entry that the caller is about to make.
void InstallProductIcons() {
  for (int size : kProductIconSizes) {
    const QString source = QStringLiteral(":/Icon/Resources/hicolor/%1x%1/quorvane.png").arg(size);
    const QString target = ProductIconFile(size);
    QFile picture(source);
    if (target.isEmpty() || !picture.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = picture.readAll();
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) continue;
    existing.close();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    // commit is reached only after a complete write; until then QSaveFile works on a temporary
    // file, so a failed attempt leaves the previous icon in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      WriteProgramLogNoMask(L"InstallProductIcons fail: %s", W(target).c_str());
  }
}

void DeleteShortCut(const QString& install_dir) {
  WriteProgramLogNoMask(L"DeleteShortCut %s", L"Start");
  const bool win7 = IsWindows7OrLater();
  // Taskbar pins and quick launch do not exist here.  The menu folder and the
  // desktop entry may belong to another installation: only ours go.
  const QString menu = MenuFolder();
  // A menu folder that is a link is passed over, as its entries would lie in some other place.
  if (!menu.isEmpty() && QFileInfo(menu).isDir() && !QFileInfo(menu).isSymLink()) {
    QDir dir(menu);
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden)) {
      const QString file = dir.filePath(name);
      if (IsInsideFolder(EntryProgram(file), install_dir)) QFile::remove(file);
    }
    QDir().rmdir(menu);  // only when nothing else is left
  }
  // The icons go with the last installation's menu entries.
  if (menu.isEmpty() || !QFileInfo::exists(menu)) {
    // Relies on the rmdir above having run: a menu folder that is still there holds entries that
    // may use these icons.
    for (int size : kProductIconSizes) {
      const QString file = ProductIconFile(size);
      if (!file.isEmpty() && QFileInfo(file).isFile()) QFile::remove(file);
    }
  }
  std::wstring desktop;
  common::GetShortcutPath(common::kLinkDesktop, desktop);
  if (!desktop.empty()) {
    const QString file = QString::fromStdWString(common::ShortcutFile(desktop, kShortcutName));
    // The name is the same for each installation, so the program inside the entry decides whether
    // it goes.
    if (QFileInfo(file).isFile() && IsInsideFolder(EntryProgram(file), install_dir)) QFile::remove(file);
  }
  if (win7) Pause(500);
  WriteProgramLogNoMask(L"DeleteShortCut %s", L"End");
}

}  // namespace installer
