// K-line history from the package files on disk: each gzip package read on
// its own (stock::ReadKLinePackage), then a load of the K-line store over
// them, after the stored package index and the reference data's meta name
// other versions and counts (the stale-package removal, then the packages
// read newest first and joined).  The store is stopped, so nothing is
// downloaded: a package that is not there ends the load.  Files the package
// names do not name survive.
//
// Input: parts separated by fuzz::kPartSeparator: a first line
// "<meta version> <meta count> <stored version> <stored count> <rights>
// <period> <bars wanted>", then the bytes of packages 0, 1, ...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "KLinePackageIndex.h"
#include "KLineRules.h"
#include "StockKLineImpl.h"
#include "common/MarketStatus.h"

namespace {

const wchar_t kSymbol[] = L"sh600000";

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 12);
  std::istringstream head(parts[0]);
  std::string meta_version, stored_version;
  int meta_count = 0, stored_count = 0, rights = 0, period = 0, wanted = 0;
  head >> meta_version >> meta_count >> stored_version >> stored_count >> rights >> period >> wanted;
  // The subject asks for at least one bar; the count is its own, not outside input.
  wanted = std::min(std::max(wanted, 1), 100000);
  // Day bars would also ask the query service for the newest days.
  const int code = ((period % 2 == 0 ? kPeriodWeek : kPeriodMonth) << 8) | (rights & 0xFF);

  const std::filesystem::path folder(stock::GetKLineFilePath(kSymbol));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path keep[] = {folder / (std::to_string(code) + ".007.dat"), folder / "notes.txt"};
  for (const std::filesystem::path& path : keep) Write(path, "keep");
  for (size_t n = 1; n < parts.size(); ++n) {
    const std::wstring path = stock::KLinePackagePath(kSymbol, code, static_cast<int>(n - 1));
    Write(std::filesystem::path(path), parts[n]);
    stock::ReadKLinePackage(path);
  }
  {
    KLinePackageIndex index(kSymbol);
    index.SetPackageInfo(code, KLinePackageInfo{std::wstring(stored_version.begin(), stored_version.end()),
                                                stored_count});
  }

  stock::KLineStore store;
  store.Stop();
  std::vector<KLineItem> bars;
  const KLinePackageInfo meta{std::wstring(meta_version.begin(), meta_version.end()), meta_count};
  store.LoadHistory(&bars, kSymbol, code, wanted, meta);
  if (bars.size() > static_cast<size_t>(wanted)) __builtin_trap();
  for (const std::filesystem::path& path : keep) {
    if (!std::filesystem::exists(path)) __builtin_trap();
  }
  return 0;
}
