#pragma once

// Folders of the user and of the running program, and small path helpers.
// Linux forms: "/" separators; the user's application-data folder is
// $XDG_DATA_HOME (default ~/.local/share), under which the product keeps
// Hollorin/Quorvane.  Paths are read from the environment on every call.
#include <string>

#include "common/Export.h"

namespace common {

// Buffer getters: build the path, then copy at most size - 1 characters and a
// terminating zero into `buffer` (a longer path is cut and the getter still
// answers true).  A size of 0 or a null buffer writes nothing.
//
// $XDG_DATA_HOME (the application-data folder); the token is ignored.
TALLOMIR_NO_EXPORT bool GetAppDataDir(wchar_t* buffer, unsigned long size, void* token = nullptr);
// The running program's executable (/proc/self/exe).
TALLOMIR_NO_EXPORT bool GetAppPath(wchar_t* buffer, unsigned long size);
// Its folder, without trailing "/"; false when there is no component to drop.
TALLOMIR_EXPORT bool GetAppDir(wchar_t* buffer, unsigned long size);
// The executable's file name without folder and extension.
TALLOMIR_NO_EXPORT bool GetAppName(wchar_t* buffer, unsigned long size);
// $WINDIR or null (no such folder on Linux unless the variable is set).
TALLOMIR_NO_EXPORT const wchar_t* GetWinDir();

// std::wstring forms of the getters above (empty on failure).
TALLOMIR_EXPORT std::wstring AppDataDir();
TALLOMIR_EXPORT std::wstring ProgramFilesDir();
TALLOMIR_EXPORT std::wstring AppPath();
TALLOMIR_EXPORT std::wstring AppDir();

// The product's folders: <application data>/Hollorin/<product>/<sub> with
// sub "Persistent", "log", "image" or "dump_files"; created with their
// parents when `create`; empty when the application-data folder is unknown.
TALLOMIR_EXPORT std::wstring GetPersistentFolder(const wchar_t* product, bool create);
TALLOMIR_NO_EXPORT std::wstring GetLogFolder(const wchar_t* product, bool create);
TALLOMIR_NO_EXPORT std::wstring GetImageFolder(const wchar_t* product, bool create);
TALLOMIR_NO_EXPORT std::wstring GetDumpFolder(const wchar_t* product, bool create);
// <application data>/Hollorin/Quorvane, without trailing "/".
TALLOMIR_EXPORT std::wstring GetProductDataFolder();

// Joins folder and file with one "/" ("\" counts as a separator too); an
// absolute file replaces the folder; "." and ".." parts are resolved.
TALLOMIR_EXPORT std::wstring PathCombine1(const wchar_t* folder, const wchar_t* file);
// The path itself when it is a folder, else the path without its last part.
TALLOMIR_NO_EXPORT std::wstring PathFindFolder(const wchar_t* path);
// Non-empty and names an existing file or folder.
TALLOMIR_EXPORT bool IsPathFileExisting(const wchar_t* path);
TALLOMIR_EXPORT bool IsDir(const wchar_t* path);
// An absolute path whose nearest existing folder lies on a local, writable
// file system (the Linux form of "a fixed disk").
TALLOMIR_NO_EXPORT bool IsValidDriver(const wchar_t* path);
// Every occurrence of `from` replaced by `to`, searching on after each
// inserted text.
TALLOMIR_EXPORT std::wstring TrimBackslash(const std::wstring& text, const std::wstring& from, const std::wstring& to);

// Special folder ids (Windows CSIDL values) and their Linux folders.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_STARTMENU = 0x000b;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_STARTUP = 0x0018;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
// The folder of a special folder id; empty for ids without a Linux folder.
// "All users" folders are the current user's (a per-user installation).
// `redirect` only matters for CSIDL_SYSTEM, which has no 32-bit twin here.
TALLOMIR_EXPORT std::wstring GetSpecialFolderPath(int csidl, bool redirect);

// Expands "^%257%rest" (ProgramData), "^%258%rest" (program files),
// "%firefox%..." (the first Firefox profile's cache) and "%VAR%" environment
// references in place; other paths stay unchanged.
TALLOMIR_NO_EXPORT void EnvironmentPathConver(std::wstring& path, bool use_special_folder, bool program_files_x86);

}  // namespace common
