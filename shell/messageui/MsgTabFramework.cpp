#include "messageui/MsgTabFramework.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const char kTitleSheet[] =
    "QWidget#MsgSysTabTitle_BkWidget{background:#23272d;}"
    "QWidget#MsgSysTabTitle_BkWidget[checked=\"true\"]{background:#141617;}"
    "QLabel#MsgSysTabTitle_TextLabel{font-family:\"微软雅黑\";font-weight:bold;font-size:16px;color:#cccccc;}";

}  // namespace

// ---- MsgTabTitle ----

void MsgTabTitle::SetNumber(int n) { emit signalNumberChanged(n); }

void MsgTabTitle::Activate() {
  ClearNumber();
  emit signalClicked(this);
}

void MsgTabTitle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  ClearNumber();
  emit signalClicked(this);
}

// ---- MsgSysTabRedPoint ----

MsgSysTabRedPoint::MsgSysTabRedPoint(QWidget* parent) : QWidget(parent) {
  setFixedSize(23, 13);
  setObjectName("MsgSysTabRedPoint_View");
  setStyleSheet("QLabel#MsgSysTabRedPoint_View{background-color:transparent;}");
}

void MsgSysTabRedPoint::SetImages(const QString& one, const QString& two, const QString& many) {
  m_one = one;
  m_two = two;
  m_many = many;
  SetCount(m_count);
}

void MsgSysTabRedPoint::SetCount(int n) {
  if (n < 0) return;
  m_count = n;
  update();
}

QString MsgSysTabRedPoint::CurrentImage() const {
  if (m_count <= 9) return m_one;
  if (m_count > 99) return m_many;
  return m_two;
}

void MsgSysTabRedPoint::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPoint textAt = m_count <= 9 ? QPoint(8, 11) : QPoint(4, 11);
  const QPixmap picture(CurrentImage());
  painter.drawPixmap(0, 0, picture);
  if (m_count > 0 && m_count < 100) {
    painter.setPen(QColor("#ffffff"));
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(textAt, QString::number(m_count));
  }
  painter.end();
  QWidget::paintEvent(event);
}

// ---- MsgSysTabTitle ----

MsgSysTabTitle::MsgSysTabTitle(QWidget* parent) : MsgTabTitle(parent) {
  setStyleSheet(QString::fromUtf8(kTitleSheet));
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  m_back = new QWidget(this);
  m_back->setObjectName("MsgSysTabTitle_BkWidget");
  outer->addWidget(m_back);
  QHBoxLayout* row = new QHBoxLayout(m_back);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  m_icon = new QLabel(m_back);
  m_text = new QLabel(m_back);
  m_text->setObjectName("MsgSysTabTitle_TextLabel");
  m_text->setAttribute(Qt::WA_TranslucentBackground);
  m_text->setTextFormat(Qt::PlainText);
  m_redPoint = new MsgSysTabRedPoint(m_back);
  m_redPoint->hide();
  row->addSpacing(10);
  row->addWidget(m_icon);
  row->addSpacing(12);
  row->addWidget(m_text);
  row->addStretch(1);
  row->addWidget(m_redPoint);
  row->addSpacing(10);
  setFixedHeight(66);
  m_back->setProperty("checked", false);
}

void MsgSysTabTitle::SetLook(const QString& folder, const QString& text) {
  m_redPoint->SetImages(folder + "icon_x.png", folder + "icon_xx.png", folder + "icon_dot.png");
  const QPixmap icon(folder + "icopic.png");
  m_icon->setPixmap(icon);
  m_icon->setFixedSize(icon.size());
  m_text->setText(text);
}

void MsgSysTabTitle::SetChecked(bool checked) {
  m_back->setProperty("checked", checked);
  m_text->setProperty("checked", checked);
  setStyleSheet(QString::fromUtf8(kTitleSheet));
}

void MsgSysTabTitle::SetNumber(int n) {
  MsgTabTitle::SetNumber(n);
  if (n > 0) {
    m_redPoint->show();
    m_redPoint->SetCount(n);
  } else {
    m_redPoint->hide();
    m_redPoint->SetCount(0);
  }
}

void MsgSysTabTitle::ClearNumber() { SetNumber(0); }

void MsgSysTabTitle::AddNumber(int n) { SetNumber(m_redPoint->GetCount() + n); }

// ---- MsgTypedTab, MsgTabSet ----

void MsgTypedTab::FollowTitle(MsgTabTitle* title) {
  connect(title, &MsgTabTitle::signalNumberChanged, this, [this](int n) {
    m_count = n;
    emit signalNewMessageReceived(n);
  });
}

