#include "Klavendt.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "base/Version.h"
#include "base/Xdg.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_enabled = false;
char g_path[4096];

void WriteText(int fd, const char* text) {
  const ssize_t n = ::write(fd, text, std::strlen(text));
  (void)n;
}

// The dump holds the signal, the build's version and the backtrace, nothing
// of the process's memory, environment or command line (it leaves the
// machine).  Only async-signal-safe calls: the path was built when tracking started,
// and backtrace() was called once then, so it allocates nothing here.
void OnFatalSignal(int signal) {
  const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char line[64];
    const char* digits = "0123456789";
    int n = 0;
    char number[16];
    int value = signal;
    do {
      number[n++] = digits[value % 10];
      value /= 10;
    } while (value > 0 && n < 15);
    int at = 0;
    for (const char* p = "Quorvane crash: signal "; *p; ++p) line[at++] = *p;
    while (n > 0) line[at++] = number[--n];
    line[at++] = '\n';
    line[at] = '\0';
    WriteText(fd, line);
    WriteText(fd, "version: " QUORVANE_VERSION "\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

namespace klavendt {
const char* CrashFilePath() { return g_path; }
}  // namespace klavendt

bool EnableTrackException(bool enable) {
  if (enable == g_enabled) return false;
  if (enable) {
    const std::string dir = base::xdg::DataHome() + "/Hollorin/Quorvane/log";
    ::mkdir((base::xdg::DataHome() + "/Hollorin").c_str(), 0700);
    ::mkdir((base::xdg::DataHome() + "/Hollorin/Quorvane").c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    std::snprintf(g_path, sizeof g_path, "%s/Quorvane-%d.crash", dir.c_str(), static_cast<int>(::getpid()));
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  } else {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_enabled = enable;
  return true;
}
