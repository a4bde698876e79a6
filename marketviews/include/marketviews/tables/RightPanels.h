#pragma once
// The ranking panels under the quote fields of the stock-detail page: the
// change and five-minute change rankings of an index's market, and the rise
// ranking of a plate's kind.  Their compact tables follow the current symbol
// by themselves; the panels add the tab tile, the keys and one signal.
#include <QString>
#include <QWidget>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"

class StockRankingTableWidget;
class ToolbarWidget;

class CHARVELLA_EXPORT IndexRightPanelWidget : public QWidget {
  Q_OBJECT

 public:
  explicit IndexRightPanelWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~IndexRightPanelWidget() override;

  StockRankingTableWidget* FiveMinuteTable() const { return m_fiveMinuteTable; }
  StockRankingTableWidget* ChangeTable() const { return m_changeTable; }
  ToolbarWidget* Toolbar() const { return m_toolbar; }

 signals:
  void DoubleClickStock(QString symbol);

 private:
  void InitializeUI(const shell::Services& services);
  void InitializeShortKey(StockRankingTableWidget* table);

  StockRankingTableWidget* m_fiveMinuteTable = nullptr;
  StockRankingTableWidget* m_changeTable = nullptr;
  ToolbarWidget* m_toolbar = nullptr;
};

class CHARVELLA_EXPORT PlateStockRightPanelWidget : public QWidget {
  Q_OBJECT

 public:
  // With `follow` the plate ranking takes its kind from the current plate.
  PlateStockRightPanelWidget(const shell::Services& services, bool follow, QWidget* parent = nullptr);
  ~PlateStockRightPanelWidget() override;

  StockRankingTableWidget* PlateTable() const { return m_plateTable; }
  ToolbarWidget* Toolbar() const { return m_toolbar; }

 signals:
  void DoubleCilckStock(QString symbol);

 private:
  void InitializeUI(const shell::Services& services, bool follow);
  void InitializeShortKey();

  StockRankingTableWidget* m_plateTable = nullptr;
  ToolbarWidget* m_toolbar = nullptr;
};
