#include "StandIns.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>


CStandInPage::CStandInPage(quorvane::EModuleCommand id, QWidget* parent) : QWidget(parent), m_id(id) {
  RegisterPluginManager();
}

CStandInPage::~CStandInPage() { UnregisterPluginManager(); }

void CStandInPage::InitializePlugin() { m_initialized = true; }

void OptionalStockWidget::SetStock(int, const QString& symbol, bool) { m_symbol = symbol; }

