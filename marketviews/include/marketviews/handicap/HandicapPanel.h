#pragma once
// The right-hand column of the stock pages: the quote block on top and, in a
// scroll area below it, the sections that suit the kind of symbol shown (the
// index or plate ranking panel, the order book, the money flow, a small
// chart).  Which sections exist is fixed by the mode (2 the watch-list page,
// 3 the quotation page); which are visible changes with the symbol's kind.
// GUI thread only.
#include <QString>
#include <QWidget>

#include <string>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"
#include "widgets/framework/ShellServices.h"

class CashFlow;
class IndexRightPanelWidget;
class KLineMiniWidget;
class PlateStockRightPanelWidget;
class StockFiveBuySellWidget;
class StockHandicapWidget;

class CHARVELLA_EXPORT HandicapPanel : public QWidget, public ICurrentStockObserver {
  Q_OBJECT

 public:
  enum Mode { kWatchListPage = 2, kQuotationPage = 3 };
  // Section keys of the visibility tables.
  enum Section { kQuoteGrid = 0, kIndexPanel = 1, kPlatePanel = 2, kCashFlow = 3, kOrderBook = 4, kSmallChart = 5 };

  HandicapPanel(const shell::Services& services, int mode, bool followCurrentStock, QWidget* parent = nullptr);
  ~HandicapPanel() override;

  void OnUpdate(const CurrentStockItem& item) override;

  // The quotation page's symbol: a changed kind re-applies the sections; a
  // non-empty symbol goes to every section.
  void SetStock(int symbolType, const QString& symbol);

  StockHandicapWidget* QuoteGrid() const { return m_grid; }
  CashFlow* CashFlowView() const { return m_cashFlow; }
  StockFiveBuySellWidget* OrderBook() const { return m_book; }
  PlateStockRightPanelWidget* PlatePanel() const { return m_platePanel; }
  IndexRightPanelWidget* IndexPanel() const { return m_indexPanel; }
  KLineMiniWidget* SmallChart() const { return m_smallChart; }
  int SymbolKind() const { return m_kind; }

 signals:
  // Declared for the quotation page's switch to the watch-list page.
  void DoubleCilckPlatePerformer(QString symbol);

 protected slots:
  void DoubleClckStockDetails(QString symbol);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void InitializeUI();
  void ApplySections();

  const shell::Services m_services;
  const bool m_follow;
  int m_kind = 0;
  StockHandicapWidget* m_grid = nullptr;
  StockFiveBuySellWidget* m_book = nullptr;
  CashFlow* m_cashFlow = nullptr;
  PlateStockRightPanelWidget* m_platePanel = nullptr;
  IndexRightPanelWidget* m_indexPanel = nullptr;
  KLineMiniWidget* m_smallChart = nullptr;
  const int m_mode;
};
