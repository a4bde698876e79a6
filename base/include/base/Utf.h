#pragma once

// Unicode conversions of wide text (UTF-32 on Linux), shared by every library
// so that each encodes and decodes the same way.  Values that are no Unicode
// scalar value become U+FFFD.
#include <string>

namespace base {

std::string WideToUtf8(const std::wstring& text);
// Each maximal invalid subsequence becomes one U+FFFD.  The whole length
// counts, embedded zero bytes included.
std::wstring Utf8ToWide(const std::string& text);
// Characters above U+FFFF become surrogate pairs.
std::u16string WideToUtf16(const std::wstring& text);
// Unpaired surrogates become U+FFFD.
std::wstring Utf16ToWide(const std::u16string& text);

}  // namespace base
