#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "base/Export.h"

namespace base {

// Formats use the Windows meaning of the wide printf conversions: "%s" and
// "%c" take wide arguments, "%S"/"%hs" and "%C"/"%hc" narrow ones, "%I64d"
// a 64-bit integer.  This is the one place that turns such a format into
// glibc's spelling.
FENDREL_NO_EXPORT std::wstring TranslateWideFormat(const wchar_t* format);

// Where the text of one string conversion lies in a formatted result.
struct FormattedString {
  std::size_t begin = 0;
  std::size_t size = 0;
};

// Formats into at most `max_chars` characters (terminator included); false
// and an empty result when the text does not fit or the format is bad.
// With `strings`, a string argument is taken to at most `max_chars`
// characters and only the rest of the text counts toward the limit; each
// string conversion's place is listed there, for a caller that cuts them.
FENDREL_EXPORT bool VFormatWide(std::wstring& out, std::size_t max_chars, const wchar_t* format, va_list args,
                                std::vector<FormattedString>* strings = nullptr);
FENDREL_NO_EXPORT std::wstring FormatWide(const wchar_t* format, ...);

}  // namespace base
