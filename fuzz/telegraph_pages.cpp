// The telegraph poll: pages of /pc/roll/batch_show read one after the other
// and merged into the flash cache, as the polling thread does.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/TelegraphRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  newsrules::TelegraphCache cache;
  newsrules::RollCursor cursor;
  uint64_t oldest = newsrules::kNoScore;
  for (const std::string& page : fuzz::SplitParts(data, size)) {
    ResponseTelegraphData local;
    newsrules::ReadRollPage(page.data(), page.size(), cursor, oldest, local);
    newsrules::DropCachedAdded(cache, local);
    newsrules::MergeTelegraphResponse(cache, local);
    if (!cache.Empty()) oldest = cache.Back().sort_score;
    cache.NewestIds(20);
  }
  cache.ToList();
  return 0;
}
