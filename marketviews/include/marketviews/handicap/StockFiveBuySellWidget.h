#pragma once
// The five-level order book of the stock-detail panel: the five best asks on
// the left (fifth level at the top, best ask at the bottom), the five best
// bids on the right (best at the top), prices coloured against the previous
// close.  Only stock quotes are taken; an index's or a plate's record leaves
// the book as it is.  A click marks one side of its row.
//
// Threads: the quote subject calls the model on its worker thread; the model
// copies the record and posts it to the GUI thread against its guard.
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "marketviews/quotes/StockModel.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/SingleStockMarket.h"

class CustomLineDelegate;
class CustomTableView;

class CHARVELLA_EXPORT FiveBuySellModel : public StockModel,
                                          public IStockMarketItemObserver,
                                          public ICurrentStockObserver {
  Q_OBJECT

 public:
  FiveBuySellModel(const shell::Services& services, bool followCurrentStock, QObject* parent = nullptr);
  ~FiveBuySellModel() override;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The host's symbol; ignored while following the current symbol.
  void SetStock(const std::wstring& symbol);
  void SetClickedIndex(const QModelIndex& index, bool marked);

  // The quote subject's worker thread: copied and posted.
  void OnUpdate(const StockMarketItem& item) override;
  // GUI thread: the new current symbol becomes the quote key at once.
  void OnUpdate(const CurrentStockItem& item) override;

  IStockMarketItemObserver* QuoteObserver() { return this; }
  double PreClose() const { return m_preClose; }

 protected:
  QString GetItemText(int row, int column) const override;
  QFont GetItemFont(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  void OnQuoteData(const StockMarketItem& item);
  ICurrentStockObserver* CurrentObserver() { return this; }

  const bool m_follow;
  StockMarketItem m_item;
  std::map<int, QStringList> m_labels;
  double m_preClose = 0;
  QModelIndex m_clicked;
  bool m_marked = false;
};

class CHARVELLA_EXPORT StockFiveBuySellWidget : public QWidget {
  Q_OBJECT

 public:
  StockFiveBuySellWidget(const shell::Services& services, bool followCurrentStock, QWidget* parent = nullptr);
  ~StockFiveBuySellWidget() override;

  void SetStock(const std::wstring& symbol);

  CustomTableView* View() const { return m_view; }
  FiveBuySellModel* Model() const { return m_model; }

 protected slots:
  void ChangeCurrentBackColor(const QModelIndex& index);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void InitializeUI();
  void InitializeModel(bool followCurrentStock);
  void RepaintRow(int row);

  const shell::Services m_services;
  CustomTableView* m_view = nullptr;
  // Children of the widget: they go with it.
  FiveBuySellModel* m_model = nullptr;
  CustomLineDelegate* m_delegate = nullptr;
  QModelIndex m_clicked;
};
