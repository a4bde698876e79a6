#pragma once

// POSIX processes: start with posix_spawn, list and end processes of the
// same user through /proc, and named locks (flock files in the runtime
// folder) in place of Windows named mutexes.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {
namespace process {

struct SpawnOptions {
  std::string working_dir;  // empty: inherit
  bool wait = false;        // Spawn waits for the end and reads its exit status
  bool new_session = true;  // setsid(), so the child outlives our session
  // A descriptor the child gets as its descriptor 3; every other one above
  // 2 is closed in the child. -1: the child inherits what is not close-on-exec.
  int channel_fd = -1;
};

// argv[0] is `program`.  A program without "/" is looked up in PATH.  False
// when it cannot be started; with `wait` the exit status (or 128 + signal) is
// put into `exit_code`.  Started through SpawnChild either way: a caller that
// signals or watches the child later takes that instead.
TALLOMIR_EXPORT bool Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options,
                           int* exit_code = nullptr);

// A child, for an owner that may wait for it or signal it later.  Its reaper
// marks it ended, under the lock Signal takes, before the kernel frees its
// number: a signal never reaches a later process given that number.
class TALLOMIR_EXPORT Child {
 public:
  explicit Child(int pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  // Sends `signal` while the child is unreaped; false once it has ended.
  bool Signal(int signal);
  // Whether it has ended and been reaped (asked inside Tallomir only).
  TALLOMIR_NO_EXPORT bool Ended();
  // Waits at most `limit` for its end; whether it has ended.
  bool WaitEnded(std::chrono::milliseconds limit);
  // Its exit status, or 128 + the signal that ended it; -1 until it has
  // ended (and when its status could not be read).
  int ExitCode();
  // The processor time all its threads have used, in nanoseconds; -1 once
  // it has ended.
  long long ProcessorNs();

 private:
  friend void Reap(const std::shared_ptr<Child>& child);
  const int pid_;
  std::mutex lock_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  int exit_code_ = -1;
};

// Starts the program (`options.wait` is not read), its reaper keeping the
// returned Child; null when it cannot be started.  The child starts with no
// signal blocked and every signal at its default action, whatever the
// calling thread blocks or the program ignores.
TALLOMIR_EXPORT std::shared_ptr<Child> SpawnChild(const std::string& program, const std::vector<std::string>& args,
                                                  const SpawnOptions& options);

struct Info {
  int pid = 0;
  std::string exe;   // resolved executable path
  std::string name;  // its file name
};

// Live processes of the calling user whose executable can be resolved
// (zombies and other users' processes are left out).
TALLOMIR_EXPORT std::vector<Info> SameUserProcesses();
// True when `pid` is a live process of the calling user.
TALLOMIR_EXPORT bool IsSameUser(int pid);
// Sends `signal` to `pid` only when it is a process of the calling user.
TALLOMIR_EXPORT bool SignalSameUser(int pid, int signal);

// True when `exe` lies in `folder` or below it (both resolved).
TALLOMIR_EXPORT bool IsInFolder(const std::string& exe, const std::string& folder);

// Compares a process name with a name as the Windows parts give it: equal, or
// equal after dropping a trailing ".exe" from `wanted`.
TALLOMIR_EXPORT bool NameMatches(const std::string& actual, const std::string& wanted, bool ignore_case);

// A program named the Windows way ("x.exe") that does not exist while "x"
// does is "x"; any other path is returned unchanged.
TALLOMIR_EXPORT std::string ResolveProgramPath(const std::string& program);

}  // namespace process

// A named lock for the life of the object: an exclusive flock on
// $XDG_RUNTIME_DIR/quorvane-<name>.lock.  flock locks belong to the open file,
// so a second holder in the same process is refused as well.
class TALLOMIR_EXPORT NamedLock {
 public:
  // Null when the lock is held elsewhere (or the folder is unusable).
  static std::unique_ptr<NamedLock> TryAcquire(const std::wstring& name);
  // True when some holder has the lock now.
  static bool IsHeld(const std::wstring& name);
  static std::string PathFor(const std::wstring& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  explicit NamedLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
