#pragma once
// Records of the K-line subject and of the K-line package meta data.
#include <cstdint>
#include <string>
#include <vector>

#include "stockmarket/MarketTypes.h"  // KLinePeriod, KLineRights, KLinePackageInfo

// The request code: period times 256 plus adjustment (257..259 day, 513..515
// week, 769..771 month).  It names the package files and keys the package
// index and the bar cache.
inline int MakeKLineCode(int period, int rights) { return ((period & 0xFF) << 8) | (rights & 0xFF); }
inline int KLineCodePeriod(int code) { return (code >> 8) & 0xFF; }
inline int KLineCodeRights(int code) { return code & 0xFF; }

// One bar.  Parsers start every bar as date 20160101 with all else 0.
struct KLineItem {
  uint32_t date = 20160101;  // yyyymmdd
  double preclose = 0;
  double open = 0;
  double high = 0;
  double last = 0;  // the close; the latest price while the bar is open
  double low = 0;
  uint64_t vol = 0;
  double amt = 0;
  double tr = 0;  // turnover rate
};

// What the K-line subject delivers: the newest bars of one symbol, period
// and adjustment, ascending by date.
struct StockKLineData {
  std::wstring symbol;
  int period = 0;
  int rights = 0;
  std::vector<KLineItem> bars;
};

