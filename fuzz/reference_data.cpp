// The market's reference data: the first byte picks the reader (stock,
// plate and index lists, the plates of each stock, the holidays, the package
// version, the unpacked K-line meta text), the rest is its input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ReferenceReaders.h"
#include "stockmarket/KLineTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* body = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  std::vector<BaseInfoItem> first, second;
  switch (data[0] % 7) {
    case 0:
      stock::refdata::ReadStockLists(body, length, &first, &second);
      break;
    case 1:
      stock::refdata::ReadPlateLists(body, length, &first, &second);
      break;
    case 2:
      stock::refdata::ReadIndexLists(body, length, &first, &second);
      break;
    case 3: {
      std::vector<stock::refdata::PlateRow> rows;
      stock::refdata::ReadStockPlates(body, length, &rows);
      break;
    }
    case 4: {
      std::vector<unsigned long> dates;
      stock::refdata::ReadHolidays(body, length, 2024, &dates);
      break;
    }
    case 5: {
      std::wstring version;
      stock::refdata::ReadStockVersion(body, length, &version);
      break;
    }
    case 6: {  // the meta text, then every symbol's counts as GetKLinePackageInfo reads them
      stock::refdata::ReadKLineMetaVersion(body, length);
      stock::refdata::KLineMeta meta = stock::refdata::ReadKLineMeta(body, length);
      for (auto& entry : meta.symbols) {
        std::map<int, int> counts;
        if (!stock::refdata::ReadPackageCounts(entry.second.text, &counts)) continue;
        for (int period = 0; period <= 3; ++period) {
          for (int rights = 0; rights <= 3; ++rights) counts.find(MakeKLineCode(period, rights));
        }
      }
      break;
    }
  }
  return 0;
}
