/*
 * Converts text between wide strings, UTF-8, other code pages and UTF-16, and compares it. UTF-8
 * is the hub: s2ws turns foreign bytes into UTF-8 with iconv and then widens them, and ws2s goes
 * the other way. The ANSI code page is treated as UTF-8, so neither case needs iconv. Bad input is
 * replaced piece by piece, while a code page that iconv does not know gives an empty result.
 * Compare and Utf16Length work in UTF-16 units, not in wide characters.
 */
#include "common/Strings.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <string>

#include "base/Utf.h"

namespace common {
namespace {

const char* IconvName(unsigned int code_page) {
  switch (code_page) {
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 54936: return "GB18030";
    case 936: return "GBK";
    case 950: return "BIG5";
    default: return nullptr;
  }
}

// Code pages outside the table get a built name: 1252 becomes "CP1252".
std::string CodePageName(unsigned int code_page) {
  const char* name = IconvName(code_page);
  return name ? std::string(name) : "CP" + std::to_string(code_page);
}

// The bytes of the UTF-8 sequence that starts with `lead`.
std::size_t Utf8SequenceLength(unsigned char lead) {
  // A stray continuation byte (0x80 to 0xBF) counts as one byte, so it is dropped alone; 0xE4
  // gives 3.
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// One iconv conversion; an invalid or unconvertible input unit is dropped
// (one byte, or a whole sequence when the input is UTF-8) and `replacement`
// written instead.
bool Iconv(const char* to, const char* from, const char* in, std::size_t in_len, bool utf8_input,
           const std::string& replacement, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[4096];
  char* src = const_cast<char*>(in);
  std::size_t left = in_len;
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    // Appended before the result is checked, because iconv also writes what it converted ahead of
    // an error.
    out.append(buffer, dst - buffer);
    if (rc == static_cast<std::size_t>(-1)) {
      // The buffer was merely full; the next round goes on from the advanced `src` with the buffer
      // empty again.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated input): replace one unit and go on.
      const std::size_t unit = utf8_input ? Utf8SequenceLength(static_cast<unsigned char>(*src)) : 1;
      // A sequence cut off at the end can be shorter than its lead byte says: with 0xE4 and two
      // bytes left, 2 are dropped, not 3. Without this bound `left` would wrap round to a huge
      // number.
      const std::size_t drop = left < unit ? left : unit;
      src += drop;
      left -= drop;
      out += replacement;
    }
  }
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  // A call without input makes iconv write the closing sequence that encodings with shift states
  // need.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, dst - buffer);
  iconv_close(cd);
  return true;
}

std::u16string Utf16UpToZero(const std::wstring& text) {
  // Text after an embedded zero is ignored, as in a comparison of C strings.
  const std::size_t zero = text.find(L'\0');
  return base::WideToUtf16(zero == std::wstring::npos ? text : text.substr(0, zero));
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

std::wstring s2ws(const std::string& text, unsigned int code_page) {
  if (text.empty()) return std::wstring();
  if (code_page == kCodePageAnsi || code_page == kCodePageUtf8) return base::Utf8ToWide(text);
  std::string utf8;
  const std::string from = CodePageName(code_page);
  // The replacement is U+FFFD in UTF-8. A bad byte is replaced on its own, since the input is not
  // UTF-8.
  if (!Iconv("UTF-8", from.c_str(), text.data(), text.size(), false, "\xEF\xBF\xBD", utf8)) {
    return std::wstring();
  }
  return base::Utf8ToWide(utf8);
}

std::string ws2s(const std::wstring& text, unsigned int code_page) {
  if (text.empty()) return std::string();
  const std::string utf8 = base::WideToUtf8(text);
  if (code_page == kCodePageAnsi || code_page == kCodePageUtf8) return utf8;
  std::string out;
  const std::string to = CodePageName(code_page);
  // A character the target lacks is dropped as a whole sequence: U+00E9, two bytes in UTF-8,
  // becomes a single "?" in ASCII.
  if (!Iconv(to.c_str(), "UTF-8", utf8.data(), utf8.size(), true, "?", out)) return std::string();
  return out;
}

std::string to_lower(const std::string& text) { return base::AsciiLower(text); }

std::wstring to_lower(const std::wstring& text) { return base::AsciiLower(text); }

// With case, the result is -1, 0 or 1. Without it, the result is the difference of the first
// unequal units after folding A to Z: "a" against "C" gives 97 - 99 = -2, and "ab" against "abC"
// gives -99. Other letters are not folded.
int Compare(const std::wstring& a, const std::wstring& b, bool case_sensitive) {
  const std::u16string ua = Utf16UpToZero(a);
  const std::u16string ub = Utf16UpToZero(b);
  const std::size_t n = ua.size() < ub.size() ? ua.size() : ub.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t ca = ua[i], cb = ub[i];
    if (!case_sensitive) {
      ca = FoldAscii(ca);
      cb = FoldAscii(cb);
    }
    if (ca != cb) {
      if (case_sensitive) return ca < cb ? -1 : 1;
      return static_cast<int>(ca) - static_cast<int>(cb);
    }
  }
  if (ua.size() == ub.size()) return 0;
  if (case_sensitive) return ua.size() < ub.size() ? -1 : 1;
  // The shorter text meets the other's next unit with its terminating zero.
  return ua.size() < ub.size() ? -static_cast<int>(FoldAscii(ub[n])) : static_cast<int>(FoldAscii(ua[n]));
}

std::u16string ToUtf16(const std::wstring& text) { return base::WideToUtf16(text); }

std::wstring FromUtf16(const std::u16string& text) { return base::Utf16ToWide(text); }

std::string Utf16LeBytes(const std::wstring& text) {
  const std::u16string units = base::WideToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first: U+4E2D becomes 2D 4E. Neither a byte order mark nor a terminator is added.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::size_t Utf16Length(const std::wstring& text) {
  std::size_t n = 0;
  // Characters from U+10000 up take a surrogate pair, so "a" followed by U+1F600 counts 3.
  for (wchar_t wc : text) n += (static_cast<std::uint32_t>(wc) >= 0x10000 && static_cast<std::uint32_t>(wc) < 0x110000) ? 2 : 1;
  return n;
}

}  // namespace common
