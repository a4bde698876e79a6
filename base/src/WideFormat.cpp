#include "base/WideFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <type_traits>
#include <vector>

#include "base/Utf.h"

namespace base {

namespace {

// One conversion of a format: "%", flags, width, precision, length, letter.
struct Spec {
  std::wstring flags;
  std::wstring width;      // digits or "*"
  std::wstring precision;  // with its leading ".", digits or "*"
  std::wstring length;     // as written: h hh l ll L I64 I32 I z j t w q
  wchar_t conversion = 0;
};

bool IsFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\''; }

// Parses the conversion that starts after the '%' at format[i]; i ends on
// the conversion letter.  False for a format that ends inside a conversion.
bool ParseSpec(const wchar_t* format, std::size_t& i, Spec& spec) {
  while (format[i] && IsFlag(format[i])) spec.flags += format[i++];
  if (format[i] == L'*') {
    spec.width = L"*";
    ++i;
  } else {
    while (format[i] >= L'0' && format[i] <= L'9') spec.width += format[i++];
  }
  if (format[i] == L'.') {
    spec.precision = L".";
    ++i;
    if (format[i] == L'*') {
      spec.precision += L'*';
      ++i;
    } else {
      while (format[i] >= L'0' && format[i] <= L'9') spec.precision += format[i++];
    }
  }
  if (format[i] == L'I' && format[i + 1] == L'6' && format[i + 2] == L'4') {
    spec.length = L"I64";
    i += 3;
  } else if (format[i] == L'I' && format[i + 1] == L'3' && format[i + 2] == L'2') {
    spec.length = L"I32";
    i += 3;
  } else if ((format[i] == L'h' && format[i + 1] == L'h') || (format[i] == L'l' && format[i + 1] == L'l')) {
    spec.length = std::wstring(2, format[i]);
    i += 2;
  } else if (format[i] == L'h' || format[i] == L'l' || format[i] == L'L' || format[i] == L'I' || format[i] == L'z' ||
             format[i] == L'j' || format[i] == L't' || format[i] == L'w' || format[i] == L'q') {
    spec.length = format[i++];
  }
  if (!format[i]) return false;
  spec.conversion = format[i];
  return true;
}

bool IsNarrowString(const Spec& s) {
  return (s.conversion == L's' && s.length == L"h") || (s.conversion == L'S' && s.length != L"l" && s.length != L"w");
}
bool IsWideString(const Spec& s) { return (s.conversion == L's' || s.conversion == L'S') && !IsNarrowString(s); }
bool IsNarrowChar(const Spec& s) {
  return (s.conversion == L'c' && s.length == L"h") || (s.conversion == L'C' && s.length != L"l" && s.length != L"w");
}

// glibc's spelling of the length modifier for integers.
std::wstring IntegerLength(const std::wstring& length) {
  if (length == L"I64" || length == L"q") return L"ll";
  if (length == L"I") return L"z";
  if (length == L"I32" || length == L"w") return L"";
  return length;
}

std::wstring Glibc(const Spec& s) {
  std::wstring head = L"%" + s.flags + s.width + s.precision;
  switch (s.conversion) {
    case L's':
    case L'S':
      return head + L"ls";  // narrow strings are widened before formatting
    case L'c':
    case L'C':
      return head + L"lc";
    case L'd': case L'i': case L'u': case L'o': case L'x': case L'X':
      return head + IntegerLength(s.length) + s.conversion;
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
      return head + (s.length == L"L" ? L"L" : L"") + s.conversion;
    case L'p':
      return head + L"p";
    default:
      return head + s.length + s.conversion;
  }
}

// The most one conversion may produce, whatever the caller's limit.
constexpr std::size_t kConversionCap = std::size_t(1) << 22;

// A width or precision as written ("123", "*" resolved by the caller), or
// the cap plus one when it is larger than any output could be.
std::size_t Amount(const std::wstring& digits) {
  std::size_t value = 0;
  for (wchar_t c : digits) {
    value = value * 10 + static_cast<std::size_t>(c - L'0');
    if (value > kConversionCap) return kConversionCap + 1;
  }
  return value;
}

// Formats one conversion with swprintf onto `out`; false unless it adds
// fewer than `room` characters.
template <typename... Args>
bool Emit(std::wstring& out, std::size_t room, const std::wstring& spec, Args... args) {
  // Most conversions fit here: no allocation on the logging path.
  wchar_t local[256];
  int n = std::swprintf(local, 256, spec.c_str(), args...);
  if (n >= 0) {
    out.append(local, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n) < room;
  }
  // swprintf cannot tell "too small" from "bad conversion": grow to a cap.
  const std::size_t cap = std::min<std::size_t>(room + 16, kConversionCap);
  if (cap <= 256) return false;
  std::vector<wchar_t> buffer(std::min<std::size_t>(1024, cap));
  for (;;) {
    n = std::swprintf(buffer.data(), buffer.size(), spec.c_str(), args...);
    if (n >= 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
      return static_cast<std::size_t>(n) < room;
    }
    if (buffer.size() >= cap) return false;
    buffer.resize(std::min(buffer.size() * 4, cap));
  }
}

enum class Plain { kNot, kDone, kTooLong };

// The conversions most lines use, written without flags, width or
// precision, formatted here as swprintf would: it costs more than the rest of
// a log line (a stream set up for each call).  kNot, with nothing taken from
// `ap`, for any other conversion; kTooLong for a string longer than Emit
// would take, or with `cut` its first `max_chars` characters.
Plain EmitPlain(std::wstring& out, std::size_t max_chars, bool cut, const Spec& spec, va_list& ap) {
  const wchar_t c = spec.conversion;
  if (c == L's' || c == L'S') {
    const std::size_t cap = std::min<std::size_t>(max_chars + 16, kConversionCap);
    const std::size_t take = std::min(max_chars, kConversionCap);
    if (IsNarrowString(spec)) {
      const char* s = va_arg(ap, const char*);
      const std::wstring wide = s ? Utf8ToWide(s) : std::wstring(L"(null)");
      if (!cut && wide.size() >= cap) return Plain::kTooLong;
      out.append(wide, 0, cut ? std::min(wide.size(), take) : wide.size());
    } else {
      const wchar_t* s = va_arg(ap, const wchar_t*);
      if (!s) s = L"(null)";
      const std::size_t n = std::wcslen(s);
      if (!cut && n >= cap) return Plain::kTooLong;
      out.append(s, cut ? std::min(n, take) : n);
    }
    return Plain::kDone;
  }
  const bool is_signed = c == L'd' || c == L'i';
  const unsigned radix = c == L'o' ? 8 : (c == L'x' || c == L'X') ? 16 : 10;
  if (!is_signed && c != L'u' && c != L'o' && c != L'x' && c != L'X') return Plain::kNot;
  // h and hh cut the value to their width: left to swprintf.
  const std::wstring l = IntegerLength(spec.length);
  bool negative = false;
  unsigned long long magnitude = 0;
  const auto take = [&](auto value) {
    using T = decltype(value);
    if (is_signed) {
      const auto v = static_cast<std::make_signed_t<T>>(value);
      negative = v < 0;
      // Negated as unsigned: the most negative value has no positive twin.
      magnitude = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else {
      magnitude = static_cast<std::make_unsigned_t<T>>(value);
    }
  };
  if (l.empty()) take(va_arg(ap, int));
  else if (l == L"l") take(va_arg(ap, long));
  else if (l == L"ll") take(va_arg(ap, long long));
  else if (l == L"z") take(va_arg(ap, std::size_t));
  else if (l == L"j") take(va_arg(ap, intmax_t));
  else if (l == L"t") take(va_arg(ap, std::ptrdiff_t));
  else return Plain::kNot;
  const wchar_t* digits = c == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";
  wchar_t text[24];
  wchar_t* at = text + 24;
  do {
    *--at = digits[magnitude % radix];
    magnitude /= radix;
  } while (magnitude);
  if (negative) *--at = L'-';
  out.append(at, static_cast<std::size_t>(text + 24 - at));
  return Plain::kDone;
}

}  // namespace

std::wstring TranslateWideFormat(const wchar_t* format) {
  std::wstring out;
  if (!format) return out;
  for (std::size_t i = 0; format[i]; ++i) {
    if (format[i] != L'%') {
      out += format[i];
      continue;
    }
    if (format[i + 1] == L'%') {
      out += L"%%";
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    Spec spec;
    if (!ParseSpec(format, j, spec)) {
      out.append(format + i);
      break;
    }
    std::wstring head = L"%" + spec.flags + spec.width + spec.precision;
    if (IsNarrowString(spec)) out += head + L"s";
    else if (IsWideString(spec)) out += head + L"ls";
    else if (IsNarrowChar(spec)) out += head + L"c";
    else if (spec.conversion == L'c' || spec.conversion == L'C') out += head + L"lc";
    else out += Glibc(spec);
    i = j;
  }
  return out;
}

bool VFormatWide(std::wstring& out, std::size_t max_chars, const wchar_t* format, va_list args,
                 std::vector<FormattedString>* strings) {
  out.clear();
  if (strings) strings->clear();
  if (!format || max_chars == 0) return false;
  const bool cut = strings != nullptr;
  std::size_t in_strings = 0;  // characters of the listed strings, outside the limit
  const auto fits = [&] { return out.size() - in_strings < max_chars; };
  // A string conversion that wrote out[from, end): listed, with `cut`.
  const auto listed = [&](wchar_t conversion, std::size_t from) {
    if (!cut || (conversion != L's' && conversion != L'S')) return;
    strings->push_back(FormattedString{from, out.size() - from});
    in_strings += out.size() - from;
  };
  va_list ap;
  va_copy(ap, args);
  bool ok = true;
  for (std::size_t i = 0; ok && format[i]; ++i) {
    if (format[i] != L'%') {
      // The text up to the next conversion, at once.
      std::size_t end = i + 1;
      while (format[end] && format[end] != L'%') ++end;
      out.append(format + i, end - i);
      ok = fits();
      i = end - 1;
      continue;
    }
    if (format[i + 1] == L'%') {
      out += L'%';
      ++i;
      ok = fits();
      continue;
    }
    std::size_t j = i + 1;
    Spec spec;
    if (!ParseSpec(format, j, spec)) {
      ok = false;
      break;
    }
    const std::size_t from = out.size();
    const std::size_t room = max_chars - (out.size() - in_strings);
    if (spec.flags.empty() && spec.width.empty() && spec.precision.empty()) {
      const Plain plain = EmitPlain(out, max_chars, cut, spec, ap);
      if (plain != Plain::kNot) {
        listed(spec.conversion, from);
        ok = plain == Plain::kDone && fits();
        i = j;
        continue;
      }
    }
    int star_width = 0;
    int star_precision = 0;
    if (spec.width == L"*") star_width = va_arg(ap, int);
    if (spec.precision == L".*") star_precision = va_arg(ap, int);
    // Stars are resolved here so each conversion is formatted on its own.
    if (spec.width == L"*") {
      long long width = star_width;  // INT_MIN negates safely here
      if (width < 0) {
        spec.flags += L'-';
        width = -width;
      }
      spec.width = std::to_wstring(width);
    }
    if (spec.precision == L".*") spec.precision = star_precision < 0 ? L"" : L"." + std::to_wstring(star_precision);
    // A width or precision beyond what the output can hold is never padded
    // out (glibc would spend minutes on INT_MAX): the text cannot fit.
    // Strings only take up to the precision, so theirs is cut to the limit.
    const std::size_t limit = std::min(max_chars, kConversionCap);
    if (Amount(spec.width) >= limit) {
      ok = false;
      break;
    }
    if (spec.precision.size() > 1 && Amount(spec.precision.substr(1)) >= limit) {
      const wchar_t c = spec.conversion;
      if (c != L's' && c != L'S' && c != L'c' && c != L'C') {
        ok = false;
        break;
      }
      spec.precision = L"." + std::to_wstring(limit);
    }
    // A string to be cut later takes up to the limit, whatever its length.
    const bool cut_string = cut && (spec.conversion == L's' || spec.conversion == L'S');
    if (cut_string && spec.precision.empty()) spec.precision = L"." + std::to_wstring(limit);
    const std::size_t emit_room = cut_string ? limit + 1 : room;
    const std::wstring g = Glibc(spec);
    const std::wstring& len = spec.length;
    switch (spec.conversion) {
      case L's':
      case L'S': {
        if (IsNarrowString(spec)) {
          // Narrow strings are UTF-8, decoded here so the result does not
          // depend on the process locale.
          const char* s = va_arg(ap, const char*);
          const std::wstring wide = s ? Utf8ToWide(s) : std::wstring(L"(null)");
          ok = Emit(out, emit_room, g, wide.c_str());
        } else {
          const wchar_t* s = va_arg(ap, const wchar_t*);
          ok = Emit(out, emit_room, g, s ? s : L"(null)");
        }
        break;
      }
      case L'c':
      case L'C':
        if (IsNarrowChar(spec)) ok = Emit(out, emit_room, g, static_cast<wint_t>(static_cast<unsigned char>(va_arg(ap, int))));
        else ok = Emit(out, emit_room, g, static_cast<wint_t>(va_arg(ap, wint_t)));
        break;
      case L'd': case L'i': case L'u': case L'o': case L'x': case L'X': {
        const std::wstring l = IntegerLength(len);
        if (l == L"ll") ok = Emit(out, emit_room, g, va_arg(ap, long long));
        else if (l == L"l") ok = Emit(out, emit_room, g, va_arg(ap, long));
        else if (l == L"z") ok = Emit(out, emit_room, g, va_arg(ap, std::size_t));
        else if (l == L"j") ok = Emit(out, emit_room, g, va_arg(ap, intmax_t));
        else if (l == L"t") ok = Emit(out, emit_room, g, va_arg(ap, std::ptrdiff_t));
        else ok = Emit(out, emit_room, g, va_arg(ap, int));  // h and hh arrive promoted
        break;
      }
      case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
        if (len == L"L") ok = Emit(out, emit_room, g, va_arg(ap, long double));
        else ok = Emit(out, emit_room, g, va_arg(ap, double));
        break;
      case L'p':
        ok = Emit(out, emit_room, g, va_arg(ap, void*));
        break;
      default:
        ok = false;  // %n and unknown conversions are refused
        break;
    }
    if (ok) listed(spec.conversion, from);
    i = j;
  }
  va_end(ap);
  if (!ok || !fits()) {
    out.clear();
    if (strings) strings->clear();
    return false;
  }
  return true;
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out;
  VFormatWide(out, static_cast<std::size_t>(-1) / 8, format, args);
  va_end(args);
  return out;
}

}  // namespace base
