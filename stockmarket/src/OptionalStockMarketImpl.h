#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QJsonObject>

#include "base/Lifeline.h"
#include "stockmarket/OptionalStockMarket.h"

namespace stock {
namespace watch {
// Sorts rows by `target` when its key and direction are both non-zero: the
// field's order (valid values first, numbers to 0.001), then the symbol;
// stable, so rows that still tie keep their order.
void SortRows(const SortingTarget& target, OptionalMarketItems* rows);
// The rows of a reply's "data"."list"; `plate_of` names a stock's first plate.
OptionalMarketItems ReadRows(const QJsonObject& data, const std::function<std::wstring(const std::wstring&)>& plate_of);
// Marks last, change, diff and tr of each row against the first unused row
// of `previous` with its symbol, compared exactly.
void MarkTrends(const OptionalMarketItems& previous, OptionalMarketItems* rows);
}  // namespace watch
}  // namespace stock

// Polls "/pc/rt/stock_detail_list" once for the whole watch-list.  Observes
// the user centre's watch-list from construction to destruction.
class COptionalStockMarket : public IOptionalStockMarket, public IUpdate1<std::vector<std::wstring>> {
 public:
  COptionalStockMarket();
  ~COptionalStockMarket() override;

  // The watch-list changed: stored; fetched at once, except the list handed
  // over while the constructor attaches (a view asks for that one).
  void OnUpdate(const std::vector<std::wstring>& symbols) override;
  void Fetch() override;
  int GetInterval() override;
  void EndReplies() override;
  void FetchStockItems(int sortKey, int sortType, boost::function<void(const std::vector<StockItem>&)> done) override;

  void FetchStockMarkets(std::vector<std::wstring> symbols);

 private:
  void OnReply(bool ok, const char* data, unsigned long long size);
  void LeaveWatchList();

  std::mutex list_mutex_;  // guards the fields below; taken before the observer lock
  OptionalMarketItems last_rows_;
  std::vector<std::wstring> symbols_;
  // The thread inside the constructor's Attach; the user centre hands the
  // list over only when it is not empty, so "the first call" is not that one.
  std::thread::id attaching_;
};
