#pragma once

// Text conversion, lower-casing and comparison.  Wide strings are UTF-32 on
// Linux; where the system fixes UTF-16 units or bytes, the helpers below
// encode explicitly.
#include <string>

#include "common/Export.h"

namespace common {

// Code pages callers name.  On Linux the "ANSI" code page (0) of file paths
// and 8-bit system calls is UTF-8, so 0 and 65001 convert the same way.
constexpr unsigned int kCodePageAnsi = 0;
constexpr unsigned int kCodePageUtf8 = 65001;

// 8-bit text in `code_page` to wide text, over the whole length (embedded
// zero bytes included).  Invalid sequences become U+FFFD.  Code pages other
// than 0 and 65001 go through iconv ("CP936", "UTF-16LE" for 1200, ...);
// an unknown code page gives an empty result.
TALLOMIR_EXPORT std::wstring s2ws(const std::string& text, unsigned int code_page = kCodePageUtf8);

// Wide text to 8-bit text in `code_page`, over the whole length.  Characters
// that are no Unicode scalar value become U+FFFD (UTF-8) or '?' (other
// code pages).
TALLOMIR_EXPORT std::string ws2s(const std::wstring& text, unsigned int code_page = kCodePageUtf8);

// ASCII lower-casing (the C locale's tolower/towlower): only A-Z change,
// whatever locale the process has set.
TALLOMIR_EXPORT std::string to_lower(const std::string& text);
TALLOMIR_EXPORT std::wstring to_lower(const std::wstring& text);

// Compares a and b as zero-terminated texts (nothing after an embedded zero
// counts).  case_sensitive true: by UTF-16 code units as unsigned 16-bit
// numbers, -1 / 0 / 1.  false: ASCII letters folded to lower case, the
// difference of the first differing UTF-16 code units (negative, 0, positive).
TALLOMIR_EXPORT int Compare(const std::wstring& a, const std::wstring& b, bool case_sensitive);

// UTF-16 forms of wide text (surrogate pairs for characters above U+FFFF).
TALLOMIR_EXPORT std::u16string ToUtf16(const std::wstring& text);
TALLOMIR_NO_EXPORT std::wstring FromUtf16(const std::u16string& text);
// The UTF-16 little-endian bytes of the text, two per code unit, no terminator.
TALLOMIR_EXPORT std::string Utf16LeBytes(const std::wstring& text);
// Number of UTF-16 code units of the text.
TALLOMIR_EXPORT std::size_t Utf16Length(const std::wstring& text);

}  // namespace common
