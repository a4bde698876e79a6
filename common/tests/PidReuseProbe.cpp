// Run as the first process of a PID namespace of its own (`unshare -Urpf`),
// where it may choose the number the next process gets: a child that ended
// and was reaped has its number given to a `sleep`, and the ended child is
// then signalled. Exit 0: the sleep was not touched; 3: the signal reached
// it; 4: the signal was reported sent; 77: the reuse could not be arranged.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/Processes.h"
#include "testsupport/TestEnv.h"

extern char** environ;

int main() {
  const std::shared_ptr<platform::process::Child> ended =
      platform::process::SpawnChild("/bin/true", {}, platform::process::SpawnOptions());
  if (!ended || !testsupport::WaitFor([&] { return ended->Ended(); })) return 77;
  {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    last << ended->pid() - 1;
    if (!last.flush()) return 77;
  }
  char program[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {program, seconds, nullptr};
  pid_t later = 0;
  if (posix_spawn(&later, program, nullptr, nullptr, argv, environ) != 0) return 77;
  int code = 0;
  if (later != ended->pid()) {
    code = 77;
  } else if (ended->Signal(SIGKILL)) {
    code = 4;
  }
  // Ended by this SIGTERM unless the signal above reached it first.
  ::kill(later, SIGTERM);
  int status = 0;
  while (waitpid(later, &status, 0) < 0) {
  }
  if (code == 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) code = 3;
  std::printf("child %d, later process %d, code %d\n", ended->pid(), static_cast<int>(later), code);
  return code;
}
