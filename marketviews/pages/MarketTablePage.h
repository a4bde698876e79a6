#pragma once
// One live market table of the quote pages: a stock segment, the plates of
// one kind, the watch-list, or a short ranking of one of them.  The model's
// subject runs only while the table is visible.  Clicks and double clicks
// come out with the table's current order, so a page can fetch the whole
// list in that order.
#include <QPointer>
#include <QWidget>

class CustomTableView;
class StockModel;

class MarketTablePage : public QWidget {
  Q_OBJECT

 public:
  enum Kind {
    kStockList = 1,
    kPlateList = 2,
    kPlateMembers = 3,  // the stocks of the current plate
    kWatchList = 4,
    kStockRanking = 11,
    kPlateRanking = 12,
    kWatchRanking = 14,
  };
  // `listType` is the segment (stock kinds) or the plate kind; `fiveMinute`
  // only for stock rankings.
  MarketTablePage(Kind kind, int listType, bool fiveMinute, QWidget* parent = nullptr);
  ~MarketTablePage() override;

  Kind GetKind() const { return m_kind; }
  bool IsFiveMinute() const { return m_fiveMinute; }
  // Changes the segment or plate kind; the same one changes nothing.
  void SetStockType(int type);
  void SetPlateType(int type);
  int ListType() const { return m_listType; }
  int SortKey() const { return m_sortKey; }
  int SortType() const;

  QString RowSymbol(int row, int kind) const;
  int CurrentRow() const;
  CustomTableView* View() const { return m_view; }
  StockModel* Model() const { return m_model; }

  // Adds the current row's symbol to the watch-list unless it is there.
  void AddOptionalStock();
  // Asks, then removes the current row's symbol from the watch-list.
  void DeleteOptionalStock();
  // The current row as if double-clicked.
  void OpenCurrentItem();
  void OpenRow(int row);

  // The ranking table clicked last, across the process (null: none).
  static MarketTablePage* SelectedRanking();

 signals:
  void DoubleStockInfo(const QString& symbol, int stockType, int sortKey, int sortType);
  void DoublePlateInfo(const QString& symbol, int plateType, int sortKey, int sortType);
  void DoubleOptionalInfo(const QString& symbol, int sortKey, int sortType);
  void ClickStock(const QString& symbol, const QString& name);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Activate(bool active);
  void OnClick(int row);
  bool IsRanking() const { return m_kind > 10; }

  Kind m_kind;
  int m_listType;
  bool m_fiveMinute;
  int m_sortKey = 4;
  CustomTableView* m_view = nullptr;
  StockModel* m_model = nullptr;
};
