#pragma once

// XDG base and user folders, read from the environment on every call (tests
// give each case a fresh HOME).  UTF-8 paths without trailing "/"; empty
// when neither the variable nor HOME is set.
#include <string>

#include "platform/Export.h"

namespace platform {
namespace xdg {

TALLOMIR_EXPORT std::string Home();          // $HOME, else the password database
TALLOMIR_EXPORT std::string DataHome();      // $XDG_DATA_HOME or ~/.local/share
TALLOMIR_EXPORT std::string ConfigHome();    // $XDG_CONFIG_HOME or ~/.config
TALLOMIR_EXPORT std::string CacheHome();     // $XDG_CACHE_HOME or ~/.cache
// $XDG_RUNTIME_DIR, or PrivateTempDir().
TALLOMIR_EXPORT std::string RuntimeDir();
// A 0700 folder /tmp/quorvane-runtime-<uid> owned by the user (created when
// missing); empty when the path holds anything else.
TALLOMIR_EXPORT std::string PrivateTempDir();

// XDG user folders from $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DESKTOP_DIR,
// XDG_TEMPLATES_DIR, XDG_DOCUMENTS_DIR), else ~/Desktop, ~/Templates,
// ~/Documents.
TALLOMIR_EXPORT std::string DesktopDir();
TALLOMIR_EXPORT std::string TemplatesDir();
TALLOMIR_EXPORT std::string DocumentsDir();

TALLOMIR_EXPORT std::string ApplicationsDir();  // DataHome()/applications (the menu)
TALLOMIR_EXPORT std::string AutostartDir();     // ConfigHome()/autostart
TALLOMIR_EXPORT std::string InstallRoot();      // ~/.local/opt (per-user program installs)

// The product's folders: DataHome()/Hollorin/Quorvane and
// ConfigHome()/Hollorin/Quorvane.
TALLOMIR_EXPORT std::string ProductDataDir();
TALLOMIR_EXPORT std::string ProductConfigDir();

// Creates `path` and its parents; true when it exists as a folder afterwards.
TALLOMIR_EXPORT bool MakeDirs(const std::string& path, unsigned int mode = 0755);

// Writes `text` to a temporary file beside `path` with `mode` and renames it
// into place, so readers see the old or the new file, never a half.
TALLOMIR_EXPORT bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned int mode);

}  // namespace xdg
}  // namespace platform
