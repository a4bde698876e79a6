/*
 * Starts, finds and ends processes of the current user, holds named locks for running
 * applications, and can end or delete the program itself. Wide paths are turned into UTF-8, and
 * the process list is read afresh for each question, so an answer may be out of date once it is
 * returned. CreateAppMutex and ForceTerminateSelf return untyped handles that the caller owns: the
 * first goes to CloseAppMutex, the second to CancelTerminateSelf, since each casts back to its own
 * type.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "base/ProgramLog.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "platform/CommandLine.h"
#include "platform/Processes.h"
#include "platform/Xdg.h"
#include "WideText.h"

namespace fs = std::filesystem;

namespace common {
namespace {

namespace proc = platform::process;

using widetext::Utf8;

// The file-name part of a path written with either separator.
std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A bare name gives an empty result, which Candidates reads as no folder given. A file directly
// under the root keeps the slash: "/tool" gives "/", while "/opt/app/tool" gives "/opt/app".
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

bool Start(const wchar_t* program, const wchar_t* parameters, bool wait) {
  if (!program || !*program) return false;
  // Resolved first, because the child's working directory is taken from the resolved path.
  const std::string path = proc::ResolveProgramPath(Utf8(program));
  std::vector<std::string> args;
  if (parameters) {
    for (const std::wstring& a : platform::SplitCommandLine(parameters)) args.push_back(ws2s(a));
  }
  proc::SpawnOptions options;
  options.working_dir = FolderOf(path);
  options.wait = wait;
  return proc::Spawn(path, args, options);
}

// Processes named like `path` that the caller may end: same user, executable
// in the given folder, or (for a bare name) in the program's folder or below
// the install root.
std::vector<proc::Info> Candidates(const wchar_t* path, bool ignore_case) {
  std::vector<proc::Info> found;
  if (!path || !*path) return found;
  const std::string given = Utf8(path);
  const std::string name = FileNameOf(given);
  std::vector<std::string> folders;
  const std::string folder = FolderOf(given);
  if (!folder.empty()) {
    folders.push_back(folder);
  } else {
    folders.push_back(ws2s(AppDir()));
    folders.push_back(platform::xdg::InstallRoot());
  }
  for (const proc::Info& p : proc::SameUserProcesses()) {
    if (!proc::NameMatches(p.name, name, ignore_case)) continue;
    for (const std::string& f : folders) {
      if (proc::IsInFolder(p.exe, f)) {
        found.push_back(p);
        // One matching folder is enough; going on would list a process twice when it lies in both
        // folders.
        break;
      }
    }
  }
  return found;
}

// Handles one process per pass and looks the candidates up again each time, so processes started
// meanwhile are seen too. One that outlives SIGTERM costs a second pass. The result is true even
// when nothing matched.
bool Terminate(const wchar_t* path, bool ignore_self) {
  const int self = static_cast<int>(getpid());
  std::set<int> asked;
  for (int pass = 0; pass < 30; ++pass) {
    int target = 0;
    bool self_matches = false;
    for (const proc::Info& p : Candidates(path, true)) {
      if (p.pid == self) {
        // Only remembered here: exiting at once would leave the other matches running.
        self_matches = true;
        continue;
      }
      target = p.pid;
      break;
    }
    if (!target) {
      // Reached when this process is the only match left; _exit runs no destructors or exit
      // handlers.
      if (self_matches && !ignore_self) _exit(0);
      break;
    }
    // Politely first; a process still there on a later pass is killed.
    proc::SignalSameUser(target, asked.count(target) ? SIGKILL : SIGTERM);
    asked.insert(target);
    // Counted looks, not a deadline: a thread pre-empted past a deadline
    // would not look at all, and kill what the polite signal was ending.
    for (int look = 0; look < 20; ++look) {
      std::vector<proc::Info> live = proc::SameUserProcesses();
      if (std::none_of(live.begin(), live.end(), [target](const proc::Info& p) { return p.pid == target; })) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

// Shared by the thread of ForceTerminateSelf and by CancelTerminateSelf, which frees it. `lock`
// guards `cancelled`.
struct Watchdog {
  std::mutex lock;
  std::condition_variable wake;
  bool cancelled = false;
  std::thread thread;
};

void DebugOutput(const char* text) {
  if (std::getenv("QUORVANE_DEBUG_OUTPUT")) {
    std::fprintf(stderr, "%s<%lu>\n", text, static_cast<unsigned long>(getpid()));
  }
}

// Compares whole path components, so "/opt/app2" is not inside "/opt/app". A folder is not inside
// itself, and an empty `outer` holds every non-empty path.
bool InsideOf(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return i != inner.end();
}

}  // namespace

// Matches the name as given, with its case and any folder part, unlike GetProcessID, which cuts
// the folder off and ignores case.
bool CheckExeIsRunning(const wchar_t* exe_name) {
  if (!exe_name || !*exe_name) return false;
  const std::string name = Utf8(exe_name);
  for (const proc::Info& p : proc::SameUserProcesses()) {
    if (proc::NameMatches(p.name, name, false)) return true;
  }
  return false;
}

unsigned long GetProcessID(const wchar_t* path) {
  if (!path || !*path) return 0;
  const std::string name = FileNameOf(Utf8(path));
  for (const proc::Info& p : proc::SameUserProcesses()) {
    if (proc::NameMatches(p.name, name, true)) return static_cast<unsigned long>(p.pid);
  }
  return 0;
}

bool IsAppExist(const wchar_t* mutex_name) {
  return mutex_name && platform::NamedLock::IsHeld(mutex_name);
}

void* CreateAppMutex(const wchar_t* mutex_name) {
  if (!mutex_name) return nullptr;
  return platform::NamedLock::TryAcquire(mutex_name).release();
}

void CloseAppMutex(void* handle) { delete static_cast<platform::NamedLock*>(handle); }

// Only reports whether such a process is found; no window is touched.
bool ShowApp(const wchar_t* path) { return GetProcessID(path) != 0; }

bool TerminateApp(const wchar_t* path) { return Terminate(path, false); }

bool TerminateAppIgnoreSelf(const wchar_t* path) { return Terminate(path, true); }

bool ExecuteExe(const wchar_t* program, const wchar_t* parameters, bool wait, bool) {
  return Start(program, parameters, wait);
}

bool LauncherApp(const wchar_t* program, const wchar_t* arguments, bool wait, unsigned long) {
  return Start(program, arguments, wait);
}

void* ForceTerminateSelf(int milliseconds) {
  auto* dog = new Watchdog;
  // Taken before the thread starts, so a slow thread start does not push it back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  dog->thread = std::thread([dog, deadline] {
    DebugOutput("_ExitMoniterThread begin");
    std::unique_lock<std::mutex> guard(dog->lock);
    // The predicate is tested under the lock before waiting, so a cancel that comes before the
    // wait is not missed.
    if (dog->wake.wait_until(guard, deadline, [dog] { return dog->cancelled; })) return;
    DebugOutput("_ExitMoniterThread end");
    _exit(-1);
  });
  return dog;
}

void CancelTerminateSelf(void* watchdog) {
  auto* dog = static_cast<Watchdog*>(watchdog);
  if (!dog) return;
  DebugOutput("Cancel Moniter");
  {
    std::lock_guard<std::mutex> guard(dog->lock);
    dog->cancelled = true;
  }
  dog->wake.notify_all();
  // The thread must have ended before the delete: it still uses the mutex and the condition
  // variable, and destroying a joinable std::thread ends the program.
  if (dog->thread.joinable()) dog->thread.join();
  delete dog;
}

void* LibraryContainsInterface(const wchar_t* library, const char* export_name) {
  if (!library || !export_name) return nullptr;
  void* handle = dlopen(Utf8(library).c_str(), RTLD_NOW);
  if (!handle) return nullptr;
  // The library stays loaded, because the returned address points into it.
  return dlsym(handle, export_name);
}

bool DelSelf(bool whole_folder) {
  if (!whole_folder) {
    const std::string exe = ws2s(AppPath());
    return !exe.empty() && ::unlink(exe.c_str()) == 0;
  }
  std::error_code ec;
  const std::wstring dir = AppDir();
  if (dir.empty()) return false;
  // Canonical paths are compared, so links and ".." parts do not make a folder seem to lie
  // elsewhere.
  const fs::path folder = fs::weakly_canonical(fs::path(ws2s(dir)), ec);
  const fs::path root = fs::weakly_canonical(fs::path(platform::xdg::InstallRoot()), ec);
  const fs::path home = fs::weakly_canonical(fs::path(platform::xdg::Home()), ec);
  const bool marked = fs::is_regular_file(folder / ws2s(kInstallMarkerFile), ec);
  // InsideOf takes an empty root as holding everything, hence the extra test.
  const bool inside = !root.empty() && InsideOf(folder, root);
  // Even with a marker, the file-system root, the home folder and any folder above it are refused.
  const bool protected_folder = folder == folder.root_path() || folder == home || InsideOf(home, folder);
  if (!marked || !inside || protected_folder) {
    WriteProgramLogNoMask(L"DelSelf refused to remove %s (marker %d, inside install root %d)", dir.c_str(),
                          marked ? 1 : 0, inside ? 1 : 0);
    return false;
  }
  fs::remove_all(folder, ec);
  return !ec;
}

}  // namespace common
