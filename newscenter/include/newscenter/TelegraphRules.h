#pragma once
// How the telegraph publisher reads roll pages and keeps its cache.  Pure
// functions and one container; the publisher adds threads and locks.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include <QJsonObject>

#include "newscenter/TelegraphTypes.h"

namespace newsrules {

TelegraphItem ParseTelegraphItem(const QJsonObject& info);

// A page of earlier flashes: the "add" and "modify" entries of type -1, in
// answer order (no filter, no compaction).
std::list<TelegraphItem> ParseEarlierTelegraphs(const QJsonObject& root);

// The position of the polling fetch.
struct RollCursor {
  uint64_t last_time = 0;  // operation_time to continue from (0: nothing loaded)
  uint64_t time = 0;       // largest server `time` seen
};

struct RollPage {
  bool read = false;     // false: empty body or not JSON, the page loop ends
  size_t page_size = 0;  // entries as received, before filtering
};

// Reads one page of /pc/roll/batch_show into `out`, moving the cursor on.
// The position is bounded by the largest server time answered so far, and
// never goes back to operations already read.
RollPage ReadRollPage(const char* data, size_t size, RollCursor& cursor, uint64_t oldest, ResponseTelegraphData& out);

// The newest flashes known to the client: sort_score descending, equal scores
// in insertion order, ids unique.  An item keeps the place it was inserted at
// when a later modification changes its score.  Lookups by id and ordered
// insertion are logarithmic, so a poll costs the same for any cache size.
class TelegraphCache {
 public:
  // False (and nothing changes) when the id is cached.
  bool Insert(TelegraphItem item);
  // Overwrites the cached item with this id in place; false when not cached.
  bool Overwrite(TelegraphItem item);
  bool Erase(int id);
  bool Contains(int id) const { return index_.count(id) != 0; }
  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // The oldest item; the cache must not be empty.
  const TelegraphItem& Back() const { return items_.rbegin()->second; }
  std::vector<unsigned long> NewestIds(size_t count) const;
  std::list<TelegraphItem> ToList() const;
  void Clear();

 private:
  struct Key {
    uint64_t score;
    uint64_t seq;
  };
  struct KeyOrder {
    bool operator()(const Key& a, const Key& b) const {
      return a.score != b.score ? a.score > b.score : a.seq < b.seq;
    }
  };
  typedef std::map<Key, TelegraphItem, KeyOrder> Items;
  Items items_;
  std::unordered_map<int, Items::iterator> index_;
  uint64_t seq_ = 0;
};

// Drops added flashes that are already cached (they were delivered before).
void DropCachedAdded(const TelegraphCache& cache, ResponseTelegraphData& response);
// Added items are inserted, modified ones overwrite in place, removed ones
// go.  A response passed as an rvalue has its items moved into the cache.
void MergeTelegraphResponse(TelegraphCache& cache, ResponseTelegraphData response);

}  // namespace newsrules
