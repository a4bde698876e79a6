/*
 * Writes and removes desktop entries that serve as shortcuts on the desktop and in the application
 * menu. CreateShortcut and DeleteShortcut choose a folder by link type; the creating side ends in
 * CreateLinkIcon, which fills an entry and writes it. Both sides derive the file path through
 * ShortcutFile, so a shortcut is found again under the name it was created with. Some link types
 * have no counterpart here, and their functions do nothing. CreateLinkIcon reports a failed write,
 * but the functions built on it drop that result.
 */
#include "common/Shortcut.h"

#include <unistd.h>

#include "base/ProgramLog.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/Processes.h"
#include "platform/Xdg.h"

namespace common {
namespace {

// "\" and "/" both separate; doubled separators collapse.
std::wstring NormalisePath(const std::wstring& path) {
  // One replacement pass can leave a new pair behind, as when four slashes become two, so the loop
  // below runs until none is left.
  std::wstring out = TrimBackslash(path, L"\\", L"/");
  while (out.find(L"//") != std::wstring::npos) out = TrimBackslash(out, L"//", L"/");
  return out;
}

std::wstring ProgramPath(const std::wstring& target) {
  return s2ws(platform::process::ResolveProgramPath(ws2s(target)));
}

std::wstring DisplayName(const std::wstring& name) {
  // Reduces a path or file name to the visible name: "C:\Links\Tool.lnk" gives "Tool". The two
  // endings are tested in turn, so "Tool.desktop.lnk" gives "Tool" as well. A name that is nothing
  // but the ending is kept, so the result does not become empty that way.
  std::wstring base = name.substr(name.find_last_of(L"/\\") == std::wstring::npos ? 0 : name.find_last_of(L"/\\") + 1);
  if (base.size() > 4 && to_lower(base.substr(base.size() - 4)) == L".lnk") base.resize(base.size() - 4);
  if (base.size() > 8 && base.substr(base.size() - 8) == L".desktop") base.resize(base.size() - 8);
  return base;
}

// A picture a desktop can show as an icon, by its extension.
bool IsPictureFile(const std::wstring& path) {
  const std::wstring lower = to_lower(path);
  for (const wchar_t* ext : {L".png", L".svg", L".xpm"}) {
    const std::wstring e(ext);
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

void RemoveFile(const std::wstring& path) {
  if (IsPathFileExisting(path.c_str())) ForceRemoveFile(path.c_str());
}

// A folder name below the menu: no "..", no absolute path.
bool SafeFolderName(const std::wstring& folder) {
  // Callers append the folder to the applications folder, so a leading slash is accepted:
  // "/Quorvane/" names a folder below it. A name of slashes alone is refused, because it would
  // stand for the applications folder itself. Two dots in a row are refused anywhere, even in
  // "a..b".
  const std::wstring f = NormalisePath(folder);
  if (f.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : f) {
    if (c != L'/') return true;
  }
  return false;
}

}  // namespace

int RebootSystem() { return 0; }

// The name may be a full path or carry an ending, since DisplayName strips both before the file
// name is formed.
std::wstring ShortcutFile(const std::wstring& folder, const std::wstring& name) {
  const std::wstring file = s2ws(platform::desktop::FileNameFor(ws2s(DisplayName(name))));
  return NormalisePath(folder + L"/" + file);
}

bool CreateLinkIcon(std::wstring target, std::wstring shortcut_file, std::wstring arguments, std::wstring icon,
                    std::wstring description) {
  const std::wstring program = ProgramPath(NormalisePath(target));
  WriteProgramLogNoMask(L"CreateLinkIcon sDstFileTrimed = %s", program.c_str());
  platform::desktop::Entry entry;
  entry.exec.push_back(ws2s(program));
  const std::size_t slash = program.rfind(L'/');
  // A program directly under the root, with its only slash at position 0, gets no working
  // directory.
  if (slash != std::wstring::npos && slash > 0) {
    entry.working_dir = ws2s(program.substr(0, slash));
    WriteProgramLogNoMask(L"CreateLinkIcon szDirectory = %s", program.substr(0, slash).c_str());
  }
  if (!arguments.empty()) {
    WriteProgramLogNoMask(L"CreateLinkIcon sParam = %s", arguments.c_str());
    // The first exec element is the program; each split argument follows as an element of its own.
    for (const std::wstring& a : platform::SplitCommandLine(arguments)) entry.exec.push_back(ws2s(a));
  }
  if (!description.empty()) {
    WriteProgramLogNoMask(L"CreateLinkIcon sDec = %s", description.c_str());
    entry.comment = ws2s(description);
  }
  // Without an icon, or with a program's ("program,0"), a shortcut shows the
  // program's own icon: here the product's icon in the theme.
  entry.icon = platform::desktop::kProductIcon;
  if (!icon.empty()) {
    std::wstring icon_path = NormalisePath(icon);
    const std::size_t comma = icon_path.rfind(L',');  // "path,0": the index has no meaning here
    // Only digits and minus signs after the last comma count as an index. "/opt/a/logo.png,0"
    // becomes "/opt/a/logo.png" and is used, "a,b.png" stays whole, and "C:\app\tool.exe,0" loses
    // its index but is no picture, so the theme icon stays.
    if (comma != std::wstring::npos && comma + 1 < icon_path.size() &&
        icon_path.find_first_not_of(L"0123456789-", comma + 1) == std::wstring::npos) {
      icon_path.resize(comma);
    }
    WriteProgramLogNoMask(L"CreateLinkIcon sIconTrimed = %s", icon_path.c_str());
    if (IsPictureFile(icon_path)) entry.icon = ws2s(ProgramPath(icon_path));
  }
  const std::wstring file = NormalisePath(shortcut_file);
  const std::size_t cut = file.rfind(L'/');
  // Only the folder of the requested file is kept; its last part is formed anew, so a request for
  // "Tool.lnk" is saved under a desktop entry's file name. Without a folder the result is relative
  // to the current directory.
  const std::wstring save = cut == std::wstring::npos ? s2ws(platform::desktop::FileNameFor(ws2s(DisplayName(file))))
                                                      : ShortcutFile(file.substr(0, cut), file);
  WriteProgramLogNoMask(L"CreateLinkIcon sSavePathTrimed = %s", save.c_str());
  entry.name = ws2s(DisplayName(shortcut_file));
  // The file is made executable because some desktops start an entry from the desktop folder only
  // then.
  if (!platform::desktop::Write(ws2s(save), entry, 0755)) {
    WriteProgramLogNoMask(L"CreateLinkIcon ppf->Save fail : hres = %d", -1);
    return false;
  }
  return true;
}

std::wstring GetFolder(int type) {
  switch (type) {
    case kLinkDesktop: return s2ws(platform::xdg::DesktopDir());
    case kLinkQuickLaunch: return AppDataDir() + L"/Microsoft/Internet Explorer/Quick Launch";
    case kLinkStartMenu: return s2ws(platform::xdg::ApplicationsDir());
    default: return std::wstring();
  }
}

// An unknown type leaves `path` untouched, whereas GetFolder returns an empty text. The taskbar
// shares the desktop's folder, and the program folder shares the menu's.
void GetShortcutPath(int type, std::wstring& path) {
  switch (type) {
    case kLinkDesktop:
    case kLinkTaskbar: path = s2ws(platform::xdg::DesktopDir()); break;
    case kLinkQuickLaunch: path = GetFolder(kLinkQuickLaunch); break;
    case kLinkStartup: path = s2ws(platform::xdg::AutostartDir()); break;
    case kLinkProgramFolder:
    case kLinkStartMenu: path = s2ws(platform::xdg::ApplicationsDir()); break;
    default: break;
  }
}

void CreateDesktopShortcut(std::wstring target, std::wstring name) {
  CreateLinkIcon(target, ShortcutFile(GetFolder(kLinkDesktop), name), L"", L"", L"");
}

// There is no quick-launch bar.

// Skipped as on Windows Vista and later: the program folder is the menu entry.
void CreateStartMenuShortcut(std::wstring, std::wstring) {}

void CreateStartMenuProgramFolder(std::wstring folder, std::wstring target, std::wstring name, std::wstring arguments,
                                  std::wstring icon) {
  if (!SafeFolderName(folder)) return;
  const std::wstring dir = NormalisePath(s2ws(platform::xdg::ApplicationsDir()) + L"/" + folder);
  // The folder has to exist before the entry is written into it.
  MakeSureDirPathExist(dir.c_str());
  CreateLinkIcon(target, ShortcutFile(dir, name), arguments, icon, L"");
}

// Pinning belongs to the desktop environment.
void CreateTaskbarShortcut(std::wstring, std::wstring) {}

void CreateShortcut(int type, std::wstring target, std::wstring name, std::wstring arguments, std::wstring icon,
                    std::wstring folder_name) {
  // Arguments and icon reach only the program-folder entry; a desktop shortcut is made from target
  // and name alone. A type without a case, such as kLinkStartup, creates nothing.
  switch (type) {
    case kLinkDesktop: CreateDesktopShortcut(target, name); break;
    case kLinkQuickLaunch: break;  // Windows XP only
    case kLinkProgramFolder:
      CreateStartMenuProgramFolder(L"/" + (folder_name.empty() ? std::wstring(L"Quorvane") : folder_name) + L"/",
                                   target, name, arguments, icon);
      break;
    case kLinkStartMenu: CreateStartMenuShortcut(target, name); break;
    case kLinkTaskbar: CreateTaskbarShortcut(target, name); break;
    default: break;
  }
}

// Nothing here creates such a shortcut, but a file already in that folder is still removed.
void DeleteQuicklaunchShortcut(std::wstring name) { RemoveFile(ShortcutFile(GetFolder(kLinkQuickLaunch), name)); }

void DeleteStartMenuProgramFolder(std::wstring folder_name) {
  // The same default as in CreateShortcut, so an empty name finds the folder that was created for
  // an empty name.
  const std::wstring name = folder_name.empty() ? std::wstring(L"Quorvane") : folder_name;
  // This test must come before the delete: with "/" as the name, `dir` would be the whole
  // applications folder.
  if (!SafeFolderName(name)) return;
  const std::wstring dir = NormalisePath(s2ws(platform::xdg::ApplicationsDir()) + L"/" + name);
  if (IsDir(dir.c_str())) DeleteDirectory(dir.c_str(), false);
}

void DeleteTaskbarShortcut(std::wstring folder, std::wstring name) { RemoveFile(ShortcutFile(folder, name)); }

// `folder` is used for the taskbar type only and `folder_name` for the program folder only. The
// result is 0 whether or not a file was removed.
int DeleteShortcut(int type, std::wstring& folder, std::wstring& name, std::wstring folder_name) {
  switch (type) {
    case kLinkDesktop: RemoveFile(ShortcutFile(GetFolder(kLinkDesktop), name)); break;
    case kLinkQuickLaunch: DeleteQuicklaunchShortcut(name); break;
    case kLinkProgramFolder: DeleteStartMenuProgramFolder(folder_name); break;
    case kLinkStartMenu: RemoveFile(ShortcutFile(GetFolder(kLinkStartMenu), name)); break;
    case kLinkTaskbar: DeleteTaskbarShortcut(folder, name); break;
    default: break;
  }
  return 0;
}

}  // namespace common
