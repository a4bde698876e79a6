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

QuickSearchStock::QuickSearchStock(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void QuickSearchStock::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_watching) {
    qApp->installEventFilter(this);
    m_watching = true;
  }
  // Later, so that the show and hide that only make the native window at
  // start take no focus.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) return;
    activateWindow();
    setFocus(Qt::PopupFocusReason);
  });
}

void QuickSearchStock::hideEvent(QHideEvent* event) {
  if (m_watching) {
    qApp->removeEventFilter(this);
    m_watching = false;
  }
  m_hadFocus = false;
  QWidget::hideEvent(event);
}

void QuickSearchStock::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void QuickSearchStock::changeEvent(QEvent* event) {
  // Only a loss after the box had the focus: showing it need not win it.
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      m_hadFocus = true;
    } else if (isVisible() && m_hadFocus) {
      hide();
    }
  }
  QWidget::changeEvent(event);
}

bool QuickSearchStock::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    auto* press = static_cast<QMouseEvent*>(event);
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (target && target->window() != this && !frameGeometry().contains(press->globalPos())) hide();
  }
  return QWidget::eventFilter(watched, event);
}
