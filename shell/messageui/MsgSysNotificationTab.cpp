#include "messageui/MsgSysNotificationTab.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/ProgramLog.h"
#include "messageui/MessageListView.h"
#include "messageui/MessagePopupWidget.h"
#include "messageui/MessageTime.h"
#include "qtservices/GuiThread.h"
#include "widgets/web/CWebLocalView.h"

namespace {

const char kDateFormat[] = "yyyy-MM-dd hh:mm";
const char kFolder[] = ":/im/Resources/im/system_notificatioon/";

QLabel* Picture(QWidget* parent, const char* name) {
  QLabel* label = new QLabel(parent);
  label->setPixmap(QPixmap(QString::fromLatin1(kFolder) + name));
  return label;
}

}  // namespace

// ---- MsgSysNotificationTabTitle ----

MsgSysNotificationTabTitle::MsgSysNotificationTabTitle() : MsgSysTabTitle(nullptr) {
  SetLook(QString::fromLatin1(kFolder), QString::fromUtf8("系统消息"));
}

void MsgSysNotificationTabTitle::ClearNumber() {
  SetNumber(0);
  CMessagePopupWidget::Instance()->ClearSystemMessage();
}

// ---- MsgSysNotificationTabItem ----

MsgSysNotificationTabItem::MsgSysNotificationTabItem(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setStyleSheet(
      "QWidget#MsgSysNotificationTabItem_BkWidget{background:#1c1e22;}"
      "QLabel#MsgSysNotificationTabItem_DateLabel{font-family:\"微软雅黑\";font-size:12px;color:#ffcc33;}"
      "QLabel#MsgSysNotificationTabItem_TextLabel{font-family:\"微软雅黑\";background:#23272d;font-size:14px;"
      "color:#818181;}");
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* back = new QWidget(this);
  back->setObjectName("MsgSysNotificationTabItem_BkWidget");
  outer->addWidget(back);
  QVBoxLayout* column = new QVBoxLayout(back);
  column->setSpacing(0);
  column->setContentsMargins(10, 10, 10, 20);

  m_dateRow = new QWidget(back);
  QHBoxLayout* dateLayout = new QHBoxLayout(m_dateRow);
  dateLayout->setSpacing(0);
  dateLayout->setContentsMargins(0, 0, 0, 20);
  dateLayout->setAlignment(Qt::AlignCenter);
  m_date = new QLabel(m_dateRow);
  m_date->setObjectName("MsgSysNotificationTabItem_DateLabel");
  dateLayout->addWidget(m_date);
  m_dateRow->hide();
  column->addWidget(m_dateRow);

  QHBoxLayout* body = new QHBoxLayout;
  body->setSpacing(0);
  body->setContentsMargins(0, 0, 0, 0);
  column->addLayout(body);
  QVBoxLayout* iconColumn = new QVBoxLayout;
  iconColumn->setSpacing(0);
  iconColumn->setContentsMargins(0, 0, 0, 0);
  iconColumn->addWidget(Picture(back, "icon_message.png"));
  iconColumn->addStretch();
  body->addLayout(iconColumn);
  body->addSpacing(25);
  QVBoxLayout* bubble = new QVBoxLayout;
  bubble->setSpacing(0);
  bubble->setContentsMargins(0, 0, 0, 0);
  body->addLayout(bubble);
  body->addStretch(1);

  QLabel* header = Picture(back, "bubble_header.png");
  bubble->addWidget(header);
  m_body = new QWidget(back);
  m_body->setFixedWidth(QPixmap(QString::fromLatin1(kFolder) + "bubble_header.png").width());
  m_body->setAttribute(Qt::WA_TranslucentBackground);
  QHBoxLayout* bodyLayout = new QHBoxLayout(m_body);
  bodyLayout->setSpacing(0);
  bodyLayout->setContentsMargins(6, 0, 0, 0);
  m_text = new QLabel(m_body);
  m_text->setObjectName("MsgSysNotificationTabItem_TextLabel");
  // Server text stays text, whatever it looks like.
  m_text->setTextFormat(Qt::PlainText);
  m_text->setContentsMargins(10, 0, 10, 0);
  m_text->setWordWrap(true);
  m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  bodyLayout->addWidget(m_text);
  bubble->addWidget(m_body);
  bubble->addWidget(Picture(back, "bubble_footer.png"));
  m_body->installEventFilter(this);
}

void MsgSysNotificationTabItem::SetText(const QString& text) { m_text->setText(text); }

void MsgSysNotificationTabItem::SetDate(const QString& text) {
  m_date->setText(text);
  m_dateRow->show();
}

void MsgSysNotificationTabItem::SetDateVisible(bool visible) { m_dateRow->setVisible(visible); }

void MsgSysNotificationTabItem::SetUrl(const QString& address) { m_address = address; }

bool MsgSysNotificationTabItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_body && event->type() == QEvent::MouseButtonPress && !m_address.isEmpty()) {
    CWebLocalView::CreateWebLoaclView(m_services, m_address, m_date->text(), this);
  }
  return QWidget::eventFilter(watched, event);
}

// ---- MsgSysNotificationTabView ----

