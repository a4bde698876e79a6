#pragma once
// A current-stock subject for the K-line page's tests: it records what the
// page selects and switches, and notifies like the service (on the caller's
// thread, or from another thread).
#include <string>
#include <utility>
#include <vector>

#include "MonitorFakes.h"
#include "stockmarket/CurrentStock.h"

namespace klinetest {

class PageCurrentStock : public ICurrentStock {
 public:
  void Attach(ICurrentStockObserver* o) override {
    observers.push_back(o);
    if (!current.symbol.empty()) o->OnUpdate(current);
  }
  void Detach(ICurrentStockObserver* o) override {
    observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
  }
  bool Init() override {
    ++inits;
    return true;
  }
  void SetCurrentIndex(const std::wstring& symbol, int list) override { Select("index", symbol, list); }
  void SetCurrentStock(const std::wstring& symbol, int list) override { Select("stock", symbol, list); }
  void SetCurrentPlate(const std::wstring& symbol, int list) override { Select("plate", symbol, list); }
  void SetSwitchType(int) override {}
  void SetCustomStocks(const std::vector<BaseInfoItem>&) override {}
  void SwitchPrevious() override { switches.push_back(-1); }
  void SwitchNext() override { switches.push_back(1); }
  CurrentStockItem GetCurrentItem() override { return current; }

  // The item becomes current and reaches the observers from a worker thread.
  void Set(const std::wstring& symbol, const std::wstring& name) {
    current = CurrentStockItem{symbol, name};
    const auto list = observers;
    FromThread([&] {
      for (auto* o : list) o->OnUpdate(current);
    });
  }

  struct Selection {
    std::string kind;
    std::wstring symbol;
    int list;
  };
  std::vector<Selection> selections;
  std::vector<int> switches;  // -1 previous, 1 next
  std::vector<ICurrentStockObserver*> observers;
  CurrentStockItem current;
  int inits = 0;

 private:
  void Select(const char* kind, const std::wstring& symbol, int list) { selections.push_back({kind, symbol, list}); }
};

}  // namespace klinetest
