#pragma once
// Zip archives written by the tests, with the entry names and Unix modes
// they choose (including names no sound archive has).
#include <string>
#include <vector>

namespace testzip {

struct ZipEntry {
  std::string name;
  std::string content;
  unsigned mode = 0100644;  // st_mode stored as by a Unix zip; 0: none stored
};

bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace testzip
