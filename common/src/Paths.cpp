/*
 * Finds the program's folders and files and works on path text, with wide strings on the outside
 * and UTF-8 for the system calls. AppPath and AppDir come from the running executable's link,
 * though a folder set through the seam takes priority in AppDir. The data, log, image and dump
 * folders are built under AppDataDir. Failures mostly show as an empty string, and the buffer
 * versions copy the same results out. EnvironmentPathConver expands placeholders at the start of a
 * configured path.
 */
#include "common/Paths.h"

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "common/Strings.h"
#include "TestSeam.h"
#include "platform/Ini.h"
#include "platform/Xdg.h"
#include "WideText.h"

namespace common {
namespace {

// Never destroyed: read by task threads that may run while the process exits.
std::mutex& OverrideLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

std::wstring& AppDirOverride() {
  static std::wstring* const folder = new std::wstring;
  return *folder;
}

// Text that is too long is cut and still terminated: abcdef with size 4 gives abc. A null buffer
// or a zero size counts as success and writes nothing.
bool CopyOut(const std::wstring& text, wchar_t* buffer, unsigned long size) {
  if (!buffer || size == 0) return true;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = L'\0';
  return true;
}

// Unlike CopyOut alone, this reports an empty text as failure and leaves the buffer as it was.
bool CopyIfKnown(const std::wstring& text, wchar_t* buffer, unsigned long size) {
  if (text.empty()) return false;
  return CopyOut(text, buffer, size);
}

using widetext::Utf8;
using widetext::Wide;

std::wstring ExePath() {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return std::wstring();
  return Wide(std::string(buffer, static_cast<std::size_t>(n)));
}

// A null product selects the default folder name. The path is returned whether or not the folders
// could be made, so a result does not prove that the folder exists.
std::wstring ProductFolder(const wchar_t* product, const wchar_t* sub, bool create) {
  const std::wstring data = AppDataDir();
  if (data.empty()) return std::wstring();
  const std::wstring folder = data + L"/Hollorin/" + (product ? product : L"Quorvane") + L"/" + sub;
  if (create) platform::xdg::MakeDirs(ws2s(folder));
  return folder;
}

// Lexical clean-up: "/" separators, "." dropped, ".." removes its parent.
std::wstring Normalise(const std::wstring& path) {
  std::wstring p = path;
  for (wchar_t& c : p) {
    if (c == L'\\') c = L'/';
  }
  const bool absolute = !p.empty() && p[0] == L'/';
  std::vector<std::wstring> parts;
  std::wstring part;
  // The added slash closes the last part, which would otherwise be left in the buffer and lost.
  for (wchar_t c : p + L"/") {
    if (c != L'/') {
      part += c;
      continue;
    }
    if (part == L"..") {
      // A relative path keeps leading parents it cannot resolve, while an absolute one drops them
      // at the root: a/../../b becomes ../b, and /../b becomes /b. No disk access takes place, so
      // symbolic links are not followed.
      if (!parts.empty() && parts.back() != L"..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    part.clear();
  }
  std::wstring out = absolute ? L"/" : L"";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? L"/" : L"") + parts[i];
  return out;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool GetAppDataDir(wchar_t* buffer, unsigned long size, void*) { return CopyIfKnown(AppDataDir(), buffer, size); }

bool GetAppPath(wchar_t* buffer, unsigned long size) { return CopyOut(AppPath(), buffer, size); }

bool GetAppDir(wchar_t* buffer, unsigned long size) {
  const std::wstring dir = AppDir();
  if (dir.empty()) return false;
  return CopyOut(dir, buffer, size);
}

bool GetAppName(wchar_t* buffer, unsigned long size) {
  const std::wstring path = AppPath();
  std::wstring name = path.substr(path.rfind(L'/') == std::wstring::npos ? 0 : path.rfind(L'/') + 1);
  const std::size_t dot = name.rfind(L'.');
  // Cuts the last extension, so tool.bin becomes tool. A dot in first place is kept, or a name
  // such as .tool would become empty.
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return CopyOut(name, buffer, size);
}

const wchar_t* GetWinDir() {
  // Every text handed out stays valid for the process's life, also when the
  // variable changes later.
  static std::mutex lock;
  // Set nodes do not move when others are added, so earlier pointers stay valid. The set is never
  // freed, and a repeated value reuses its entry.
  static std::set<std::wstring>* values = new std::set<std::wstring>;
  const char* env = std::getenv("WINDIR");
  if (!env) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  return values->insert(Wide(env)).first->c_str();
}

std::wstring AppDataDir() { return Wide(platform::xdg::DataHome()); }

std::wstring ProgramFilesDir() { return Wide(platform::xdg::InstallRoot()); }

std::wstring AppPath() { return ExePath(); }

std::wstring AppDir() {
  {
    // The inner block releases the lock before the link is read.
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!AppDirOverride().empty()) return AppDirOverride();
  }
  const std::wstring path = ExePath();
  const std::size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return std::wstring();
  // For a program directly under the root, cutting at the slash would leave nothing, so the root
  // is returned.
  return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

std::wstring GetPersistentFolder(const wchar_t* product, bool create) {
  return ProductFolder(product, L"Persistent", create);
}
std::wstring GetLogFolder(const wchar_t* product, bool create) { return ProductFolder(product, L"log", create); }
std::wstring GetImageFolder(const wchar_t* product, bool create) { return ProductFolder(product, L"image", create); }
std::wstring GetDumpFolder(const wchar_t* product, bool create) {
  return ProductFolder(product, L"dump_files", create);
}

std::wstring GetProductDataFolder() { return Wide(platform::xdg::ProductDataDir()); }

// An absolute file replaces the folder altogether. Backslashes are turned first so that a leading
// one counts as absolute too. /a/b with ..\c gives /a/c.
std::wstring PathCombine1(const wchar_t* folder, const wchar_t* file) {
  const std::wstring f = folder ? folder : L"";
  std::wstring name = file ? file : L"";
  for (wchar_t& c : name) {
    if (c == L'\\') c = L'/';
  }
  if (!name.empty() && name[0] == L'/') return Normalise(name);
  if (f.empty()) return Normalise(name);
  return Normalise(f + L"/" + name);
}

std::wstring PathFindFolder(const wchar_t* path) {
  if (!path) return std::wstring();
  const std::wstring p = path;
  if (IsDir(path)) return p;
  const std::size_t slash = p.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return std::wstring();
  return slash == 0 ? std::wstring(L"/") : p.substr(0, slash);
}

bool IsPathFileExisting(const wchar_t* path) {
  if (!path || !*path) return false;
  struct stat st;
  return stat(Utf8(path).c_str(), &st) == 0;
}

bool IsDir(const wchar_t* path) {
  if (!path || !*path) return false;
  struct stat st;
  return stat(Utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks whether the file system that holds the path is mounted writable. The path need not exist,
// and the user's own permissions are not tested.
bool IsValidDriver(const wchar_t* path) {
  if (!path || path[0] != L'/') return false;
  std::string p = Utf8(path);
  struct stat st;
  // Climbs to the nearest existing parent, because statvfs needs an existing path: for a missing
  // /a/b/c it tries /a/b, then /a, then the root.
  while (stat(p.c_str(), &st) != 0) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  struct statvfs fs;
  return statvfs(p.c_str(), &fs) == 0 && !(fs.f_flag & ST_RDONLY);
}

// Replaces each occurrence of one text by another. The search goes on after the inserted text, so
// a replacement that contains the searched text cannot loop forever. An empty search text would
// match everywhere, so it returns the input unchanged.
std::wstring TrimBackslash(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
  std::wstring out = text;
  if (from.empty()) return out;
  std::size_t pos = 0;
  while ((pos = out.find(from, pos)) != std::wstring::npos) {
    out.replace(pos, from.size(), to);
    pos += to.size();
  }
  return out;
}

// The unnamed flag has no effect: folders are not created here. An unlisted id gives an empty
// string.
std::wstring GetSpecialFolderPath(int csidl, bool) {
  using namespace platform::xdg;
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY: return Wide(DesktopDir());
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS: return Wide(ApplicationsDir());
    case CSIDL_STARTUP:
    case CSIDL_COMMON_STARTUP: return Wide(AutostartDir());
    case CSIDL_PERSONAL: return Wide(DocumentsDir());
    case CSIDL_TEMPLATES: return Wide(TemplatesDir());
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return Wide(DataHome());
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86: return Wide(InstallRoot());
    case CSIDL_SYSTEM: return L"/usr/bin";
    default: return std::wstring();
  }
}

// Handles three forms, tested in this order: a name between ^% and a later %, the %firefox%
// prefix, and plain %NAME% variables. Paths that start in another way are left unchanged.
void EnvironmentPathConver(std::wstring& path, bool use_special_folder, bool program_files_x86) {
  if (path.size() > 2 && path[0] == L'^' && path[1] == L'%') {
    // The last percent sign ends the name, so a further one in the rest of the path would become
    // part of the name. If the opening sign is the last one, the path stays as written.
    const std::size_t last = path.rfind(L'%');
    if (last <= 1) return;
    std::wstring name = path.substr(2, last - 2);
    const std::wstring rest = path.substr(last + 1);
    // The numbers are aliases: ^%257%/x has its last percent at index 5, which gives the name 257
    // and the rest /x, and is then treated as ProgramData.
    if (name == L"257") name = L"ProgramData";
    if (name == L"258") name = L"ProgramFile";
    std::wstring folder;
    if (name == L"ProgramData") {
      const std::string env = Env("ProgramData");
      folder = (use_special_folder || env.empty()) ? GetSpecialFolderPath(CSIDL_COMMON_APPDATA, false) : Wide(env);
    } else if (name == L"ProgramFile") {
      folder = GetSpecialFolderPath(program_files_x86 ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES, false);
    }
    // An unknown name leaves the folder empty, so just the rest of the path remains.
    path = folder + rest;
    return;
  }
  if (path.compare(0, 9, L"%firefox%") == 0) {
    const std::string home = platform::xdg::Home();
    platform::IniDocument ini;
    ini.Load(home + "/.mozilla/firefox/profiles.ini");
    std::string profile = platform::ProfileString(ini, "Profile0", "Path", "");
    const std::wstring cache = Wide(platform::xdg::CacheHome()) + L"/mozilla/firefox/";
    // Replaces the whole path, including any text after the prefix. Without a readable profile
    // entry, the result is the cache folder directly under the browser's own folder.
    path = cache + Wide(profile) + (profile.empty() ? L"" : L"/") + L"cache";
    return;
  }
  if (!path.empty() && path[0] == L'%') {
    std::wstring out;
    std::size_t i = 0;
    while (i < path.size()) {
      const std::size_t close = path[i] == L'%' ? path.find(L'%', i + 1) : std::wstring::npos;
      if (close == std::wstring::npos) {
        out += path[i++];
        continue;
      }
      const std::string name = ws2s(path.substr(i + 1, close - i - 1));
      const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
      if (value) {
        out += Wide(value);
        i = close + 1;
      } else {
        out += path.substr(i, close - i);  // unknown names stay as written
        // The closing sign is looked at again as a possible opening one. If NOPE is unset,
        // %NOPE%HOME% keeps %NOPE and then expands %HOME%.
        i = close;
      }
    }
    path = out;
  }
}

namespace seam {

// Setting an empty folder removes the override, because AppDir tests it for emptiness.
void SetAppDir(const std::wstring& folder) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  AppDirOverride() = folder;
}

}  // namespace seam
}  // namespace common
