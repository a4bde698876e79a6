#pragma once

// Processes, the single-instance mutex, the shut-down watchdog, and file and
// folder helpers.  Linux forms:
//  - processes are found in /proc and only those of the same user count; a
//    process is named by its executable's file name (a name given with a
//    Windows ".exe" ending also matches the executable without it);
//  - ending processes by name touches only processes whose executable lies in
//    the given folder (when a path is given) or in the program's own folder
//    or the install root (when only a file name is given);
//  - named mutexes are flock lock files in $XDG_RUNTIME_DIR;
//  - programs start with posix_spawn; a Windows parameter string is split
//    into arguments by the Windows rules (platform/CommandLine.h).
#include <string>
#include <vector>

#include "common/Export.h"

namespace common {

// ---- processes ----
TALLOMIR_EXPORT bool CheckExeIsRunning(const wchar_t* exe_name);   // exact (case-sensitive) file name
TALLOMIR_EXPORT unsigned long GetProcessID(const wchar_t* path);   // file name without regard to case; 0 when none
TALLOMIR_NO_EXPORT bool IsAppExist(const wchar_t* mutex_name);
// A handle for the life of the process (release with CloseAppMutex); null
// when another holder (this process included) has the mutex.
TALLOMIR_EXPORT void* CreateAppMutex(const wchar_t* mutex_name);
TALLOMIR_EXPORT void CloseAppMutex(void* handle);
// False when no such process runs.  Raising another program's window is the
// single-instance socket's business on Linux, so nothing else happens.
TALLOMIR_NO_EXPORT bool ShowApp(const wchar_t* path);
TALLOMIR_NO_EXPORT bool TerminateApp(const wchar_t* path);            // always true
TALLOMIR_EXPORT bool TerminateAppIgnoreSelf(const wchar_t* path);  // always true
// Starts the program (its folder as working folder) with the parameters split
// by the Windows rules; waits for its end when asked.  `show` has no effect.
TALLOMIR_EXPORT bool ExecuteExe(const wchar_t* program, const wchar_t* parameters, bool wait, bool show);
TALLOMIR_NO_EXPORT bool LauncherApp(const wchar_t* program, const wchar_t* arguments, bool wait, unsigned long show);
// The watchdog: after `milliseconds` the process ends with exit code -1 (255)
// unless CancelTerminateSelf came first.  Measured on the monotonic clock.
TALLOMIR_EXPORT void* ForceTerminateSelf(int milliseconds);
TALLOMIR_EXPORT void CancelTerminateSelf(void* watchdog);
// dlopen/dlsym; the library stays loaded.
TALLOMIR_NO_EXPORT void* LibraryContainsInterface(const wchar_t* library, const char* export_name);

// ---- files and folders ----
// Copies a file.  The target is replaced through a temporary file and a
// rename, so a target that a running program uses keeps working for that
// program and is never seen half-written.
TALLOMIR_EXPORT bool CopyFileExW(const wchar_t* source, const wchar_t* target, int fail_if_exists);
TALLOMIR_NO_EXPORT bool CopyDirectory(const wchar_t* source, const wchar_t* target);
// Deletes a file or a folder with everything in it (into the XDG trash when
// `allow_undo`).  Refuses "/", the home folder and its ancestors.
TALLOMIR_EXPORT bool DeleteDirectory(const wchar_t* path, bool allow_undo);
TALLOMIR_EXPORT bool ForceRemoveFile(const wchar_t* path);
TALLOMIR_EXPORT int GetFileSize(const wchar_t* path);  // whole kilobytes
TALLOMIR_EXPORT bool MakeSureDirPathExist(const wchar_t* path);
// Appends the file's lines (UTF-8, without line ends; "\r\n" counts as one
// end) to `lines`: a line longer than 126 bytes gives several entries of at
// most 126 bytes, never splitting a UTF-8 sequence; the text after the last
// line feed is one more entry (so a file ending with a line feed gives a last
// empty entry).  False when the file cannot be opened.
TALLOMIR_EXPORT bool ReadFileByRow(const wchar_t* path, std::vector<std::wstring>& lines);

// The installer's marker file; a program folder is removed by DelSelf only
// when it holds this file.
constexpr const wchar_t* kInstallMarkerFile = L".quorvane-install";
// Removes the running program's file, or with `whole_folder` its folder and
// everything in it.  The folder is removed only when it holds the marker
// file, lies strictly inside the install root (ProgramFilesDir) and is not
// "/", the home folder or an ancestor of it.  True when something was removed.
TALLOMIR_NO_EXPORT bool DelSelf(bool whole_folder);

}  // namespace common
