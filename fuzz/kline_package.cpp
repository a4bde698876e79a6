// K-line package text (the unpacked package files), blocks joined into the
// cached bars as loads join them, and today's bar merged in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "KLineRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<KLineItem> bars;
  for (const std::string& part : fuzz::SplitParts(data + 1, size - 1, 4)) {
    stock::AddKLineBlock(bars, stock::ParseKLinePackageText(part.data(), part.size()));
  }
  if (bars.empty()) return 0;
  const KLineItem today = bars.back();
  bars.pop_back();
  stock::MergeTodayKLine(bars, today, 1 + mode % 3, 1 + mode / 3 % 3, 1 + mode / 9);
  return 0;
}
