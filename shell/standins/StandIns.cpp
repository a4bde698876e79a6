/*
 * Provides page plug-ins that register with the plug-in manager on construction and unregister on
 * destruction; the stock page also builds a chart once and hands its symbol to the shared current
 * stock.
 */
#include "StandIns.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/KLineWidget.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockMarket.h"


CStandInPage::CStandInPage(quorvane::EModuleCommand id, QWidget* parent) : QWidget(parent), m_id(id) {
  RegisterPluginManager();
}

CStandInPage::~CStandInPage() { UnregisterPluginManager(); }

void CStandInPage::InitializePlugin() { m_initialized = true; }

void OptionalStockWidget::InitializePlugin() {
  CStandInPage::InitializePlugin();
  // A repeated call keeps the chart and layout that already exist.
  if (m_chart) return;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_chart = new KLineWidget(this);
  layout->addWidget(m_chart);
}

void OptionalStockWidget::SetStock(int, const QString& symbol, bool) {
  // Stored before the checks, so Symbol() reports it even when nothing is forwarded.
  m_symbol = symbol;
  ICurrentStock* current = GetCurrentStock();
  if (!current || symbol.isEmpty()) return;
  const std::wstring s = symbol.toStdWString();
  // The symbol text decides the kind; the first argument is ignored.
  switch (stock::CheckSymbol(s.c_str())) {
    case stock::kIndexSymbol: current->SetCurrentIndex(s, 0); break;
    case stock::kStockSymbol: current->SetCurrentStock(s, 0); break;
    case stock::kPlateSymbol: current->SetCurrentPlate(s, 0); break;
    default: break;
  }
}

