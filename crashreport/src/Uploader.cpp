/*
 * Uploads one crash dump and reports the outcome as an exit code. Main joins the arguments into
 * one line, parses it into g_CmdLineInfo, checks that, signs the address, uploads, and then reads
 * the reply. Each stage that fails has its own code: -1 for the command line, -2 for its values,
 * -3 for the transfer and -4 for a reply without success. The log is opened first, and every
 * return goes through Exit, which closes it.
 */
#include "Uploader.h"

#include <map>
#include <sys/stat.h>
#include <vector>

#include <QString>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "base/Version.h"
#include "cmdline/CmdLine.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "qtservices/Reply.h"
#include "qtservices/UrlHelper.h"

namespace pyrrowin {

CmdLineInfo g_CmdLineInfo;

namespace {

constexpr const wchar_t* kUploadPath = L"/pc/crash/index";
// No limit for the whole upload (a dump may be large on a slow line).
constexpr unsigned int kUploadTimeout = 0x80000000u;
// ...but one that moves less than this for a whole minute has stalled.
constexpr unsigned long long kLowSpeedBytes = 1024;
constexpr long long kLowSpeedMs = 60000;

int Exit(int code) {
  CloseProgramLog();
  return code;
}

}  // namespace

bool CmdLineInfo::IsValid() const {
  if (version.empty() || module.empty() || dumpfile.empty()) return false;
  // S_ISREG refuses a folder, which stat alone would accept; a link to a regular file passes,
  // because stat follows it.
  struct stat st;
  return ::stat(common::ws2s(dumpfile, common::kCodePageUtf8).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Main(int argc, char** argv) {
  InitLog(L"Hollorin", L"Quorvane", L"Pyrrowin");
  WriteProgramLogNoMask(L"version: %s", QString(QUORVANE_VERSION).toStdWString().c_str());
  std::vector<std::wstring> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(common::s2ws(argv[i], common::kCodePageUtf8));
  std::wstring line;
  std::wstring refused;
  const bool joined = cmdline::JoinArguments(arguments, &line, &refused);
  WriteProgramLogNoMask(L"cmd: %s", joined ? line.c_str() : refused.c_str());

  CCmdLine cmdLine;
  // A line that could not be joined is not parsed; the log then shows the refused text in its
  // place.
  if (!joined || !cmdLine.Analyze(line.c_str())) {
    WriteProgramLogNoMask(L"cmdLine.Analyze fail: %s", joined ? line.c_str() : refused.c_str());
    return Exit(-1);
  }
  g_CmdLineInfo.version = cmdLine.GetValue(L"version");
  g_CmdLineInfo.module = cmdLine.GetValue(L"module");
  g_CmdLineInfo.dumpfile = cmdLine.GetValue(L"dumpfile");
  if (!g_CmdLineInfo.IsValid()) {
    WriteProgramLogNoMask(L"g_CmdLineInfo.IsValid() == false: %s", line.c_str());
    return Exit(-2);
  }

  const std::map<std::string, std::string> params{{"module", common::ws2s(g_CmdLineInfo.module, common::kCodePageUtf8)}};
  const std::wstring url = pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(kUploadPath, params);
  std::vector<char> body;
  if (!network::UploadFileLimited(url, g_CmdLineInfo.dumpfile, body, std::map<std::string, std::string>(),
                                  kUploadTimeout, kLowSpeedBytes, base::ScaledMs(kLowSpeedMs))) {
    WriteProgramLogNoMask(L"http::UploadFilesAsyn network fail: %s", line.c_str());
    return Exit(-3);
  }
  // A finished transfer is not yet success: the service may still refuse the dump in its reply.
  const reply::Reply read = reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
  if (!read.ok()) {
    // The body is a plain run of bytes with no closing zero, so the string is built from its
    // range.
    WriteProgramLogNoMask(L"http::UploadFilesAsyn logic fail: %s",
                          common::s2ws(std::string(body.begin(), body.end()), common::kCodePageUtf8).c_str());
    return Exit(-4);
  }
  return Exit(0);
}

}  // namespace pyrrowin
