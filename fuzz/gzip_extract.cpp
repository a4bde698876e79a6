// GZipExtract over a downloaded package: the bytes as a file, unpacked into
// memory.  A result always ends in its zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "zlibwrap/ZLibWrap.h"

namespace {

// The run's HOME, which the replay main and scripts/fuzz.sh make afresh.
std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

const std::string& PackagePath() {
  static const std::string path = [] {
    std::string pattern = Home() + "/quorvane-fuzz-gzip-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/package.gz";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = PackagePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const std::wstring wide(path.begin(), path.end());
  unsigned char* plain = nullptr;
  unsigned long plain_size = 0;
  if (GZipExtract(wide.c_str(), &plain, &plain_size)) {
    if (!plain || plain[plain_size] != 0) __builtin_trap();
    delete[] plain;
  }
  return 0;
}
