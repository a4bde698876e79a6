#pragma once
// Records of the minute-line subject.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// One minute of a trading day.
struct MLineItem {
  int32_t time = 0;  // hour * 100 + minute (930 for 09:30)
  double price = 0;
  uint64_t volume = 0;  // traded in this minute
  double amount = 0;    // traded in this minute
  double qrr = 0;
  bool rising = false;  // moved up, or stayed after a rise
  double change = 0;    // price - preclose
  double change_ratio = 0;  // change in percent of preclose; 0 when preclose is 0
  double average = 0;   // running volume-weighted price of the day
};

struct MLineDay {
  uint32_t date = 0;  // yyyymmdd
  double preclose = 0;
  std::vector<MLineItem> minutes;
};

// What the minute-line subject delivers: days ascending by date.
struct StockMLineData {
  std::wstring symbol;
  std::list<MLineDay> days;
};
