// The pending crash dumps' names: a name taken from the log folder must come
// back whole from the uploader's command line (argv as it converts it, then
// CCmdLine), or the dump could never be sent and would be tried on every
// start.  Input: one file name (no "/" or 0 byte, as a folder gives them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DumpNames.h"
#include "cmdline/CmdLine.h"
#include "common/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (name.empty() || name.size() > 255 || name.find_first_of(std::string("/\0", 2)) != std::string::npos) return 0;
  if (!klavendt::IsPendingDumpName(name)) return 0;
  if (name.compare(0, 9, "Quorvane-") != 0 || name.size() < 16 || name.compare(name.size() - 6, 6, ".crash") != 0) {
    __builtin_trap();
  }
  const std::string path = "/home/user/.local/share/Hollorin/Quorvane/log/" + name;
  const std::vector<std::string> argv = {"/opt/Quorvane/Pyrrowin", "-version=2.2.1.33156", "-module=Quorvane",
                                         "-dumpfile=" + path};
  std::vector<std::wstring> arguments;
  for (const std::string& arg : argv) arguments.push_back(common::s2ws(arg, common::kCodePageUtf8));
  std::wstring line;
  if (!cmdline::JoinArguments(arguments, &line)) __builtin_trap();
  CCmdLine cmd;
  if (!cmd.Analyze(line.c_str())) __builtin_trap();
  if (common::ws2s(cmd.GetValue(L"dumpfile"), common::kCodePageUtf8) != path) __builtin_trap();
  return 0;
}
