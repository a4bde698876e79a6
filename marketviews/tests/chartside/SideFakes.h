#pragma once
// Fake subjects for the side widgets: a current stock that tells its
// observers at once, and a capital-flow subject that counts key changes and
// refreshes and delivers from a thread of its own.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockInOut.h"

namespace sidetest {

class SideCurrentStock : public ICurrentStock {
 public:
  void Attach(ICurrentStockObserver* observer) override {
    observers_.push_back(observer);
    if (!current_.symbol.empty()) observer->OnUpdate(current_);
  }
  void Detach(ICurrentStockObserver* observer) override {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }
  bool Init() override { return true; }
  void SetCurrentIndex(const std::wstring& symbol, int) override { Set(symbol); }
  void SetCurrentStock(const std::wstring& symbol, int) override { Set(symbol); }
  void SetCurrentPlate(const std::wstring& symbol, int) override { Set(symbol); }
  void SetSwitchType(int) override {}
  void SetCustomStocks(const std::vector<BaseInfoItem>&) override {}
  void SwitchPrevious() override {}
  void SwitchNext() override {}
  CurrentStockItem GetCurrentItem() override { return current_; }

  void Set(const std::wstring& symbol) {
    current_.symbol = symbol;
    const std::vector<ICurrentStockObserver*> observers = observers_;
    for (ICurrentStockObserver* observer : observers) observer->OnUpdate(current_);
  }
  size_t ObserverCount() const { return observers_.size(); }

 private:
  CurrentStockItem current_;
  std::vector<ICurrentStockObserver*> observers_;
};

class FakeInOut : public IStockInOut {
 public:
  void SetKey(IUpdate1<StockInOutItem>* observer, const std::wstring& key) override {
    ++keys;
    IStockInOut::SetKey(observer, key);
  }
  void Refresh() override { ++refreshes; }
  // Every observer gets the record, from another thread, as the service's replies come.
  void DeliverFromThread(const StockInOutItem& item) {
    std::thread worker([this, item] { Notify(item); });
    worker.join();
  }

  std::atomic<int> keys{0};
  std::atomic<int> refreshes{0};
};

inline StockInOutItem Flows(const std::wstring& symbol, std::uint64_t scale) {
  StockInOutItem item;
  item.symbol = symbol;
  item.d1BigOut = 1 * scale;
  item.d1BigIn = 2 * scale;
  item.d1SmallIn = 3 * scale;
  item.d1SmallOut = 4 * scale;
  item.d5BigIn = 30 * scale;
  item.d5BigOut = 10 * scale;
  item.d10BigIn = 10 * scale;
  item.d10BigOut = 30 * scale;
  return item;
}

}  // namespace sidetest
