#pragma once
// The stock, index or plate the stock-detail views show, and the list it was
// picked from, for stepping to the previous or next entry.  GUI thread only.
#include <string>
#include <vector>

#include <boost/thread/null_mutex.hpp>

#include "stockmarket/MarketTypes.h"
#include "stockmarket/TimerSubject.h"

struct CurrentStockItem {
  std::wstring symbol;
  std::wstring name;
};

typedef IUpdate1<CurrentStockItem> ICurrentStockObserver;

// Switch list kinds.
enum CurrentStockKind {
  kSwitchNone = 0,
  kSwitchShanghaiIndexes = 1,
  kSwitchShenzhenIndexes = 2,
  kSwitchIndustryPlates = 3,
  kSwitchConceptPlates = 4,
  kSwitchAllAShares = 5,
  kSwitchShanghaiAShares = 6,
  kSwitchShenzhenAShares = 7,
  kSwitchGrowthBoard = 8,
  kSwitchSmeBoard = 9,
  kSwitchCustom = 10,
};

class ICurrentStock {
 public:
  virtual void Attach(ICurrentStockObserver* observer) = 0;
  virtual void Detach(ICurrentStockObserver* observer) = 0;
  // True when the reference data exists.
  virtual bool Init() = 0;
  // indexType 1/2, stockType 1..5, plateType 1/2 name the list the caller
  // shows; otherwise (or when that list lacks the symbol) the lists are searched.
  virtual void SetCurrentIndex(const std::wstring& symbol, int indexType) = 0;
  virtual void SetCurrentStock(const std::wstring& symbol, int stockType) = 0;
  virtual void SetCurrentPlate(const std::wstring& symbol, int plateType) = 0;
  virtual void SetSwitchType(int kind) = 0;
  virtual void SetCustomStocks(const std::vector<BaseInfoItem>& stocks) = 0;
  virtual void SwitchPrevious() = 0;
  virtual void SwitchNext() = 0;
  virtual CurrentStockItem GetCurrentItem() = 0;
  virtual ~ICurrentStock() = default;
};
