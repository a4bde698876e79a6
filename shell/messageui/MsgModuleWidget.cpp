#include "messageui/MsgModuleWidget.h"

#include <QTimer>
#include <QVBoxLayout>

#include "messageui/MsgCommentTab.h"
#include "messageui/MsgSysNotificationTab.h"
#include "messageui/MsgTabFramework.h"

MsgModuleWidget::MsgModuleWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setStyleSheet("QWidget#MsgModuleWidget_BkWidget{background-color:#23272d;border:0px;border-top:2px solid #141617;}");
  RegisterPluginManager();
}

MsgModuleWidget::~MsgModuleWidget() { UnregisterPluginManager(); }

void MsgModuleWidget::InitializePlugin() {
  if (m_tabs) return;
  ScopeTimer timer(L"消息页面构造时长");
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* back = new QWidget(this);
  back->setObjectName("MsgModuleWidget_BkWidget");
  outer->addWidget(back);
  QVBoxLayout* backLayout = new QVBoxLayout(back);
  backLayout->setSpacing(0);
  backLayout->setContentsMargins(0, 6, 0, 0);
  backLayout->addSpacing(1);
  m_tabs = new MsgTabWidget(this);
  backLayout->addWidget(m_tabs);

  MsgTabSet* set = new MsgTabSet(m_tabs);
  m_comments = new MsgCommentTab(m_services, m_tabs);
  connect(m_comments, &MsgTypedTab::signalNewMessageReceived, this, &MsgModuleWidget::slotCountChanged);
  set->AddTab(0, m_comments);
  m_system = new MsgSysNotificationTab(m_services, m_tabs);
  connect(m_system, &MsgTypedTab::signalNewMessageReceived, this, &MsgModuleWidget::slotCountChanged);
  set->AddTab(1, m_system);
  m_tabs->LoadTabs(set);
}

void MsgModuleWidget::OnPageShow(bool shown) {
  if (!shown || !m_tabs) return;
  // A fetch that failed is not left to its back-off while the user looks.
  if (ICommentMessageSubject* comments = m_services.commentMessages()) comments->FetchMissing();
  if (ISystemMessageSubject* system = m_services.systemMessages()) system->FetchMissing();
  QTimer::singleShot(0, this, [this] { m_tabs->onShow(); });
}

void MsgModuleWidget::SelectTab(int index) {
  if ((index == 0 || index == 1) && m_tabs) m_tabs->SelectTab(index);
}

void MsgModuleWidget::ClearAllNumbers() {
  if (m_tabs) m_tabs->ClearAllNumbers();
}

void MsgModuleWidget::slotCountChanged(int) {
  const int comments = m_comments ? m_comments->GetCount() : 0;
  const int system = m_system ? m_system->GetCount() : 0;
  emit signalNewMessageReceived(comments + system);
}
