#pragma once
// Plain stand-ins for the windows and pages of other areas that the main
// window and the frame already use: the market pages.  Each has
// the names, operations and signals the shell calls and connects, and
// nothing behind them: pages are empty, dialogs close when asked.  Each goes
// when its own area lands.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "messageui/MessagePopupWidget.h"
#include "messageui/MsgModuleWidget.h"
#include "shell/PageSupport.h"
#include "widgets/framework/UIPlugin.h"

// An empty page plug-in of module `id`.
class CStandInPage : public QWidget, public quorvane::UIPluginBase, public ISwitchCallBack {
  Q_OBJECT

 public:
  CStandInPage(quorvane::EModuleCommand id, QWidget* parent);
  ~CStandInPage() override;
  quorvane::EModuleCommand GetDescriptor() override { return m_id; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override { m_shown = shown; }
  bool IsInitialized() const { return m_initialized; }
  bool IsShown() const { return m_shown; }

 private:
  quorvane::EModuleCommand m_id;
  bool m_initialized = false;
  bool m_shown = false;
};

class KLineWidget;

// Stock kinds are the market views' stock::OptionalType; an int stands in.
// Until the watch-list page comes, the page shows the current stock's charts;
// they are built when the plug-in is initialised, so a window that never
// opens the page starts no market subject.
class OptionalStockWidget : public CStandInPage {
  Q_OBJECT

 public:
  explicit OptionalStockWidget(QWidget* parent) : CStandInPage(quorvane::MODULE_OPTIONAL_STOCK, parent) {}
  void InitializePlugin() override;
  // Makes the symbol the current stock.
  void SetStock(int kind, const QString& symbol, bool open);
  const QString& Symbol() const { return m_symbol; }
  KLineWidget* Chart() const { return m_chart; }

 private:
  QString m_symbol;
  KLineWidget* m_chart = nullptr;
};

class StockQuotationWidget : public CStandInPage {
  Q_OBJECT

 public:
  explicit StockQuotationWidget(QWidget* parent) : CStandInPage(quorvane::MODULE_QUOTATION, parent) {}

 signals:
  void ButtonDbClicked(int kind, const QString& symbol, bool open);
};

