#pragma once

// Pyrrowin, the crash-report uploader: sends one crash dump, named on its
// command line, to the service in one signed upload.  The dump stays where
// it is; whoever started the uploader decides about it by the exit code.
#include <string>

namespace pyrrowin {

struct CmdLineInfo {
  std::wstring version;   // must be there; not sent
  std::wstring module;    // sent as `module`, UTF-8
  std::wstring dumpfile;  // the dump to send
  // All three given and the dump an existing file.
  bool IsValid() const;
};

extern CmdLineInfo g_CmdLineInfo;

int Main(int argc, char** argv);

}  // namespace pyrrowin
