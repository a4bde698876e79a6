#include "CrashUploads.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "DumpNames.h"
#include "Klavendt.h"
#include "base/ProgramLog.h"
#include "base/Version.h"
#include "base/Xdg.h"
#include "common/Strings.h"
#include "network/Http.h"

extern char** environ;

namespace klavendt {

namespace {

std::wstring Wide(const std::string& text) { return common::s2ws(text, common::kCodePageUtf8); }

std::vector<std::string> PendingDumps(const std::string& folder) {
  std::vector<std::string> dumps;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return dumps;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsPendingDumpName(name)) dumps.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  std::sort(dumps.begin(), dumps.end());
  return dumps;
}

// The uploader's exit code; -1 when it did not start, did not end normally,
// or was ended because the program shuts down.
int RunUploader(const std::string& program, const std::string& dump) {
  const std::string version = std::string("-version=") + QUORVANE_VERSION;
  const std::string module = "-module=Quorvane";
  const std::string file = "-dumpfile=" + dump;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(version.c_str()),
                  const_cast<char*>(module.c_str()), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  // Waits on the child's descriptor, looking at the shut-down flag in between.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      if (pidfd >= 0) ::close(pidfd);
      return -1;
    }
    if (network::TransfersAborted()) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      if (pidfd >= 0) ::close(pidfd);
      return -1;
    }
    pollfd wait{pidfd, POLLIN, 0};
    if (pidfd >= 0) {
      ::poll(&wait, 1, 100);
    } else {
      ::poll(nullptr, 0, 100);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int UploadPendingDumps(const std::string& program_folder) {
  const std::string program = program_folder + "/Pyrrowin";
  if (::access(program.c_str(), X_OK) != 0) return 0;
  int uploaded = 0;
  for (const std::string& dump : PendingDumps(base::xdg::DataHome() + "/Hollorin/Quorvane/log")) {
    if (dump == CrashFilePath() || network::TransfersAborted()) continue;
    const int code = RunUploader(program, dump);
    if (code == 0 && ::unlink(dump.c_str()) == 0) {
      ++uploaded;
      WriteProgramLogNoMask(L"crash dump uploaded: %s", Wide(dump).c_str());
    } else {
      WriteProgramLogNoMask(L"crash dump kept: %s, exit = %d", Wide(dump).c_str(), code);
    }
  }
  return uploaded;
}

}  // namespace klavendt
