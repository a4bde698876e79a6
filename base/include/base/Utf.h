#pragma once

// Unicode conversions of wide text (UTF-32 on Linux), shared by every library
// so that each encodes and decodes the same way.  Values that are no Unicode
// scalar value become U+FFFD.
#include <cstddef>
#include <string>

#include "base/Export.h"

namespace base {

// A wide character as a Unicode scalar value: anything else is U+FFFD.
inline char32_t ScalarValue(wchar_t wc) {
  const auto c = static_cast<char32_t>(static_cast<unsigned>(wc));
  return (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : c;
}

FENDREL_EXPORT std::string WideToUtf8(const std::wstring& text);
// Each maximal invalid subsequence becomes one U+FFFD.  The whole length
// counts, embedded zero bytes included.
FENDREL_EXPORT std::wstring Utf8ToWide(const std::string& text);
// Characters above U+FFFF become surrogate pairs.
FENDREL_EXPORT std::u16string WideToUtf16(const std::wstring& text);
// One wide character as the UTF-16 units WideToUtf16 writes for it, each
// handed to `put` (for a writer that keeps no string of its own).
template <class Put>
inline void PutUtf16(wchar_t wc, Put&& put) {
  char32_t c = ScalarValue(wc);
  if (c >= 0x10000) {
    c -= 0x10000;
    put(static_cast<char16_t>(0xD800 + (c >> 10)));
    put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    put(static_cast<char16_t>(c));
  }
}
// Unpaired surrogates become U+FFFD.
FENDREL_EXPORT std::wstring Utf16ToWide(const std::u16string& text);
// The same over `size` units held elsewhere (a QString's, say), in one pass.
FENDREL_EXPORT std::wstring Utf16ToWide(const char16_t* units, std::size_t size);

// ASCII case folding: only A-Z become a-z, whatever locale the process has.
FENDREL_EXPORT std::string AsciiLower(const std::string& text);
FENDREL_EXPORT std::wstring AsciiLower(const std::wstring& text);

}  // namespace base
