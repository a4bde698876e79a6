// What the top-level "errno" of a JSON body holds, for the reply rule.  The
// bytes are scanned once; nothing is built and nothing is thrown.  The text
// taken as JSON is exactly the one qtservices' Qt reader takes, so the raw
// check and that reader never judge one reply two ways: a UTF-8 byte-order
// mark first; one object or array; raw control characters inside strings;
// an escape of any other character standing for that character; lone
// surrogate escapes; numbers such as "1." and ".5" but none that overflows or
// underflows a double; nesting to 1024 levels.
#include "JsonErrno.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace network {
namespace detail {

namespace {

constexpr int kMaxDepth = 1024;

// Numbers are read with a point whatever the program's locale is.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

class Scanner {
 public:
  Scanner(const char* data, std::size_t size, reply::ScanDepth depth)
      : p_(reinterpret_cast<const unsigned char*>(data)), end_(p_ + size), topOnly_(depth == reply::ScanDepth::TopLevel) {}

  TopLevelErrno Run() {
    if (end_ - p_ > 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
    SkipSpace();
    if (p_ >= end_ || (*p_ != '{' && *p_ != '[')) return TopLevelErrno{};
    const bool object = *p_ == '{';
    ++p_;
    if (!(object ? Object(true) : Array())) return TopLevelErrno{};
    SkipSpace();
    if (p_ != end_) return TopLevelErrno{};
    result_.json = true;
    return result_;
  }

 private:
  static bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static unsigned HexValue(unsigned char c) { return IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' : c - 'A') + 10; }

  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  // After the "{".
  bool Object(bool top) {
    if (++depth_ > kMaxDepth) return false;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (p_ >= end_ || *p_ != '"') return false;
      ++p_;
      bool isErrno = false;
      if (!String(top ? &isErrno : nullptr)) return false;
      SkipSpace();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      if (!(top && topOnly_ && !isErrno ? PassValue() : Value(isErrno))) return false;
      SkipSpace();
      if (p_ >= end_) return false;
      if (*p_ == '}') {
        ++p_;
        --depth_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // After the "[".
  bool Array() {
    if (++depth_ > kMaxDepth) return false;
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (!Value(false)) return false;
      SkipSpace();
      if (p_ >= end_) return false;
      if (*p_ == ']') {
        ++p_;
        --depth_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // A value; when it is the top-level "errno", what it holds (a second one
  // makes it Repeated, whatever either holds).
  bool Value(bool isErrno) {
    if (p_ >= end_) return false;
    reply::ErrnoValue kind = reply::ErrnoValue::Other;
    double number = 0;
    bool ok = false;
    switch (*p_) {
      case '{':
        ++p_;
        ok = Object(false);
        break;
      case '[':
        ++p_;
        ok = Array();
        break;
      case '"':
        ++p_;
        ok = String(nullptr);
        break;
      case 't':
        ok = Literal("true");
        break;
      case 'f':
        ok = Literal("false");
        break;
      case 'n':
        ok = Literal("null");
        break;
      case ',':
      case ':':
      case '}':
      case ']':
        return false;
      default:
        ok = Number(isErrno ? &number : nullptr);
        kind = reply::ErrnoValue::Number;
        break;
    }
    if (ok && isErrno) {
      result_.kind = errnoSeen_ ? reply::ErrnoValue::Repeated : kind;
      result_.number = errnoSeen_ ? 0 : number;
      errnoSeen_ = true;
    }
    return ok;
  }

  // Past a value of a text already taken as JSON, by its quotes and brackets
  // alone: up to the comma, space or closing bracket after it.
  bool PassValue() {
    int depth = 0;
    while (p_ < end_) {
      const unsigned char c = *p_;
      if (c == '"') {
        const unsigned char* close = p_;
        do {
          close = static_cast<const unsigned char*>(std::memchr(close + 1, '"', static_cast<std::size_t>(end_ - close - 1)));
          if (!close) return false;
        } while (Escaped(close));
        p_ = close + 1;
        if (depth == 0) return true;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++p_;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return true;
        ++p_;
        if (--depth == 0) return true;
      } else if (depth == 0 && (c == ',' || IsSpace(c))) {
        return true;
      } else {
        ++p_;
      }
    }
    return false;
  }

  // Whether the quote at `quote` follows an odd run of backslashes (the
  // opening quote, no backslash, ends the run).
  static bool Escaped(const unsigned char* quote) {
    std::size_t run = 0;
    while (quote[-1 - static_cast<std::ptrdiff_t>(run)] == '\\') ++run;
    return run % 2 == 1;
  }

  bool Literal(const char* word) {
    for (; *word; ++word, ++p_) {
      if (p_ >= end_ || *p_ != static_cast<unsigned char>(*word)) return false;
    }
    return true;
  }

  // After the opening quote.  A member name is compared with "errno" when
  // `isErrno` is given.
  bool String(bool* isErrno) {
    static const char kErrno[] = "errno";
    std::size_t matched = 0;
    bool same = true;
    auto take = [&](unsigned long ch) {
      if (!isErrno || !same) return;
      if (matched < 5 && ch == static_cast<unsigned char>(kErrno[matched])) {
        ++matched;
      } else {
        same = false;
      }
    };
    while (p_ < end_ && *p_ != '"') {
      if (!isErrno) {
        // Not compared with anything: only checked, up to an escape.
        SkipPlain();
        if (p_ >= end_ || *p_ == '"') break;
      }
      if (*p_ == '\\') {
        if (end_ - p_ < 2) return false;
        const unsigned char escaped = p_[1];
        p_ += 2;
        switch (escaped) {
          case 'b': take(0x8); break;
          case 'f': take(0xC); break;
          case 'n': take(0xA); break;
          case 'r': take(0xD); break;
          case 't': take(0x9); break;
          case 'u': {
            if (end_ - p_ < 4) return false;
            unsigned long ch = 0;
            for (int i = 0; i < 4; ++i) {
              if (!IsHex(p_[i])) return false;
              ch = ch << 4 | HexValue(p_[i]);
            }
            p_ += 4;
            take(ch);
            break;
          }
          default:
            // Any other character stands for itself (a byte above 0x7F for
            // no character of a name).
            take(escaped < 0x80 ? escaped : 0x110000);
            break;
        }
        continue;
      }
      unsigned long ch = 0;
      if (!Utf8Char(&ch)) return false;
      take(ch);
    }
    if (p_ >= end_) return false;
    ++p_;
    if (isErrno) *isErrno = same && matched == 5;
    return true;
  }

  // Past string bytes that are neither a quote nor a backslash and form whole
  // UTF-8 characters: ASCII eight bytes at a time, others one character at a
  // time.  Stops at a quote, a backslash, the end or a byte no character
  // starts with, which the caller then reads as before.
  void SkipPlain() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (;;) {
      while (end_ - p_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p_, 8);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t slash = word ^ (kOnes * '\\');
        // A high bit, or a byte equal to either (a zero byte after the xor).
        if ((word | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh) break;
        p_ += 8;
      }
      while (p_ < end_ && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (p_ >= end_ || *p_ < 0x80) return;
      unsigned long ch = 0;
      if (!Utf8Char(&ch)) return;
    }
  }

  // One UTF-8 character (any byte below 0x80, control characters too); no
  // overlong forms, surrogates or code points beyond U+10FFFF.
  bool Utf8Char(unsigned long* ch) {
    const unsigned char b = *p_;
    if (b < 0x80) {
      *ch = b;
      ++p_;
      return true;
    }
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= more) return false;
    unsigned long value = b & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
      const unsigned char c = p_[i];
      if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
      value = value << 6 | (c & 0x3F);
    }
    p_ += more + 1;
    *ch = value;
    return true;
  }

  // [-] (0 | digits) [. digits] [(e|E) [+|-] digits]: the mantissa needs a
  // digit (before or after the point), an exponent needs one, and the whole
  // must read as a finite double (a nonzero mantissa that comes out as 0 has
  // underflowed).  A number never ends the text.  Without `value` (not the
  // errno) a short number without exponent is not converted: under 300
  // characters it is finite, and nonzero when a digit is.
  bool Number(double* value) {
    const unsigned char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    bool digits = false;
    bool nonzero = false;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
      digits = true;
    } else {
      for (; p_ < end_ && IsDigit(*p_); ++p_) {
        digits = true;
        nonzero = true;
      }
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      for (; p_ < end_ && IsDigit(*p_); ++p_) {
        digits = true;
        nonzero = nonzero || *p_ != '0';
      }
    }
    bool exponentDigits = true;
    const unsigned char* exponent = nullptr;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      exponent = p_;
      ++p_;
      if (p_ < end_ && (*p_ == '-' || *p_ == '+')) ++p_;
      exponentDigits = false;
      for (; p_ < end_ && IsDigit(*p_); ++p_) exponentDigits = true;
    }
    if (p_ >= end_ || !digits || !exponentDigits) return false;
    if (!value && exponent == nullptr && p_ - start < 300) return true;
    const std::string text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    const double number = strtod_l(text.c_str(), nullptr, CLocale());
    if (!std::isfinite(number) || (number == 0 && nonzero)) return false;
    if (value) *value = number;
    return true;
  }

  const unsigned char* p_;
  const unsigned char* const end_;
  const bool topOnly_;
  int depth_ = 0;
  bool errnoSeen_ = false;
  TopLevelErrno result_;
};

}  // namespace

TopLevelErrno ReadTopLevelErrno(const char* data, size_t size, reply::ScanDepth depth) {
  if (!data) return TopLevelErrno{};
  return Scanner(data, size, depth).Run();
}

}  // namespace detail
}  // namespace network
