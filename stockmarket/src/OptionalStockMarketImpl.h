#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
// The rows of a reply's "data"."list", without their plates.
OptionalMarketItems ReadRows(const QJsonObject& data);
// Marks last, change, diff and tr of each row against the first unused row
// of `previous` with its symbol, compared exactly.
void MarkTrends(const OptionalMarketItems& previous, OptionalMarketItems* rows);
}  // namespace watch
}  // namespace stock

// Polls "/pc/rt/stock_detail_list" once for the whole watch-list.  Observes
// the user centre's watch-list from construction to destruction.  A stock's
// row names its first plate from the reference data's table; while that is
// empty, the rows wait for one read of it on a request of its own (no
// thread waits, nor a hold or this subject's lifeline).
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
  // The reply to request number `request`.
  void OnReply(std::uint64_t request, bool ok, const char* data, unsigned long long size);
  // Names the stocks' first plates; false while the table is empty.
  bool NamePlates(OptionalMarketItems* rows);
  // Hands out the rows answering `request`, unless a later request's went
  // out first.
  void Publish(std::uint64_t request, OptionalMarketItems rows);
  void PublishWaiting();
  void LeaveWatchList();

  std::mutex list_mutex_;  // guards the fields below; taken before the observer lock
  OptionalMarketItems last_rows_;
  std::vector<std::wstring> symbols_;
  std::uint64_t requests_ = 0;   // requests made, numbered in the order made
  std::uint64_t published_ = 0;  // the request whose rows went out last
  // The rows of the latest request answered while the plates' table was empty.
  std::optional<std::pair<std::uint64_t, OptionalMarketItems>> waiting_;
  // The thread inside the constructor's Attach; the user centre hands the
  // list over only when it is not empty, so "the first call" is not that one.
  std::thread::id attaching_;
};
