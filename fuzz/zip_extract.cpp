// ZipExtract over an update package: the bytes as an archive, unpacked into
// a folder that holds a link to a folder beside it.  Nothing may be written
// anywhere but below the target folder, whatever the archive names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "zlibwrap/ZLibWrap.h"

namespace fs = std::filesystem;

namespace {

// The run's HOME, which the replay main and scripts/fuzz.sh make afresh.
std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

const fs::path& Sandbox() {
  static const fs::path path = [] {
    std::string pattern = Home() + "/quorvane-fuzz-zip-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return path;
}

// Whether `path` lies below `folder` (both without links resolved).
bool Below(const fs::path& path, const fs::path& folder) {
  const std::string p = path.lexically_normal().string(), f = folder.lexically_normal().string() + "/";
  return p.compare(0, f.size(), f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& box = Sandbox();
  const fs::path zip = box / "package.zip";
  const fs::path out = box / "out";
  const fs::path target = out / "target";
  const fs::path beside = out / "beside";
  fs::remove_all(out);
  fs::create_directories(target);
  fs::create_directories(beside);
  fs::create_directory_symlink("../beside", target / "link");
  FILE* file = std::fopen(zip.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ZipExtract(zip.wstring().c_str(), target.wstring().c_str());

  // Walk without following links: every entry but the archive, the two
  // folders and the planted link lies below the target.
  for (auto it = fs::recursive_directory_iterator(box); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (p == zip || p == out || p == target || p == beside || p == target / "link") continue;
    if (!Below(p, target)) __builtin_trap();
  }
  if (!fs::is_symlink(target / "link")) __builtin_trap();
  return 0;
}
