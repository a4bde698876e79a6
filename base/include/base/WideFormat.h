#pragma once

#include <cstdarg>
#include <string>

#include "base/Export.h"

namespace base {

// Formats use the Windows meaning of the wide printf conversions: "%s" and
// "%c" take wide arguments, "%S"/"%hs" and "%C"/"%hc" narrow ones, "%I64d"
// a 64-bit integer.  This is the one place that turns such a format into
// glibc's spelling.
FENDREL_EXPORT std::wstring TranslateWideFormat(const wchar_t* format);

// Formats into at most `max_chars` characters (terminator included); false
// and an empty result when the text does not fit or the format is bad.
FENDREL_EXPORT bool VFormatWide(std::wstring& out, std::size_t max_chars, const wchar_t* format, va_list args);
FENDREL_EXPORT std::wstring FormatWide(const wchar_t* format, ...);

}  // namespace base
