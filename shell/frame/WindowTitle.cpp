/*
 * Draws the window's title strip and turns clicks on it into requests. The constructor lays out a
 * logo on the left and four buttons on the right, each button wired to a member of the title
 * widget. The maximize button alone is kept as a member, because ShowMaximizeSlot, reached by its
 * click or by a double click on the strip, must change its look and tooltip before emitting
 * ShowMaximize. The buttons paint their own hover and press background beneath the normal tool
 * button drawing.
 */
#include "shell/WindowTitle.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "qtservices/ServiceHosts.h"
#include "shell/MainWindow.h"
#include "widgets/framework/FennimorUtil.h"

CTitleButton::CTitleButton(QWidget* parent) : QToolButton(parent) {}

void CTitleButton::enterEvent(QEvent* event) {
  m_hovered = true;
  QToolButton::enterEvent(event);
}

void CTitleButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  QToolButton::leaveEvent(event);
}

void CTitleButton::mousePressEvent(QMouseEvent* event) {
  // Set before the base call, because the base handler repaints the button at once and paintEvent
  // reads this flag.
  m_pressed = true;
  QToolButton::mousePressEvent(event);
}

void CTitleButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared first, since the base handler emits clicked() and the connected slots then run with
  // the button already released.
  m_pressed = false;
  QToolButton::mouseReleaseEvent(event);
}

void CTitleButton::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class opens its own; Qt allows only one
    // active painter on a widget at a time.
    QPainter painter(this);
    if (m_pressed) {
      painter.fillRect(rect(), QColor(205, 205, 205));
    } else if (m_hovered) {
      painter.fillRect(rect(), QColor(229, 229, 229));
    } else {
      painter.fillRect(rect(), Qt::transparent);
    }
  }
  QToolButton::paintEvent(event);
}

CWindowTitle::CWindowTitle(QWidget* parent) : QWidget(parent) {
  setFixedHeight(38);
  setObjectName("WindowTitle");
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setBrush(QPalette::Window, QBrush(QColor(210, 210, 210, 50), Qt::SolidPattern));
  setPalette(palette);

  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  QHBoxLayout* left = new QHBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  QPushButton* logo = new QPushButton(this);
  logo->setObjectName("TitleLogoLink");
  logo->setCursor(Qt::PointingHandCursor);
  logo->setFixedSize(143, 15);
  QLabel* words = new QLabel(this);
  words->setObjectName("TitleLogoWords");
  words->setFixedSize(44, 16);
  left->addWidget(logo);
  left->addSpacing(6);
  left->addWidget(words);
  left->addStretch(1);
  connect(logo, &QPushButton::clicked, this, [] {
    FennimorUtil::OpenWebLink(QString::fromStdWString(lumisk::ServiceHosts::HomePage()),
                              [](const QUrl& url) { QDesktopServices::openUrl(url); }, L"CWindowTitle::Logo");
  });

  CTitleButton* mini = new CTitleButton(this);
  CTitleButton* minimize = new CTitleButton(this);
  m_maximize = new CTitleButton(this);
  CTitleButton* close = new CTitleButton(this);
  mini->setObjectName("MiniBtn");
  minimize->setObjectName("minimizeBtn");
  m_maximize->setObjectName("m_MaximizeBtn");
  close->setObjectName("closeBtn");
  // True means a click will maximize, false that it will restore.
  m_maximize->setProperty("state", true);
  FennimorUtil::ResetStyleSheet(m_maximize);
  connect(mini, &CTitleButton::clicked, this, &CWindowTitle::StartTelegraph);
  connect(minimize, &CTitleButton::clicked, this, &CWindowTitle::ShowMinimize);
  connect(m_maximize, &CTitleButton::clicked, this, &CWindowTitle::ShowMaximizeSlot);
  connect(close, &CTitleButton::clicked, this, &CWindowTitle::CloseWindow);
  const struct {
    CTitleButton* button;
    const char* tip;
  } tips[] = {{mini, "切换mini窗口"}, {minimize, "最小化"}, {m_maximize, "最大化"}, {close, "关闭"}};
  for (const auto& t : tips) {
    t.button->setFixedSize(24, 24);
    t.button->setToolTip(QString::fromUtf8(t.tip));
  }

  QHBoxLayout* right = new QHBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  for (CTitleButton* button : {mini, minimize, m_maximize, close}) {
    right->addWidget(button);
    // The gap also follows the last button and so forms the right margin: 4 x 24 + 4 x 10 = 136
    // pixels in all.
    right->addSpacing(10);
  }
  outer->addSpacing(15);
  outer->addLayout(left);
  outer->addStretch(1);
  outer->addLayout(right);
}

void CWindowTitle::ShowMaximizeSlot() {
  QWidget* window = parentWidget();
  while (window && !window->inherits("CQuorvaMainWindow")) window = window->parentWidget();
  // Outside a window of that class there is nothing to maximize, so the button keeps its look and
  // no signal goes out.
  if (!window) return;
  // The window itself is asked, not the "state" property, so the choice holds even if the window
  // was maximized by other means.
  if (window->isMaximized()) {
    m_maximize->setProperty("state", true);
    m_maximize->setToolTip(QString::fromUtf8("最大化"));
    emit ShowMaximize(false);
  } else {
    m_maximize->setProperty("state", false);
    m_maximize->setToolTip(QString::fromUtf8("还原"));
    emit ShowMaximize(true);
  }
  // Style sheet rules that select on a dynamic property are not re-evaluated by Qt when it
  // changes, hence the explicit reset after both branches.
  FennimorUtil::ResetStyleSheet(m_maximize);
}

void CWindowTitle::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_maximize) ShowMaximizeSlot();
  QWidget::mouseDoubleClickEvent(event);
}

void CWindowTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Opaque and drawn after the automatic palette fill, so this is the strip's visible colour.
  painter.fillRect(rect(), QColor(35, 39, 45));
}
