#pragma once

// Unicode conversions of wide text (UTF-32 on Linux), shared by every library
// so that each encodes and decodes the same way.  Values that are no Unicode
// scalar value become U+FFFD.
#include <string>

#include "base/Export.h"

namespace base {

FENDREL_EXPORT std::string WideToUtf8(const std::wstring& text);
// Each maximal invalid subsequence becomes one U+FFFD.  The whole length
// counts, embedded zero bytes included.
FENDREL_EXPORT std::wstring Utf8ToWide(const std::string& text);
// Characters above U+FFFF become surrogate pairs.
FENDREL_EXPORT std::u16string WideToUtf16(const std::wstring& text);
// Unpaired surrogates become U+FFFD.
FENDREL_EXPORT std::wstring Utf16ToWide(const std::u16string& text);

// ASCII case folding: only A-Z become a-z, whatever locale the process has.
FENDREL_EXPORT std::string AsciiLower(const std::string& text);
FENDREL_EXPORT std::wstring AsciiLower(const std::wstring& text);

}  // namespace base
