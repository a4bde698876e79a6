#pragma once

// Shortcuts as XDG desktop entries.  A shortcut name such as "Quorvane.lnk"
// becomes the file "Quorvane.desktop".  Folders (per user: the installation
// is the user's own):
//   0 desktop          XDG desktop folder
//   1 quick launch     none on Linux: creating is a no-op
//   2 startup          $XDG_CONFIG_HOME/autostart
//   3 program folder   $XDG_DATA_HOME/applications/<folder name> (menu)
//   4 start menu       $XDG_DATA_HOME/applications
//   5 taskbar          pins are no-ops; the path is the desktop's
// As on current Windows (where the version test gates it), no separate
// start-menu link is made: the program folder fills the applications menu.
#include <string>

#include "common/Export.h"

namespace common {

enum LinkType {
  kLinkDesktop = 0,
  kLinkQuickLaunch = 1,
  kLinkStartup = 2,
  kLinkProgramFolder = 3,
  kLinkStartMenu = 4,
  kLinkTaskbar = 5,
};

// Never restarts the computer; answers 0 (the privilege "cannot be had").
TALLOMIR_NO_EXPORT int RebootSystem();

// Writes one desktop entry: Exec = target and arguments (Windows command-line
// rules), Path = the target's folder, Icon = the given picture (a program's
// icon, "program,0", or none is the product's theme icon), Comment when given.  The file
// is executable (0755) so desktops trust it.  Each step is logged.
TALLOMIR_EXPORT bool CreateLinkIcon(std::wstring target, std::wstring shortcut_file, std::wstring arguments, std::wstring icon,
                                    std::wstring description);
TALLOMIR_EXPORT void CreateShortcut(int type, std::wstring target, std::wstring name, std::wstring arguments, std::wstring icon,
                                    std::wstring folder_name);
TALLOMIR_NO_EXPORT int DeleteShortcut(int type, std::wstring& folder, std::wstring& name, std::wstring folder_name);
TALLOMIR_EXPORT void GetShortcutPath(int type, std::wstring& path);
TALLOMIR_EXPORT std::wstring GetFolder(int type);
// The file a shortcut `name` has in `folder`.
TALLOMIR_EXPORT std::wstring ShortcutFile(const std::wstring& folder, const std::wstring& name);

TALLOMIR_EXPORT void CreateDesktopShortcut(std::wstring target, std::wstring name);
TALLOMIR_EXPORT void CreateStartMenuShortcut(std::wstring target, std::wstring name);
TALLOMIR_EXPORT void CreateStartMenuProgramFolder(std::wstring folder, std::wstring target, std::wstring name, std::wstring arguments,
                                                  std::wstring icon);
TALLOMIR_EXPORT void CreateTaskbarShortcut(std::wstring folder, std::wstring name);
TALLOMIR_EXPORT void DeleteQuicklaunchShortcut(std::wstring name);
TALLOMIR_EXPORT void DeleteStartMenuProgramFolder(std::wstring folder_name);
TALLOMIR_EXPORT void DeleteTaskbarShortcut(std::wstring folder, std::wstring name);

}  // namespace common
