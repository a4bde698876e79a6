/*
 * Converts wide strings to and from UTF-8 and UTF-16, and lowers ASCII letters. The decoders don't
 * fail on malformed input: they put U+FFFD in place of what they can't decode and carry on. A
 * character above U+FFFF is stored in a single wchar_t, so the code relies on a 32-bit wchar_t, as
 * on Linux.
 */
#include "base/Utf.h"

#include <cstdint>

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const char32_t c = ScalarValue(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte takes the high bits and each following byte six more: U+00E9 gives 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& in) {
  std::wstring out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the replacement
    // branch, as do stray continuation bytes and anything above 0xF4.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (j >= n || p[j] < min || p[j] > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[j] & 0x3F);
    }
    out += static_cast<wchar_t>(ok ? c : kReplacement);
    // On failure j is at the offending byte, which is decoded afresh: E2 82 41 yields one U+FFFD
    // and then 'A'. On success j is just past the sequence.
    i = j;
  }
  return out;
}

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) PutUtf16(wc, [&out](char16_t unit) { out += unit; });
  return out;
}

std::wstring Utf16ToWide(const std::u16string& text) { return Utf16ToWide(text.data(), text.size()); }

std::wstring Utf16ToWide(const char16_t* units, std::size_t size) {
  auto surrogate = [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; };
  // Up to the first surrogate each unit is one character: widened in one copy.
  std::size_t i = 0;
  while (i < size && !surrogate(units[i])) ++i;
  std::wstring out(units, units + i);
  if (i == size) return out;
  out.reserve(size);
  for (; i < size; ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // increment skips the low half.
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (surrogate(c)) {
      out += static_cast<wchar_t>(kReplacement);
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

namespace {

template <class String>
String LowerAscii(String text) {
  for (auto& c : text) {
    // Bytes of 0x80 and above are left alone, so multi-byte UTF-8 sequences survive and the length
    // stays the same.
    if (c >= 'A' && c <= 'Z') c = static_cast<typename String::value_type>(c + ('a' - 'A'));
  }
  return text;
}

}  // namespace

std::string AsciiLower(const std::string& text) { return LowerAscii(text); }
std::wstring AsciiLower(const std::wstring& text) { return LowerAscii(text); }

}  // namespace base
