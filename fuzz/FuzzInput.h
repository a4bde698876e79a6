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
