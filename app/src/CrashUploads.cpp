#include "CrashUploads.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "DumpNames.h"
#include "Klavendt.h"
#include "base/ProgramLog.h"
#include "base/Version.h"
#include "base/Xdg.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "platform/Processes.h"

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

// The uploader's exit code (128 + the signal that ended it); -1 when it did
// not start or was ended because the program shuts down.
int RunUploader(const std::string& program, const std::string& dump) {
  platform::process::SpawnOptions options;
  // In our session: a Ctrl+C that ends the client ends its upload too.
  options.new_session = false;
  const std::shared_ptr<platform::process::Child> uploader = platform::process::SpawnChild(
      program, {std::string("-version=") + QUORVANE_VERSION, "-module=Quorvane", "-dumpfile=" + dump}, options);
  if (!uploader) return -1;
  // Looks at the shut-down flag while it waits.
  while (!uploader->WaitEnded(std::chrono::milliseconds(100))) {
    if (network::TransfersAborted()) {
      uploader->Signal(SIGTERM);
      while (!uploader->WaitEnded(std::chrono::milliseconds(100))) {
      }
      return -1;
    }
  }
  return uploader->ExitCode();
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
