#pragma once
// The quotes of the account's watch-list.  The subject follows the user
// centre's watch-list (a change fetches at once) and polls along the trading
// session; each observer gets the whole list, sorted by its own key.
#include <boost/function.hpp>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "stockmarket/MarketTypes.h"
#include "stockmarket/StockMarketItem.h"
#include "stockmarket/TimerSubject.h"

// One watch-list row: the quote and the name of the stock's first plate
// (empty for indexes, plates and stocks without plates).
struct OptionalMarketItem : StockMarketItem {
  std::wstring plate;
};

// An observer's order: `sortKey` numbers the fields as the stock sort keys
// (1 symbol, 2 name, 3 last ... 19 mc, 24 plate; 0 unsorted); `sortType` 1
// ascending, anything else descending.
struct SortingTarget {
  std::int32_t sortKey = 0;
  std::int32_t sortType = 2;

  auto Tie() const { return std::tie(sortKey, sortType); }
  bool operator==(const SortingTarget& o) const { return Tie() == o.Tie(); }
  bool operator<(const SortingTarget& o) const { return Tie() < o.Tie(); }
};

typedef std::vector<OptionalMarketItem> OptionalMarketItems;
typedef IUpdate1<OptionalMarketItems> IOptionalMarketObserver;

class IOptionalStockMarket : public ITimerSubject<IOptionalMarketObserver, SortingTarget, OptionalMarketItems> {
 public:
  // The codes and names of the last reply's rows in the given order, handed
  // to `done` on a task thread; nothing is fetched.
  virtual void FetchStockItems(int sortKey, int sortType,
                               boost::function<void(const std::vector<StockItem>&)> done) = 0;
};
