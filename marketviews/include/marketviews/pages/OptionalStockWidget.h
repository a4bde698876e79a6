#pragma once
// The watch-list and stock-detail page (module 2): the watch-list on the
// left, the current symbol's chart over an information strip and area in
// the middle, the quote panel on the right.  Everything follows the market
// data service's current stock; SetStock, the lists and the keys only move
// it.  The chart can fill the page and give the layout back exactly.
#include <QWidget>

#include <string>

#include "marketviews/Export.h"
#include "marketviews/chartside/ExtraneousInfoToolBar.h"
#include "marketviews/pages/OptionalType.h"
#include "stockmarket/CurrentStock.h"
#include "widgets/framework/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"

class DisplayWindow;
class ExtraneousInfoToolBar;
class HandicapPanel;
class KLineWidget;
class SelfStocksWidget;
class StockMarketPlateTableWidget;

class CHARVELLA_EXPORT OptionalStockWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  explicit OptionalStockWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~OptionalStockWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_OPTIONAL_STOCK; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override;

  void SetStock(stock::OptionalType type, const QString& symbol, bool unusual);
  // The chart fills the page, or the layout before comes back (F7).
  void ToggleMaximize();
  // The left list shown or hidden (the chart's left-spread button),
  // remembered for the signed-in user.
  void SetLeftShown(bool shown);
  void SetRightShown(bool shown);

  // What the page is made of, null before InitializePlugin.
  stock::OptionalType CurrentKind() const { return m_kind; }
  bool IsMaximized() const { return m_maximized; }
  SelfStocksWidget* LeftList() const { return m_left; }
  ExtraneousInfoToolBar* InfoToolBar() const { return m_toolbar; }
  HandicapPanel* RightPanel() const { return m_right; }
  KLineWidget* Chart() const { return m_chart; }
  DisplayWindow* InfoArea() const { return m_info; }
  StockMarketPlateTableWidget* PlateStocks() const { return m_plateStocks; }
  QWidget* Middle() const { return m_middle; }

 signals:
  void MaxKLineWindow(bool restore);

 private slots:
  void ButtonClicked(stock::InfoType type);

 private:
  const shell::Services m_services;
  void initializeUI();
  void InitializeLeft(QLayout* layout);
  void InitializeMiddle(QLayout* layout);
  void InitializeRight(QLayout* layout);
  void InitOptionalShortKey();
  void Restore();
  void ApplyMaximize(bool restore);
  void ShowF10();
  void CoupleUnusualEvent(bool on);
  std::wstring Section() const;

  stock::OptionalType m_kind = stock::kOptionalNone;
  SelfStocksWidget* m_left = nullptr;
  ExtraneousInfoToolBar* m_toolbar = nullptr;
  HandicapPanel* m_right = nullptr;
  KLineWidget* m_chart = nullptr;
  StockMarketPlateTableWidget* m_plateStocks = nullptr;
  DisplayWindow* m_info = nullptr;
  QWidget* m_middle = nullptr;
  bool m_maximized = false;
  bool m_leftShown = true;
  bool m_rightShown = true;
  bool m_infoShown = true;
};
