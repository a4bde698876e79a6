/*
 * Starts programs and follows them to their end, inspects and signals processes of the same user
 * through /proc, and provides named locks between processes. SpawnChild launches a program and
 * gives a detached thread a share in the Child; that thread runs Reap, which records the end under
 * the child's lock and wakes the waiters. Signal and ProcessorNs check ended_ under the same lock,
 * so they never act on a process number the system has given to someone else. NamedLock is
 * separate and rests on flock over a file in the runtime folder.
 */
#include "platform/Processes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "base/Utf.h"
#include "platform/Xdg.h"

extern char** environ;

namespace platform {
namespace process {
namespace {

// Follows the shell convention for signals: death by SIGKILL (9) gives 137.
int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A path that cannot be resolved, for instance because it does not exist, comes back unchanged.
std::string Resolve(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer)) return buffer;
  return path;
}

// The failure value -1 is no real user's id, so comparing it with geteuid() fails as it should.
uid_t ProcessUid(int pid) {
  struct stat st;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (stat(dir.c_str(), &st) != 0) return static_cast<uid_t>(-1);
  return st.st_uid;
}

// Linux appends " (deleted)" to the link target when the program file was removed or replaced
// while running. Cutting it off lets such a process still match its path. Empty when the link
// cannot be read.
std::string ExeOf(int pid) {
  char buffer[PATH_MAX + 1];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buffer, PATH_MAX);
  if (n <= 0) return std::string();
  std::string exe(buffer, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
    exe.resize(exe.size() - deleted.size());
  }
  return exe;
}

}  // namespace

namespace {

// Starts the program; its number in `pid`.
bool Launch(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options,
            pid_t* pid) {
  if (program.empty()) return false;
  std::vector<char*> argv;
  // The array only borrows the callers' strings, which outlive the spawn call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  // The program finds the channel at descriptor 3. The copy must come before the closing, which
  // would otherwise close a channel numbered 4 or higher.
  if (options.channel_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.channel_fd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  // Nothing of ours reaches the program: not a signal a thread of ours
  // blocks, nor one the process ignores (a handler goes with the exec).
  sigset_t none, every;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigfillset(&every);
  posix_spawnattr_setsigdefault(&attr, &every);

  // A name without a slash is searched in PATH; anything else is used as a path.
  const int rc = program.find('/') == std::string::npos
                     ? posix_spawnp(pid, program.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawn(pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The spawn functions return an error number instead of setting errno.
  return rc == 0;
}

}  // namespace

// Waits for the end without reaping, marks it ended under the child's lock,
// and only then reaps it: until then its number is still the child's.
void Reap(const std::shared_ptr<Child>& child) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child->pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(child->lock_);
    child->ended_ = true;
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child->pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // If the status could not be collected, exit_code_ keeps its earlier value.
    if (reaped == child->pid_) child->exit_code_ = StatusToCode(status);
  }
  child->ended_signal_.notify_all();
}

// The lock spans both the check and the kill, so Reap cannot free the number between them.
bool Child::Signal(int signal) {
  std::lock_guard<std::mutex> lock(lock_);
  return !ended_ && ::kill(pid_, signal) == 0;
}

bool Child::Ended() {
  std::lock_guard<std::mutex> lock(lock_);
  return ended_;
}

// False when the limit passes first. The condition also covers a child that ended before the call
// and wakeups without cause.
bool Child::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(lock_);
  return ended_signal_.wait_for(lock, limit, [this] { return ended_; });
}

int Child::ExitCode() {
  std::lock_guard<std::mutex> lock(lock_);
  return exit_code_;
}

