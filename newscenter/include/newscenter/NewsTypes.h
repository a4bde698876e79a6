#pragma once
// Records shared by several publishers of the news service.
#include <map>

// Read and comment counts of one news item.
struct CountInfo {
  int reading_num = 0;
  int comment_num = 0;
};

// Counts by item id, ordered by id.
typedef std::map<unsigned long, CountInfo> CountInfoMap;
