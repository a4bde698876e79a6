/*
 * Keeps each start-with-the-session command as one .desktop file in the XDG autostart folder. Set,
 * Get and Remove find the file through FilePath, which derives the file name from the value name.
 * That derivation loses characters, so Set also stores the exact name and the command line under
 * two extra keys. Get prefers the stored command line, and Names scans the folder for the stored
 * names.
 */
#include "platform/Autostart.h"

#include <dirent.h>
#include <unistd.h>

#include "base/Utf.h"
#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/Xdg.h"

namespace platform {
namespace autostart {
namespace {

// Marks an entry as one of ours: Names skips a file without this key, so autostart entries of
// other programs stay out of the list.
const char kNameKey[] = "X-Quorvane-RunValue";
const char kCommandKey[] = "X-Quorvane-CommandLine";

std::string Extra(const desktop::Entry& entry, const std::string& key) {
  for (const auto& kv : entry.extra) {
    if (kv.first == key) return kv.second;
  }
  return std::string();
}

}  // namespace

// Names that differ only in replaced characters share a file: "A B" and "A_B" both give
// A_B.desktop.
std::string FilePath(const std::wstring& name) {
  const std::string dir = xdg::AutostartDir();
  if (dir.empty() || name.empty()) return std::string();
  return dir + "/" + desktop::FileNameFor(base::WideToUtf8(name));
}

bool Set(const std::wstring& name, const std::wstring& command_line, const std::wstring& display_name) {
  const std::string path = FilePath(name);
  if (path.empty()) return false;
  desktop::Entry entry;
  entry.name = base::WideToUtf8(name);
  for (const std::wstring& arg : SplitCommandLine(command_line)) entry.exec.push_back(base::WideToUtf8(arg));
  if (entry.exec.empty()) return false;
  const std::string& program = entry.exec.front();
  // A bare program name, or one directly under "/", leaves the working folder unset.
  const std::size_t slash = program.rfind('/');
  if (slash != std::string::npos && slash > 0) entry.working_dir = program.substr(0, slash);
  if (display_name.empty()) {
    entry.comment = "Starts " + entry.name + " with the session";
  } else {
    entry.name = base::WideToUtf8(display_name);
    entry.icon = desktop::kProductIcon;
  }
  entry.extra.emplace_back(kNameKey, base::WideToUtf8(name));
  // Kept beside Exec because splitting and rejoining can change the quoting.
  entry.extra.emplace_back(kCommandKey, base::WideToUtf8(command_line));
  entry.extra.emplace_back("X-GNOME-Autostart-enabled", "true");
  return desktop::Write(path, entry);
}

bool Get(const std::wstring& name, std::wstring* command_line) {
  const std::string path = FilePath(name);
  desktop::Entry entry;
  if (path.empty() || !desktop::Read(path, &entry)) return false;
  if (command_line) {
    const std::string kept = Extra(entry, kCommandKey);
    // Without a stored command line, one is rebuilt from the Exec arguments.
    if (!kept.empty()) {
      *command_line = base::Utf8ToWide(kept);
    } else {
      std::vector<std::wstring> args;
      for (const std::string& a : entry.exec) args.push_back(base::Utf8ToWide(a));
      *command_line = JoinCommandLine(args);
    }
  }
  return true;
}

bool Remove(const std::wstring& name) {
  const std::string path = FilePath(name);
  if (path.empty()) return false;
  // A file that was never there also counts as removed.
  return ::unlink(path.c_str()) == 0 || access(path.c_str(), F_OK) != 0;
}

std::vector<std::wstring> Names() {
  std::vector<std::wstring> names;
  const std::string dir = xdg::AutostartDir();
  DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string file = e->d_name;
    if (file.size() < 9 || file.compare(file.size() - 8, 8, ".desktop") != 0) continue;
    desktop::Entry entry;
    if (!desktop::Read(dir + "/" + file, &entry)) continue;
    const std::string name = Extra(entry, kNameKey);
    if (!name.empty()) names.push_back(base::Utf8ToWide(name));
  }
  closedir(d);
  return names;
}

}  // namespace autostart
}  // namespace platform
