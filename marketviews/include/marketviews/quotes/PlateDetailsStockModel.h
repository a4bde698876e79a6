#pragma once
// The member stocks of one plate, paged like the quote lists.  The plate is
// not chosen by the widget: the model follows the client's current symbol and
// switches whenever that becomes a plate; a stock or an index leaves the last
// plate's list in place.  A new plate's list stays empty until its first
// reply tells the row count.
//
// Like the other paged lists, a reply is placed only when the key it was
// delivered for (plate code included) is still the model's.
#include <map>
#include <string>

#include "marketviews/quotes/StockModel.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/RankedMarket.h"

class CHARVELLA_EXPORT PlateDetailsStockModel : public StockModel,
                                                public IPlateStockMarketObserver,
                                                public ICurrentStockObserver {
  Q_OBJECT

 public:
  explicit PlateDetailsStockModel(const shell::Services& services, QObject* parent = nullptr);
  ~PlateDetailsStockModel() override;

  QString GetRowSymbol(int row, int kind);
  QString GetPlateCode() const { return QString::fromStdWString(plateCode_); }
  int GetCurrentSortKey() const { return sortKey_; }

  void UpdateSectionModel(int first, int last) override;
  void UpdateSortOrderModel(int column, Qt::SortOrder order) override;

  // The subject's worker thread: copies and posts.
  void OnUpdate(const PlateStockMarketData& data) override;
  // The current symbol, also posted.
  void OnUpdate(const CurrentStockItem& item) override;

 protected:
  QString GetItemText(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  void ApplyCurrent(const std::wstring& symbol);
  void ApplyReply(const PlateStockRankingTarget& key, const PlateStockMarketData& data);
  void Rekey();

  std::map<int, StockMarketSummary> rows_;
  int sortKey_ = 4;
  bool resetClickRowPending_ = false;
  bool pendingRowWanted_ = false;
  int pendingRow_ = 0;
  std::wstring plateCode_;
  bool awaitingFirstReply_ = false;
  int windowSpan_ = 0;
  bool hasKey_ = false;
  PlateStockRankingTarget key_;
};