MsgSysNotificationTabView::MsgSysNotificationTabView(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setStyleSheet(
      "QWidget#WidgetBack{background:#1c1e22;border:0;border-left:1px solid #000000;"
      "border-top:1px solid #000000;}"
      "QFrame#MsgSysNotificationTabView_Linear{border:0;background:#1c1e22;}"
      "QLabel#MsgSysNotificationTabView_defaultLabel{font-size:14px;color:#cbcbcb;background:transparent;}");
  const messageui::ListParts parts =
      messageui::BuildListView(this, nullptr, "MsgSysNotificationTabView_Linear",
                               "MsgSysNotificationTabView_defaultLabel", QString::fromUtf8("无系统消息。"));
  m_scroll = parts.scroll;
  m_list = parts.list;
  m_empty = parts.empty;

  m_emptyState = 1;
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &MsgSysNotificationTabView::slotOnScrollBarChanged, Qt::DirectConnection);
  connect(this, &MsgSysNotificationTabView::signalValueChangedSimulator, this,
          &MsgSysNotificationTabView::slotValueChangedSimulator, Qt::QueuedConnection);
}

MsgSysNotificationTabView::~MsgSysNotificationTabView() = default;

QList<MsgSysNotificationTabItem*> MsgSysNotificationTabView::Items() const {
  QList<MsgSysNotificationTabItem*> items;
  QLayout* layout = m_list->layout();
  for (int i = 0; i < layout->count(); ++i) {
    if (auto* item = qobject_cast<MsgSysNotificationTabItem*>(layout->itemAt(i)->widget())) items << item;
  }
  return items;
}

void MsgSysNotificationTabView::RemoveEmptyText() {
  if (m_emptyState != 1) return;
  messageui::RemoveEmptyText(m_list);
  m_empty = nullptr;
  m_emptyState = 2;
}

void MsgSysNotificationTabView::AppendItem(const QString& text, uint64_t timestamp, const QString& address) {
  RemoveEmptyText();
  QVBoxLayout* layout = static_cast<QVBoxLayout*>(m_list->layout());
  MsgSysNotificationTabItem* item = new MsgSysNotificationTabItem(m_services, m_list);
  item->SetText(text);
  item->SetUrl(address);
  const uint64_t m = messageui::Minute(timestamp);
  item->SetDate(messageui::FormatMinute(m, kDateFormat));
  item->SetDateVisible(false);
  if (m != m_bottomMinute) {
    item->SetDateVisible(true);
    m_bottomMinute = m;
  }
  layout->insertWidget(layout->count() - 1, item);
  // The first item is also the top one.
  if (layout->count() == 2) m_topMinute = m;
}

void MsgSysNotificationTabView::PrependItem(const QString& text, uint64_t timestamp, const QString& address) {
  RemoveEmptyText();
  QVBoxLayout* layout = static_cast<QVBoxLayout*>(m_list->layout());
  MsgSysNotificationTabItem* item = new MsgSysNotificationTabItem(m_services, m_list);
  item->SetText(text);
  item->SetUrl(address);
  const uint64_t m = messageui::Minute(timestamp);
  item->SetDate(messageui::FormatMinute(m, kDateFormat));
  layout->insertWidget(0, item);
  if (m == m_topMinute && layout->count() - 1 >= 2) {
    if (auto* former = qobject_cast<MsgSysNotificationTabItem*>(layout->itemAt(1)->widget()))
      former->SetDateVisible(false);
  } else {
    m_topMinute = m;
  }
}

void MsgSysNotificationTabView::OnTabShow() { m_scrollToBottom = true; }

void MsgSysNotificationTabView::paintEvent(QPaintEvent* event) {
  if (m_scrollToBottom) {
    m_scrollToBottom = false;
    messageui::ScrollToBottomSoon(this, m_scroll);
  }
  event->accept();
}

void MsgSysNotificationTabView::slotOnScrollBarChanged(int value) {
  if (value != 0 || m_loading) return;
  m_loading = true;
  if (ISystemMessageSubject* subject = m_services.systemMessages()) subject->Refresh();
}

void MsgSysNotificationTabView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  WriteProgramLogNoMask(L"Wheel in System Notification Page: %d", delta);
  if (delta > 0) emit signalValueChangedSimulator(m_scroll->verticalScrollBar()->value());
  event->accept();
}

void MsgSysNotificationTabView::slotValueChangedSimulator(int value) {
  if (m_scroll->verticalScrollBar()->value() == value) slotOnScrollBarChanged(value);
}

// ---- MsgSysNotificationTab ----

MsgSysNotificationTab::MsgSysNotificationTab(const shell::Services& services, QWidget* parent)
    : MsgTypedTab(parent), m_services(services) {
  MsgSysNotificationTabTitle* title = new MsgSysNotificationTabTitle;
  m_title = title;
  m_view = new MsgSysNotificationTabView(m_services, nullptr);
  FollowTitle(title);
  if (ISystemMessageSubject* subject = m_services.systemMessages()) subject->Attach(this, true);
}

MsgSysNotificationTab::~MsgSysNotificationTab() {
  if (ISystemMessageSubject* subject = m_services.systemMessages()) subject->Detach(this);
}

void MsgSysNotificationTab::OnUpdate(const std::list<SystemMessage>& messages, bool notNew) {
  std::list<SystemMessage> copy = messages;
  lumisk::PostToGui(m_gui, [this, copy, notNew] { OnMessages(copy, notNew); });
}

void MsgSysNotificationTab::OnMessages(std::list<SystemMessage> messages, bool notNew) {
  if (notNew) {
    for (const SystemMessage& message : messages) {
      View()->PrependItem(QString::fromStdWString(message.message), message.timestamp,
                          QString::fromStdWString(message.showurl));
    }
    View()->ClearLoading();
    return;
  }
  // Notifications that arrive in view are read: no badge, no popup row.
  const bool unread = !InView();
  if (unread) Title()->AddNumber(static_cast<int>(messages.size()));
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    View()->AppendItem(QString::fromStdWString(it->message), it->timestamp, QString::fromStdWString(it->showurl));
    if (unread) CMessagePopupWidget::Instance()->InsertSystemMessage(QString::fromStdWString(it->message));
  }
}
