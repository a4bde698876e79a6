#pragma once
// The quotation page (module 3): a list bar over the panorama of the market
// day, the stock list of a segment, the plate list and the watch-list, with
// the quote panel beside the lists.  A double click classifies the symbol
// and asks the shell for the stock-detail page; a table's double click also
// installs the table's whole list, in its order, as the switch list.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "marketviews/Export.h"
#include "marketviews/TradedDayFollower.h"
#include "marketviews/pages/OptionalType.h"
#include "stockmarket/MarketTypes.h"
#include "widgets/framework/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"

class DropBoxButton;
class HandicapPanel;
class ProfitableEffect;
class StockMarketPlateTableWidget;
class StockRankingTableWidget;
class StocksUpdown;
class StrengthGrade;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class ToolBarButton;
class ToolbarWidget;

class CHARVELLA_EXPORT StockQuotationWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  explicit StockQuotationWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~StockQuotationWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_QUOTATION; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override;

  // What the page is made of, null before InitializePlugin.
  QPushButton* PanoramaButton() const { return m_panoramaButton; }
  QPushButton* DetailToggle() const { return m_detailToggle; }
  QPushButton* OptionalButton() const { return m_optionalButton; }
  DropBoxButton* StockBox() const { return m_stockBox; }
  DropBoxButton* PlateBox() const { return m_plateBox; }
  QStackedLayout* Stack() const { return m_stack; }
  HandicapPanel* RightPanel() const { return m_rightPanel; }
  ToolbarWidget* DateTile() const { return m_dateTile; }
  StrengthGrade* Strength() const { return m_strength; }
  ProfitableEffect* Effect() const { return m_effect; }
  StocksUpdown* Updown() const { return m_updown; }
  // Null outside the 3x3 grid.
  ToolbarWidget* Tile(int row, int column) const {
    return row < 0 || row > 2 || column < 0 || column > 2 ? nullptr : m_tiles[row][column];
  }
  StockMarketPlateTableWidget* StockListPage() const { return m_stockPage; }
  StockMarketPlateTableWidget* PlateListPage() const { return m_platePage; }
  StockMarketPlateTableWidget* OptionalListPage() const { return m_optionalPage; }
  QString SelectedSymbol() const { return m_selectedSymbol; }
  // The date the statistics tiles were last given.
  QDate StatisticsDate() const { return m_statisticsDate; }

 signals:
  void ButtonDbClicked(stock::OptionalType type, const QString& symbol, bool yd = false);

 private slots:
  void SwitchTab(ToolBarButton* toolButton);
  void SwitchPage(ToolBarButton* toolButton);
  void Switch2Optional(const QString& order);
  void SelectIndividualStock(int type);
  void SelectPlate(int type);

 private:
  const shell::Services m_services;
  void initializeUI();
  QWidget* CreateListbar(QWidget* parent);
  QWidget* CreateIndexWidget(QWidget* parent);
  QWidget* CreatePlateWidget(QWidget* parent);
  QWidget* CreateOptionalWidget(QWidget* parent);
  QScrollArea* CreatePanoramaWidget(QWidget* parent);
  ToolbarWidget* CreateWidget11(QWidget* parent);
  ToolbarWidget* CreateWidget12(QWidget* parent);
  ToolbarWidget* CreateWidget13(QWidget* parent);
  ToolbarWidget* CreateWidget21(QWidget* parent);
  ToolbarWidget* CreateWidget22(QWidget* parent);
  ToolbarWidget* CreateWidget23(QWidget* parent);
  ToolbarWidget* CreateWidget31(QWidget* parent);
  ToolbarWidget* CreateWidget32(QWidget* parent);
  ToolbarWidget* CreateWidget33(QWidget* parent);
  ToolbarWidget* CreateIndexTile(QWidget* parent, int id, const QString& text, const QString& symbol);
  void AddRanking(ToolbarWidget* tile, StockRankingTableWidget* table, bool fiveMinute = false);
  template <class Chart>
  void ConnectChart(Chart* chart, ToolBarButton* button);
  void CrateIndexPlateShortKey(QWidget* widget);
  void CratePanoramaShortKey(QWidget* widget);
  void RefrushButtonGroup();
  void ShowListPage(QWidget* page);
  void PanoramaClicked();
  void OptionalClicked();
  void DetailClicked();
  void ResetDateToLatest();
  // Once today's session opens, a picker still on the day before moves on.
  void FollowLatestTradedDay();
  void OnDateChosen(ushort year, ushort month, ushort day);
  // The whole list of a table in its order, for the switch list.
  void FetchStockList(int stockType, int sortKey, int sortType);
  void FetchPlateList(int plateType, int sortKey, int sortType);
  void FetchOptionalList(int sortKey, int sortType);
  // On the GUI thread, with the fetched list (empty when the fetch failed).
  void ResetStockList(const std::vector<StockItem>& items);
  void ClickStock(int kind, const QString& symbol, const QString& name);

  bool m_built = false;
  QPushButton* m_panoramaButton = nullptr;
  QPushButton* m_detailToggle = nullptr;
  DropBoxButton* m_stockBox = nullptr;
  DropBoxButton* m_plateBox = nullptr;
  QPushButton* m_optionalButton = nullptr;
  QScrollArea* m_panorama = nullptr;
  StockMarketPlateTableWidget* m_stockPage = nullptr;
  StockMarketPlateTableWidget* m_platePage = nullptr;
  StockMarketPlateTableWidget* m_optionalPage = nullptr;
  ToolbarWidget* m_dateTile = nullptr;
  StrengthGrade* m_strength = nullptr;
  ProfitableEffect* m_effect = nullptr;
  StocksUpdown* m_updown = nullptr;
  HandicapPanel* m_rightPanel = nullptr;
  QStackedLayout* m_stack = nullptr;
  ToolbarWidget* m_tiles[3][3] = {};
  QString m_selectedSymbol;
  QString m_selectedName;
  QDate m_statisticsDate;
  // The statistics' day: the latest traded day, until a day is picked.
  stock::TradedDayFollower m_statisticsDay;
};
