// A small strict JSON reader that only tells whether a body is JSON and, if
// so, whether its top-level "errno" is the number 0.  The transport has no
// JSON library of its own and needs nothing more.
#include "JsonErrno.h"

#include <cstdlib>
#include <string>

namespace network {
namespace detail {

namespace {

class Reader {
 public:
  Reader(const char* begin, const char* end) : p_(begin), end_(end) {}

  // Parses the whole text; false when it is not one JSON value.
  bool Document(JsonErrno& result) {
    Ws();
    if (p_ < end_ && *p_ == '{') {
      if (!Object(&result)) return false;
    } else if (!Value()) {
      return false;
    }
    Ws();
    return p_ == end_;
  }

 private:
  void Ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool Value() {
    Ws();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
        return Object(nullptr);
      case '[':
        return Array();
      case '"':
        return String(nullptr);
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        return Number(nullptr);
    }
  }

  bool Literal(const char* word) {
    for (; *word; ++word, ++p_) {
      if (p_ >= end_ || *p_ != *word) return false;
    }
    return true;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // `out` gets the ASCII text of the string; other characters as 0x80.
  bool String(std::string* out) {
    ++p_;  // opening quote
    while (p_ < end_) {
      unsigned char c = static_cast<unsigned char>(*p_++);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (p_ >= end_) return false;
        char e = *p_++;
        char decoded = 0;
        switch (e) {
          case '"': decoded = '"'; break;
          case '\\': decoded = '\\'; break;
          case '/': decoded = '/'; break;
          case 'b': decoded = '\b'; break;
          case 'f': decoded = '\f'; break;
          case 'n': decoded = '\n'; break;
          case 'r': decoded = '\r'; break;
          case 't': decoded = '\t'; break;
          case 'u': {
            if (end_ - p_ < 4) return false;
            int v = 0;
            for (int i = 0; i < 4; ++i) {
              int h = Hex(p_[i]);
              if (h < 0) return false;
              v = v * 16 + h;
            }
            p_ += 4;
            decoded = v < 0x80 ? static_cast<char>(v) : static_cast<char>(0x80);
            break;
          }
          default:
            return false;
        }
        if (out) *out += decoded;
      } else if (out) {
        *out += static_cast<char>(c);
      }
    }
    return false;
  }

  bool Number(double* out) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ >= end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (out) *out = std::strtod(std::string(start, p_).c_str(), nullptr);
    return true;
  }

  bool Enter() { return ++depth_ <= 512; }

  bool Object(JsonErrno* top) {
    if (!Enter()) return false;
    ++p_;  // '{'
    Ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      Ws();
      if (p_ >= end_ || *p_ != '"') return false;
      std::string key;
      if (!String(top ? &key : nullptr)) return false;
      Ws();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      Ws();
      if (top && key == "errno") {
        double value = 0;
        if (p_ < end_ && (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) {
          if (!Number(&value)) return false;
          *top = value == 0 ? JsonErrno::Zero : JsonErrno::NotZero;
        } else {
          if (!Value()) return false;
          *top = JsonErrno::NotZero;
        }
      } else if (!Value()) {
        return false;
      }
      Ws();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        --depth_;
        return true;
      }
      return false;
    }
  }

  bool Array() {
    if (!Enter()) return false;
    ++p_;  // '['
    Ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      if (!Value()) return false;
      Ws();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        --depth_;
        return true;
      }
      return false;
    }
  }

  const char* p_;
  const char* end_;
  int depth_ = 0;
};

}  // namespace

JsonErrno ReadTopLevelErrno(const char* data, size_t size) {
  JsonErrno result = JsonErrno::Missing;
  Reader reader(data, data + size);
  if (!reader.Document(result)) return JsonErrno::NotJson;
  return result;
}

}  // namespace detail
}  // namespace network
