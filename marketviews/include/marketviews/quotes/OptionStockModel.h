#pragma once
// The quotes of the account's watch-list, whole on every reply: mode 1 the
// full form (running number and industry), mode 2 the short form.  As adding
// or removing a symbol changes the length under the selection, the model
// tells its widget which row to select (ClickStock).
#include <vector>

#include "marketviews/quotes/StockModel.h"
#include "stockmarket/OptionalStockMarket.h"

class CHARVELLA_EXPORT OptionStockModel : public StockModel, public IOptionalMarketObserver {
  Q_OBJECT

 public:
  OptionStockModel(const shell::Services& services, int mode, QObject* parent = nullptr);
  ~OptionStockModel() override;

  void SetCurrentRow(int row) { currentRow_ = row; }
  QString GetRowSymbol(int row, int kind) const;
  int GetCurrentSortKey() const { return sortKey_; }
  int GetCurrentSortType() const { return GetSortType(); }

  void UpdateSortOrderModel(int column, Qt::SortOrder order) override;

  void OnUpdate(const OptionalMarketItems& items) override;

 signals:
  void ClickStock(int currentRow);

 protected:
  QString GetItemText(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  void ApplyReply(const OptionalMarketItems& items);
  // The full form's column (its field) of a column of this form.
  int FullColumn(int column) const { return mode_ == 1 ? column : column + 1; }

  std::vector<OptionalMarketItem> rows_;
  int sortKey_ = 0;
  const int mode_;
  bool initFirstRowPending_ = true;
  bool resetClickRowPending_ = false;
  int currentRow_ = 0;
};
