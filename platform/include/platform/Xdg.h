#pragma once

// XDG base and user folders, read from the environment on every call (tests
// give each case a fresh HOME).  UTF-8 paths without trailing "/"; empty
// when neither the variable nor HOME is set.
#include <string>

namespace platform {
namespace xdg {

std::string Home();          // $HOME, else the password database
std::string DataHome();      // $XDG_DATA_HOME or ~/.local/share
std::string ConfigHome();    // $XDG_CONFIG_HOME or ~/.config
std::string CacheHome();     // $XDG_CACHE_HOME or ~/.cache
// $XDG_RUNTIME_DIR, or a 0700 folder /tmp/quorvane-runtime-<uid> owned by
// the user (created when missing).
std::string RuntimeDir();

// XDG user folders from $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DESKTOP_DIR,
// XDG_TEMPLATES_DIR, XDG_DOCUMENTS_DIR), else ~/Desktop, ~/Templates,
// ~/Documents.
std::string DesktopDir();
std::string TemplatesDir();
std::string DocumentsDir();

std::string ApplicationsDir();  // DataHome()/applications (the menu)
std::string AutostartDir();     // ConfigHome()/autostart
std::string InstallRoot();      // ~/.local/opt (per-user program installs)

// The product's folders: DataHome()/Hollorin/Quorvane and
// ConfigHome()/Hollorin/Quorvane.
std::string ProductDataDir();
std::string ProductConfigDir();

// Creates `path` and its parents; true when it exists as a folder afterwards.
bool MakeDirs(const std::string& path, unsigned int mode = 0755);

// Writes `text` to a temporary file beside `path` with `mode` and renames it
// into place, so readers see the old or the new file, never a half.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned int mode);

}  // namespace xdg
}  // namespace platform
