#pragma once

// Helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Inputs that carry several replies (a first page, then pages of a stream)
// separate them with this line, so seeds stay readable.
constexpr char kPartSeparator[] = "\n~~~\n";

inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t max_parts = 16) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string sep(kPartSeparator);
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < max_parts) {
    const size_t at = text.find(sep, start);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace fuzz

namespace fuzz {

// Reads typed values off the front of an input; past its end every value is
// zero or empty, so a short input still runs the whole target.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  template <class T>
  T Take() {
    T value{};
    unsigned char* out = reinterpret_cast<unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(T) && at_ < size_; ++i) out[i] = data_[at_++];
    return value;
  }
  uint8_t Byte() { return Take<uint8_t>(); }
  bool Bool() { return Byte() & 1; }
  // A number in [0, limit).
  int Below(int limit) { return limit <= 0 ? 0 : static_cast<int>(Take<uint16_t>() % limit); }
  // Any double but NaN and the infinities (JSON readers give none).
  double Finite() {
    const double value = Take<double>();
    return value == value && value - value == 0 ? value : 0;
  }
  // A text of at most `max` bytes, cut at the next 0 byte (which is used up).
  std::string Text(size_t max = 64) {
    std::string text;
    while (at_ < size_ && text.size() < max) {
      const char c = static_cast<char>(data_[at_++]);
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
