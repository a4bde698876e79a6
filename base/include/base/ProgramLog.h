#pragma once

// The program log: one UTF-16LE text file per process, shared by every
// library of the process.  Formats are wide printf formats in which "%s"
// takes a wide string and "%S" a narrow one (see base/WideFormat.h).
#include <cstdarg>
#include <cwchar>
#include <string>

#include "base/Export.h"

// The forms nothing outside Fendrel calls (InitProgramLogEx, the buffered
// form, the hex dump, the flush) stay unexported; its tests link the
// internal target.
extern "C" {

FENDREL_EXPORT void InitLog(const wchar_t* maker, const wchar_t* product, const wchar_t* name);
FENDREL_EXPORT int InitProgramLog(long mask, unsigned long flags, unsigned long buffer_chars, unsigned long max_size,
                                  unsigned long kept_tail, const wchar_t* project_name, const wchar_t* file);
FENDREL_NO_EXPORT int InitProgramLogEx(long mask, const wchar_t* project_name, const wchar_t* file);
FENDREL_NO_EXPORT int InitProgramLogExByBuf(long mask, const wchar_t* project_name, const wchar_t* file);
FENDREL_EXPORT void WriteProgramLogNoMask(const wchar_t* format, ...);
FENDREL_EXPORT void WriteProgramLogString(long bits, const wchar_t* text);
FENDREL_NO_EXPORT void WriteProgramLogBin(long bits, const wchar_t* before, const wchar_t* after,
                                          const unsigned short* values, unsigned long count);
FENDREL_NO_EXPORT void FlushProgramLog();
FENDREL_EXPORT void CloseProgramLog();

}  // extern "C"

namespace base {
// The path of the open log file (UTF-8), empty while the log is closed.
// Tests above Fendrel read it through base::testing::ProgramLogPath.
FENDREL_NO_EXPORT std::string ProgramLogPath();
}  // namespace base
