#pragma once
// How many times a news item was read: one figure wherever the item's count
// is named (the roll, the article lists, the counts route, an exclusive
// article's detail), so a row's count does not jump when the counts route
// answers after the list.
#include <cstdint>

#include "account/Comments.h"

namespace localservice {

// The live world's flashes and articles have theirs from the id; any other
// id gets `other`, the caller's own figure for it.
inline int64_t ReadCount(int64_t id, int64_t other) {
  if (id >= kFirstArticleId) return 1000 + id % 4999;
  if (id >= kFirstTelegraphId) return 100 + id % 997;
  return other;
}

}  // namespace localservice
