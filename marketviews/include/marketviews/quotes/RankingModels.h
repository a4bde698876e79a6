#pragma once
// Short rankings: the first N entries of a stock segment or of the plates of
// one kind, N being the rows shown; every reply replaces the whole list.  The
// compact form (pool) has fewer columns, bold figures and a fixed row count.
#include <vector>

#include "marketviews/quotes/StockModel.h"
#include "stockmarket/Ranking.h"

class CHARVELLA_EXPORT HSStockRankingModel : public StockModel, public IUpdate1<StockMarketSummaries> {
  Q_OBJECT

 public:
  HSStockRankingModel(const shell::Services& services, int stockType, bool fiveMinuteChange, bool pool,
                      QObject* parent = nullptr);
  ~HSStockRankingModel() override;

  void SetShowCount(int count);
  void SetStockType(int stockType);
  int GetStockType() const { return stockType_; }
  int GetCurrentSortKey() const { return sortKey_; }
  QString GetRowCode(int row) const;

  void UpdateSectionModel(int first, int last) override;
  void UpdateSortOrderModel(int column, Qt::SortOrder order) override;
  int GetItmeChangeColor(int row, int column) override;

  void OnUpdate(const StockMarketSummaries& items) override;

 protected:
  QString GetItemText(int row, int column) const override;
  QFont GetItemFont(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  IStockRanking* Subject() const;
  int Capped(int count) const;
  void Rekey();

  int stockType_;
  // Set by SetShowCount: the widget's count stands; the view's reports of
  // its visible rows (clamped to the rows there are) no longer shrink it.
  bool showCountSet_ = false;
  int sortKey_ = 4;
  std::vector<StockMarketSummary> rows_;
  const bool fiveMinuteChange_;
  const bool pool_;
};

class CHARVELLA_EXPORT PlateStockRankingModel : public StockModel, public IUpdate1<PlateMarketSummaries> {
 public:
  PlateStockRankingModel(const shell::Services& services, int plateType, bool pool, QObject* parent = nullptr);
  ~PlateStockRankingModel() override;

  void SetShowCount(int count);
  void SetPlateType(int plateType);
  int GetPlateType() const { return plateType_; }
  int GetCurrentSortKey() const { return sortKey_; }
  QString GetRowCode(int row) const;

  void UpdateSectionModel(int first, int last) override;
  void UpdateSortOrderModel(int column, Qt::SortOrder order) override;

  void OnUpdate(const PlateMarketSummaries& items) override;

 protected:
  QString GetItemText(int row, int column) const override;
  QFont GetItemFont(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  IPlateRanking* Subject() const;
  // The full form's column of a compact one.
  int FullColumn(int column) const;
  void Rekey();

  int plateType_;
  // As in HSStockRankingModel.
  bool showCountSet_ = false;
  int sortKey_ = 4;
  std::vector<PlateMarketSummary> rows_;
  const bool pool_;
};
