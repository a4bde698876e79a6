#pragma once
// Capital in and out of a stock through big and small orders over 1, 5 and
// 10 days.  Observers are keyed by symbol; one request per poll asks for all
// watched symbols, every 20 s while the market trades.  An observer moved to
// another stock first gets an empty record of the new one.
#include <cstdint>
#include <string>

#include "stockmarket/TimerSubject.h"

struct StockInOutItem {
  std::wstring symbol;
  std::uint64_t mtime = 0;
  std::uint64_t d1BigIn = 0, d1BigOut = 0, d1SmallIn = 0, d1SmallOut = 0;
  std::uint64_t d5BigIn = 0, d5BigOut = 0, d5SmallIn = 0, d5SmallOut = 0;
  std::uint64_t d10BigIn = 0, d10BigOut = 0, d10SmallIn = 0, d10SmallOut = 0;
};

class IStockInOut : public ITimerSubject<IUpdate1<StockInOutItem>, std::wstring, StockInOutItem> {};
