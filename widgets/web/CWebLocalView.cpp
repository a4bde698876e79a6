/*
 * Shows one web page in a window under a thin title bar and gives the page's script a bridge
 * object to call. CreateWebLoaclView is the way in for callers: it turns away an address the view
 * cannot load, or else takes the shared window, fills in its title time, loads the address and
 * brings it to the front. The frameless choice made at construction settles the margin, the shadow
 * and what the close button does. InitializeUI runs inside the constructor because LoadURL and
 * SetTitleTime use the child widgets it creates.
 */
#include "widgets/web/CWebLocalView.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "../framework/Products.h"
#include "../framework/ShadowRings.h"
#include "WebUrl.h"
#include "widgets/framework/Compositor.h"
#include "common/TimeUtils.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const wchar_t kWebProductName[] = L"CWebLocalView";

// The order of the button rules matters: a pressed button is usually hovered too, and of equally
// specific rules the later one wins, so pressed has to come last. ReviewDate must match the object
// name InitializeUI gives the time label.
const char kWebViewStyle[] =
    "QPushButton{border-image:url(:/PersonalCenter/Resources/PersonalCenter/Close.png);}"
    "QPushButton:hover{border-image:url(:/PersonalCenter/Resources/PersonalCenter/Close_Hover.png);}"
    "QPushButton:pressed{border-image:url(:/PersonalCenter/Resources/PersonalCenter/Close_Click.png);}"
    "QLabel#ReviewDate{color:#ffffff;text-align:left;font-size:12px;}";

}  // namespace

CWebTitleWidget::CWebTitleWidget(QWidget* parent) : QWidget(parent) {}

void CWebTitleWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap back(":/webcomment/Resources/webcomment/res/TitleBack.png");
  // Stretched to the widget's width but drawn at the picture's own height, so anything below the
  // widget's bottom edge is clipped.
  painter.drawPixmap(QRect(0, 0, width(), back.height()), back);
}

CWebLocalView::CWebLocalView(const shell::Services& services, bool frameless, QWidget* parent)
    : QWidget(parent), m_services(services), m_frameless(frameless) {
  setWindowTitle(QStringLiteral("文章详情"));
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setObjectName("CWebLocalView");
  if (m_frameless) {
    // Closing it never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come before InitializeUI, which uses the result as the layout's margin.
    m_shadowWidth = fennimor::ShadowMargin(m_shadowWidth);
    m_resize.setWidgetResizable(true);
    m_resize.activateOn(this);
  }
  setStyleSheet(kWebViewStyle);
  InitializeUI();
}

CWebLocalView::~CWebLocalView() = default;

void CWebLocalView::InitializeUI() {
  // The window filters its own events, so eventFilter sees them before QWidget::event does.
  installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setMargin(m_frameless ? m_shadowWidth : 0);

  auto* title = new CWebTitleWidget;
  title->setObjectName("WidgetTitle");
  title->setFixedHeight(32);
  auto* row = new QHBoxLayout(title);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  m_clock = new QLabel;
  m_clock->setFixedSize(13, 13);
  m_clock->setPixmap(QPixmap(":/webcomment/Resources/webcomment/res/Clock.png"));
  m_clock->hide();
  m_time = new QLabel;
  m_time->setObjectName("ReviewDate");
  auto* close = new QPushButton;
  close->setFixedSize(18, 18);
  close->setObjectName("ButtonClose");
  connect(close, &QPushButton::clicked, this, &CWebLocalView::CloseSlots);
  // With no margins or spacing of the row's own, the time text starts at 14 + 13 + 8 = 35 pixels
  // once the clock is visible.
  row->addSpacing(14);
  row->addWidget(m_clock);
  row->addSpacing(8);
  row->addWidget(m_time);
  row->addStretch();
  row->addWidget(close);
  row->addSpacing(12);
  layout->addWidget(title);

  // The window is the bridge's parent because CWebBridge::ShowDialog casts that parent to a widget
  // for the personal centre, and does nothing if the cast fails.
  m_bridge = new CWebBridge(m_services, this);
  m_web = new WebWidget(m_services, this);
  m_web->setObjectName("WebWidget");
  layout->addWidget(m_web);
  m_web->SetCallJSObject("QuorvaneBridge", m_bridge);
}

void CWebLocalView::CreateWebLoaclView(const shell::Services& services, const QString& url, const QString& time,
                                       QWidget* widget) {
  // An address the view would not show opens no window: an outside page
  // goes to the desktop's browser.
  if (web::LoadableUrl(url).isEmpty()) {
    FennimorUtil::OpenWebLink(url, services.openUrl, L"CWebLocalView::CreateWebLoaclView");
    return;
  }
  // One window for the process: a later call reuses it with the services it was made with.
  auto* view = dynamic_cast<CWebLocalView*>(
      fennimor::ProductOf(kWebProductName, kWebProductName, [&services] { return new CWebLocalView(services); }));
  if (!view) return;
  view->SetTitleTime(time);
  view->SetFlag("CWebLocalView", url);
  view->LoadURL(url);
  // A plain show() would leave a minimized window minimized.
  if (view->isMinimized()) view->showNormal();
  common::SetWindowTop(view);
  if (widget) {
    // Null when the widget's centre lies on no screen, hence the primary screen as a fallback.
    QScreen* screen = QGuiApplication::screenAt(widget->mapToGlobal(widget->rect().center()));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
      QRect frame = view->frameGeometry();
      // An 800x600 frame on a 1920x1080 screen at the origin lands at (560, 240).
      frame.moveCenter(screen->geometry().center());
      view->move(frame.topLeft());
    }
  }
  view->show();
  view->activateWindow();
}

void CWebLocalView::LoadURL(const QString& url) { m_web->LoadUrl(url); }

void CWebLocalView::SetTitleTime(const QString& time) {
  FennimorUtil::SetPlainText(m_time, time);
  m_clock->show();
}

void CWebLocalView::SetWindowTitle(const QString& title) { setWindowTitle(title); }

void CWebLocalView::SetCombinationWidget(QWidget* widget) { m_combination = widget; }

void CWebLocalView::SetFlag(const QString& name, const QString& value) {
  m_flagName = name;
  m_flagValue = value;
}

// Neither branch destroys the window: a frameless one hides itself, an embedded one leaves hiding
// to whoever listens to the signal.
void CWebLocalView::CloseSlots() {
  if (m_frameless) {
    hide();
  } else {
    emit hideWidget();
  }
}

void CWebLocalView::CollectionSlots() {}

void CWebLocalView::MessageSlots() {}

void CWebLocalView::ReadingSlots() {}

bool CWebLocalView::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, so QWidget never handles the activation.
  if (watched == this && event->type() == QEvent::WindowActivate) return true;
  return QWidget::eventFilter(watched, event);
}

void CWebLocalView::paintEvent(QPaintEvent* event) {
  // Read back from the layout so that the shadow matches the margin InitializeUI set, which is 0
  // when not frameless.
  const int m = layout() ? layout()->margin() : m_shadowWidth;
  QPainter painter(this);
  fennimor::PaintShadow(painter, rect(), m);
  QWidget::paintEvent(event);
}

// The embedded panel's native hit test has no counterpart here.
bool CWebLocalView::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  return QWidget::nativeEvent(eventType, message, result);
}
