#pragma once
#include <functional>

#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"

// The current stock and the list it was picked from.  GUI thread only.
class CCurrentStock : public ICurrentStock, private SubjectBase<ICurrentStockObserver, boost::null_mutex> {
 public:
  // `reference` gives the reference data (null when there is none); it is
  // asked anew on every access.
  explicit CCurrentStock(std::function<IStockCommon*()> reference);

  void Attach(ICurrentStockObserver* observer) override;
  void Detach(ICurrentStockObserver* observer) override;
  bool Init() override;
  void SetCurrentIndex(const std::wstring& symbol, int indexType) override;
  void SetCurrentStock(const std::wstring& symbol, int stockType) override;
  void SetCurrentPlate(const std::wstring& symbol, int plateType) override;
  void SetSwitchType(int kind) override;
  void SetCustomStocks(const std::vector<BaseInfoItem>& stocks) override;
  void SwitchPrevious() override;
  void SwitchNext() override;
  CurrentStockItem GetCurrentItem() override;

 private:
  typedef SubjectBase<ICurrentStockObserver, boost::null_mutex> Observers;

  std::vector<BaseInfoItem> ListOf(int kind);
  void Select(int position, int kind);
  // Finds the symbol in the list of `kind`; selects it there on a hit.
  bool SelectIn(const std::wstring& symbol, int kind);
  void Search(const std::wstring& symbol);
  bool IsCurrent(const std::wstring& symbol) const;
  void Switch(bool next);

  std::function<IStockCommon*()> reference_;
  std::vector<BaseInfoItem> custom_;
  int kind_ = kSwitchNone;
  int index_ = -1;
  CurrentStockItem current_;
};