bool MsgTypedTab::InView() const {
  return m_view && m_view->isVisible() && !m_view->window()->isMinimized();
}

void MsgTabSet::AddTab(int index, MsgAbstractTab* tab) {
  if (!tab) return;
  if (index < 0 || index > m_tabs.size()) index = m_tabs.size();
  m_tabs.insert(index, tab);
}

// ---- MsgTabBar ----

MsgTabBar::MsgTabBar(QWidget* parent) : QScrollArea(parent) {
  QWidget* back = new QWidget(this);
  back->setObjectName("MsgTabBarBack");
  m_titles = new QVBoxLayout(back);
  m_titles->setSpacing(0);
  m_titles->setContentsMargins(1, 1, 1, 1);
  m_titles->addStretch(1);
  setWidget(back);
  m_state = 1;
  setWidgetResizable(true);
  setObjectName("scrollArea");
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->hide();
  setContextMenuPolicy(Qt::NoContextMenu);
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  setStyleSheet(
      "QWidget#MsgTabBarBack{background-color:#1c1e22;border:0px solid #000000;"
      "border-top:1px solid #000000;border-right:1px solid #000000;}");
}

void MsgTabBar::InsertTitle(int index, MsgTabTitle* title) {
  if (!title) return;
  m_titles->insertWidget(index, title);
  connect(title, &MsgTabTitle::signalClicked, this, &MsgTabBar::OnTitleClicked);
  if (m_state == 1) {
    title->Activate();
    m_state = 2;
  }
}

void MsgTabBar::OnTitleClicked(QWidget* w) {
  MsgTabTitle* title = qobject_cast<MsgTabTitle*>(w);
  if (!title) return;
  if (m_current) m_current->SetChecked(false);
  m_current = title;
  m_current->SetChecked(true);
  emit signalTabClicked(m_titles->indexOf(w));
}

void MsgTabBar::SelectTab(int index) {
  if (index < 0 || index >= m_titles->count() - 1) return;
  MsgTabTitle* title = qobject_cast<MsgTabTitle*>(m_titles->itemAt(index)->widget());
  if (!title) return;
  if (m_current) m_current->SetChecked(false);
  m_current = title;
  title->Activate();
}

void MsgTabBar::ClearAllNumbers() {
  for (int i = 0; i < m_titles->count() - 1; ++i) {
    if (MsgTabTitle* title = qobject_cast<MsgTabTitle*>(m_titles->itemAt(i)->widget())) title->SetNumber(0);
  }
}

// ---- MsgTabWidget ----

MsgTabWidget::MsgTabWidget(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* back = new QWidget(this);
  back->setObjectName("MsgTabWidget_BkWidget");
  outer->addWidget(back);
  QHBoxLayout* row = new QHBoxLayout(back);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_bar = new MsgTabBar(back);
  m_bar->setFixedWidth(260);
  QWidget* host = new QWidget(back);
  row->addWidget(m_bar);
  row->addWidget(host);
  m_stack = new QStackedLayout(host);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  connect(m_bar, &MsgTabBar::signalTabClicked, this, &MsgTabWidget::slotTabChanged);
  setStyleSheet("QWidget#MsgTabWidget_BkWidget{background-color:#23272d;}");
}

int MsgTabWidget::LoadTabs(MsgTabSet* set) {
  if (!set) return 0;
  int i = 0;
  for (MsgAbstractTab* tab : set->Tabs()) {
    m_bar->InsertTitle(i, qobject_cast<MsgTabTitle*>(tab->GetTitle()));
    if (tab->GetView()) m_stack->insertWidget(i, tab->GetView());
    ++i;
  }
  return i;
}

void MsgTabWidget::SelectTab(int index) { m_bar->SelectTab(index); }

void MsgTabWidget::ClearAllNumbers() { m_bar->ClearAllNumbers(); }

void MsgTabWidget::onShow() {
  // The list in view is read: its count goes, as a click on its title does.
  if (MsgTabTitle* title = m_bar->CurrentTitle()) title->ClearNumber();
  slotTabChanged(m_stack->currentIndex());
}

void MsgTabWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again (its page switched to, its window restored or brought back
  // from the tray): the list in view is read.
  if (MsgTabTitle* title = m_bar->CurrentTitle()) title->ClearNumber();
}

void MsgTabWidget::slotTabChanged(int index) {
  m_stack->setCurrentIndex(index);
  if (index < 0 || m_stack->count() < 1) return;
  // A page that is not a tab view is simply shown.
  if (MsgAbstractTabView* view = dynamic_cast<MsgAbstractTabView*>(m_stack->widget(index))) view->OnTabShow();
}