// Processor time used so far, in nanoseconds: 2 s and 500 ns give 2000000500. It is -1 once the
// child has ended or when its clock cannot be read.
long long Child::ProcessorNs() {
  std::lock_guard<std::mutex> lock(lock_);
  clockid_t clock;
  timespec used{};
  if (ended_ || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

std::shared_ptr<Child> SpawnChild(const std::string& program, const std::vector<std::string>& args,
                                  const SpawnOptions& options) {
  pid_t pid = 0;
  if (!Launch(program, args, options, &pid)) return nullptr;
  auto child = std::make_shared<Child>(pid);
  // The captured pointer keeps the Child alive until it is reaped, even if the caller drops its
  // own at once.
  std::thread([child] { Reap(child); }).detach();
  return child;
}

// Without options.wait this returns right after the start and leaves exit_code untouched. The
// result tells whether the program started, not whether it succeeded.
bool Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options,
           int* exit_code) {
  const std::shared_ptr<Child> child = SpawnChild(program, args, options);
  if (!child) return false;
  if (options.wait) {
    // Waits in slices of an hour, repeated without an overall limit.
    while (!child->WaitEnded(std::chrono::hours(1))) {
    }
    if (exit_code) *exit_code = child->ExitCode();
  }
  return true;
}

std::vector<Info> SameUserProcesses() {
  std::vector<Info> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  const uid_t me = geteuid();
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only wholly numeric entries are processes; names such as "self" are passed over.
    if (pid <= 0 || !end || *end) continue;
    if (ProcessUid(static_cast<int>(pid)) != me) continue;
    Info info;
    info.pid = static_cast<int>(pid);
    info.exe = ExeOf(info.pid);
    // The process may have ended since the folder was listed, or its link may be unreadable.
    if (info.exe.empty()) continue;
    info.name = info.exe.substr(info.exe.rfind('/') + 1);
    out.push_back(info);
  }
  closedir(d);
  return out;
}

// Zero and negative numbers are refused because kill would take them as process groups.
bool IsSameUser(int pid) { return pid > 0 && ProcessUid(pid) == geteuid(); }

bool SignalSameUser(int pid, int signal) {
  if (!IsSameUser(pid)) return false;
  return ::kill(pid, signal) == 0;
}

// Both paths are resolved first, so symbolic links do not matter. The folder /opt/app contains
// /opt/app/bin/x, but neither /opt/apple/x nor itself, thanks to the check for a slash right after
// the prefix.
bool IsInFolder(const std::string& exe, const std::string& folder) {
  if (exe.empty() || folder.empty()) return false;
  std::string f = Resolve(folder);
  const std::string x = Resolve(exe);
  if (f.size() > 1 && f.back() == '/') f.pop_back();
  // The root already ends in its slash, so the prefix test below would not fit it.
  if (f == "/") return x.size() > 1 && x[0] == '/';
  return x.size() > f.size() + 1 && x.compare(0, f.size(), f) == 0 && x[f.size()] == '/';
}

// A wanted name with a Windows ending also matches the bare one: "Tool.exe" finds "Tool". The
// ending itself is recognised in any case, even when ignore_case is false.
bool NameMatches(const std::string& actual, const std::string& wanted, bool ignore_case) {
  auto same = [ignore_case](const std::string& a, const std::string& b) {
    return ignore_case ? base::AsciiLower(a) == base::AsciiLower(b) : a == b;
  };
  if (same(actual, wanted)) return true;
  if (wanted.size() > 4) {
    const std::string ending = base::AsciiLower(wanted.substr(wanted.size() - 4));
    if (ending == ".exe") return same(actual, wanted.substr(0, wanted.size() - 4));
  }
  return false;
}

// The path as given wins if it exists; the form without ".exe" is used only when that file is
// there instead.
std::string ResolveProgramPath(const std::string& program) {
  if (program.size() > 4 && base::AsciiLower(program.substr(program.size() - 4)) == ".exe" &&
      ::access(program.c_str(), F_OK) != 0) {
    const std::string bare = program.substr(0, program.size() - 4);
    if (::access(bare.c_str(), F_OK) == 0) return bare;
  }
  return program;
}

}  // namespace process

// "My App" gives quorvane-My_App.lock in the runtime folder. Slashes are replaced too, so the name
// cannot lead to another folder.
std::string NamedLock::PathFor(const std::wstring& name) {
  const std::string dir = xdg::RuntimeDir();
  if (dir.empty()) return std::string();
  std::string safe;
  for (unsigned char c : base::WideToUtf8(name)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c >= 0x80;
    safe += keep ? static_cast<char>(c) : '_';
  }
  return dir + "/quorvane-" + safe + ".lock";
}

// Does not wait: null means that another holder has the lock or that the file cannot be opened.
// The lock belongs to the open descriptor, and O_CLOEXEC keeps started programs from inheriting it
// and holding it on.
std::unique_ptr<NamedLock> NamedLock::TryAcquire(const std::wstring& name) {
  const std::string path = PathFor(name);
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<NamedLock>(new NamedLock(fd));
}

bool NamedLock::IsHeld(const std::wstring& name) {
  const std::string path = PathFor(name);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // no file: nobody ever took it
  // A shared lock is refused while someone holds the exclusive one, yet several such probes can
  // run side by side. Closing the descriptor drops the probe's own lock.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Closing releases the lock; the file stays behind, so its existence alone does not mean the lock
// is held.
NamedLock::~NamedLock() { ::close(fd_); }

}  // namespace platform
