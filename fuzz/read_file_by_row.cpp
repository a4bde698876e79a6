// Rows of a text file read by ReadFileByRow (channel and list files).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Utf.h"
#include "common/Process.h"

// Writes each input over one temporary file and reads it back by path, since the reader takes a
// file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process; mkstemp replaces the X's in place, so later inputs reuse that name.
  static const std::string path = [] {
    std::string name = "/tmp/quorvane-fuzz-rows-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::vector<std::wstring> rows;
  common::ReadFileByRow(base::Utf8ToWide(path).c_str(), rows);
  return 0;
}
