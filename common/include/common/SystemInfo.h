#pragma once

// The operating-system version.  Linux has no Windows version: the numeric
// queries answer "cannot be read" (0) and the family tests false, which the
// callers take as "an unknown system"; the text forms describe the Linux
// system and its architecture ("linux_x64").
#include <string>

#include "common/Export.h"

namespace common {

// Windows version records, for the callers that pass them.
struct OSVERSIONINFOW {
  unsigned long dwOSVersionInfoSize;
  unsigned long dwMajorVersion;
  unsigned long dwMinorVersion;
  unsigned long dwBuildNumber;
  unsigned long dwPlatformId;
  wchar_t szCSDVersion[128];
};

// 0: the version cannot be read (code and build are left unchanged).
TALLOMIR_EXPORT int Oz_GetOSVersion(unsigned long* code, unsigned long* build);
TALLOMIR_NO_EXPORT bool IsWin7OrLater();
// True for a 32-bit process on a 64-bit system.
TALLOMIR_NO_EXPORT bool IsX64System();
// 0, with the record's service text set to "3_0" (no Windows version).
TALLOMIR_NO_EXPORT int Oz_GetVersionExW(OSVERSIONINFOW* record);
// "linux_x64", "linux_x86", "linux_arm64", ... (size at least 20).
TALLOMIR_NO_EXPORT int Oz_GetMiniOSVersionDescW(wchar_t* buffer, unsigned long size);
// The system's name (os-release), kernel and word size, such as
// "Debian GNU/Linux 12 (bookworm), 64-bit (Linux 6.1.0)" (size at least 256).
TALLOMIR_NO_EXPORT int Oz_GetOSVersionDescA(char* buffer, unsigned long size);

}  // namespace common
