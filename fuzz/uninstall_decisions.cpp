// The uninstaller's keep-or-remove decisions: the start-at-login entry, the
// uninstall entry and the menu and desktop entries are removed only when
// they point into the installation being removed, whatever they hold.
//
// Input: parts split by fuzz::kPartSeparator: the start-at-login command
// line, the uninstall entry's InstallLocation and UninstallString, then the
// bytes of a menu entry and of the desktop entry.  "@" in a part stands for
// the installation folder, so inputs can point into it.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "FuzzInput.h"
#include "common/Shortcut.h"
#include "installer/Registration.h"
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"

namespace {

QString InstallDir() { return QDir::homePath() + "/opt/Quorvane"; }

std::string Expand(const std::string& part) {
  std::string out;
  const std::string dir = InstallDir().toStdString();
  for (char c : part) {
    if (c == '@') {
      out += dir;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::wstring Wide(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdWString(); }

// Lexically inside the installation (nothing in the test's folders is a link).
bool LexicallyInside(const QString& program) {
  if (program.isEmpty()) return false;
  const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(program));
  return clean.startsWith(InstallDir() + "/");
}

// A path no file can have: a NUL, a part over NAME_MAX bytes or the whole
// over PATH_MAX (the uninstaller keeps what it cannot place).
bool NamesNoFile(const QString& program) {
  if (program.contains(QChar(0))) return true;
  const QByteArray bytes = program.toUtf8();  // as the uninstaller hands it on
  if (bytes.size() >= PATH_MAX) return true;
  for (const QByteArray& part : bytes.split('/'))
    if (part.size() > NAME_MAX) return true;
  return false;
}

// Paths through /proc may lead anywhere, also inside: no expectation there,
// nor for a path that names no file.
bool Judged(const QString& program) { return !program.contains(QStringLiteral("/proc")) && !NamesNoFile(program); }

void Expect(bool condition) {
  if (!condition) __builtin_trap();
}

void WriteBytes(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

QString EntryProgram(const QString& file) {
  platform::desktop::Entry entry;
  if (!platform::desktop::Read(file.toStdString(), &entry) || entry.exec.empty()) return QString();
  return QString::fromStdString(entry.exec.front());
}

QString ProgramOf(const std::wstring& command_line) {
  const std::vector<std::wstring> args = platform::SplitCommandLine(command_line);
  return args.empty() ? QString() : QString::fromStdWString(args.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 5);
  parts.resize(5);
  for (std::string& part : parts) part = Expand(part);
  QDir().mkpath(InstallDir());
  installer::RegistryManager registry;

  // Start at login.
  const std::wstring command_line = Wide(parts[0]);
  platform::autostart::Set(registry.ProgramValueName().toStdWString(), command_line);
  std::wstring stored_line;
  const bool stored = platform::autostart::Get(registry.ProgramValueName().toStdWString(), &stored_line);
  registry.UnregisterAutoRunOf(InstallDir());
  if (stored) {
    const QString program = ProgramOf(stored_line);
    if (Judged(program)) Expect(registry.IsAutoRun() == !LexicallyInside(program));
  }
  registry.UnregisterAutoRun();

  // The uninstall entry.
  const std::wstring key = registry.UninstallEntryKey().toStdWString();
  platform::registry::SetString(key, L"InstallLocation", Wide(parts[1]));
  platform::registry::SetString(key, L"UninstallString", Wide(parts[2]));
  std::wstring location, uninstall;
  platform::registry::GetString(key, L"InstallLocation", &location);
  platform::registry::GetString(key, L"UninstallString", &uninstall);
  registry.UnregisterUninstallerOf(InstallDir());
  const QString uninstaller = ProgramOf(uninstall);
  const QString place = QString::fromStdWString(location);
  if (Judged(uninstaller) && Judged(place)) {
    const bool ours = (!location.empty() && QDir::cleanPath(place) == QDir::cleanPath(InstallDir())) ||
                      LexicallyInside(uninstaller);
    Expect(platform::registry::KeyExists(key) == !ours);
  }
  platform::registry::DeleteKey(key);

  // The menu folder's entry, a file of another program beside it, and the desktop entry.
  std::wstring applications, desktop;
  common::GetShortcutPath(common::kLinkProgramFolder, applications);
  common::GetShortcutPath(common::kLinkDesktop, desktop);
  const QString menu = QString::fromStdWString(applications) + "/Quorvane";
  QDir().mkpath(menu);
  const QString entry = menu + "/Quorvane.desktop";
  const QString other = menu + "/notes.txt";
  WriteBytes(entry, parts[3]);
  WriteBytes(other, "kept");
  QString desktop_file;
  if (!desktop.empty()) {
    desktop_file = QString::fromStdWString(common::ShortcutFile(desktop, L"Quorvane.lnk"));
    QDir().mkpath(QFileInfo(desktop_file).path());
    WriteBytes(desktop_file, parts[4]);
  }
  const QString entry_program = EntryProgram(entry);
  const QString desktop_program = desktop_file.isEmpty() ? QString() : EntryProgram(desktop_file);
  installer::DeleteShortCut(InstallDir());
  Expect(QFileInfo::exists(other));
  if (Judged(entry_program)) Expect(QFileInfo::exists(entry) == !LexicallyInside(entry_program));
  if (!desktop_file.isEmpty() && Judged(desktop_program)) {
    Expect(QFileInfo::exists(desktop_file) == !LexicallyInside(desktop_program));
  }
  QDir(menu).removeRecursively();
  if (!desktop_file.isEmpty()) QFile::remove(desktop_file);
  return 0;
}
