#include "StandIns.h"

#include <QPointer>
#include <QTimer>

StartupDialog::StartupDialog() : QWidget(nullptr) {}

StartupDialog* StartupDialog::getInstance() {
  static QPointer<StartupDialog> instance;
  if (!instance) instance = new StartupDialog;
  return instance;
}

void StartupDialog::ShowAndReport() {
  if (m_reported) return;
  m_reported = true;
  QTimer::singleShot(0, this, [this] {
    hide();
    emit signalLoginSuccess();
  });
}

CAbstractInformationPanel::CAbstractInformationPanel(QWidget* parent) : QWidget(parent) {}

void CAbstractInformationPanel::SetPanelVisible(bool visible) {
  // A hide request while the cursor rests on the panel is ignored.
  if (!visible && underMouse()) return;
  setVisible(visible);
}

#define QUORVANE_STANDIN_DIALOG(Name)             \
  namespace {                                     \
  QPointer<Name> g_##Name;                        \
  }                                               \
  Name* Name::Instance() {                        \
    if (!g_##Name) g_##Name = new Name;           \
    return g_##Name;                              \
  }                                               \
  Name* Name::Existing() { return g_##Name; }
QUORVANE_STANDIN_DIALOG(CEditUserInfoWidget)
QUORVANE_STANDIN_DIALOG(EditUserAuthenticationInfo)
QUORVANE_STANDIN_DIALOG(QuorvaAuthentication)
#undef QUORVANE_STANDIN_DIALOG

CStandInPage::CStandInPage(quorvane::EModuleCommand id, QWidget* parent) : QWidget(parent), m_id(id) {
  RegisterPluginManager();
}

CStandInPage::~CStandInPage() { UnregisterPluginManager(); }

void CStandInPage::InitializePlugin() { m_initialized = true; }

void OptionalStockWidget::SetStock(int, const QString& symbol, bool) { m_symbol = symbol; }

CStockF10Dialog* CStockF10Dialog::GetInstance() {
  static CStockF10Dialog instance;
  return &instance;
}
