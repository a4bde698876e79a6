/*
 * Shows a stock's F10 web page in one frameless window shared by the whole application. Show and
 * OnUpdate are the two ways in: both drop symbols that aren't stocks, then set the title and load
 * the page, and the first load also creates the browser. The window is attached to the
 * current-stock service from constructor to destructor but follows it only while visible. Closing
 * merely hides it, so the same window serves the next Show.
 */
#include "marketviews/search/StockF10Dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "common/TimeUtils.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/WidgetResizeHandler.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"

namespace {

const char kPage[] = "qrc:///webpage/Resources/webpage/F10/index.html?symbol=";

// Empty text is turned away before CheckSymbol sees it. Whatever CheckSymbol doesn't class as
// kStockSymbol counts as no stock, and both callers then leave title and page as they are.
bool IsStock(const QString& symbol) {
  return !symbol.isEmpty() && stock::CheckSymbol(symbol.toStdWString().c_str()) == stock::kStockSymbol;
}

}  // namespace

CTitleWidget::CTitleWidget(QWidget* parent) : QWidget(parent) {}

void CTitleWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor("#000000"));
}

namespace {
// QPointer falls back to null when the dialog is destroyed, so Existing doesn't hand out a dead
// pointer and GetInstance can tell that there is no dialog.
QPointer<CStockF10Dialog>& Instance() {
  static QPointer<CStockF10Dialog> instance;
  return instance;
}
}  // namespace

CStockF10Dialog* CStockF10Dialog::Existing() { return Instance().data(); }

CStockF10Dialog* CStockF10Dialog::GetInstance(const shell::Services& services) {
  QPointer<CStockF10Dialog>& instance = Instance();
  // Widgets need a QApplication; without one the result is null, so callers must check it. The
  // services matter in the call that builds the dialog and are ignored once it exists.
  if (!instance && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    instance = new CStockF10Dialog(services);
    // Goes with the application, before the widgets' system does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
  }
  return instance.data();
}

CStockF10Dialog::CStockF10Dialog(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_resize(new WidgetResizeHandler(this)) {
  setWindowTitle("F10");
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setObjectName("StockF10Dialog");
  hide();
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground, true);
  m_resize->setWidgetResizable(true);
  m_resize->activateOn(this);
  setStyleSheet(
      QString("QWidget#StockF10Dialog{background-color:#1c1e22}"
              "QPushButton{border-image:url(:/Dialog/Resources/Dialog/close_normal.png);}"
              "QPushButton:hover{border-image:url(:/Dialog/Resources/Dialog/close_hover.png);}"
              "QPushButton:pressed{border-image:url(:/Dialog/Resources/Dialog/close_pressed.png);}"
              "QLabel#DialogTitle{color:#ffffff;font-family:%1;text-align:left;font-size:12px;}")
          .arg("微软雅黑"));
  InitializeUI();
  if (ICurrentStock* current = m_services.currentStock()) {
    current->Attach(this);
    // Remembered so that the destructor detaches only after a real Attach. The service is asked
    // for again there and may be null by then.
    m_attached = true;
  }
}

CStockF10Dialog::~CStockF10Dialog() {
  if (!m_attached) return;
  if (ICurrentStock* current = m_services.currentStock()) current->Detach(this);
}

void CStockF10Dialog::InitializeUI() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new CTitleWidget;
  title->setObjectName("TitleWidget");
  title->setFixedHeight(32);
  auto* row = new QHBoxLayout(title);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  m_icon = new QLabel(title);
  m_icon->setFixedSize(13, 13);
  m_icon->setPixmap(QPixmap(":/webcomment/Resources/webcomment/res/Clock.png"));
  // A hidden widget takes no room in the layout but the spacers stay, so the title starts 14 + 8 =
  // 22 pixels from the left.
  m_icon->hide();
  m_title = new QLabel("F10", title);
  m_title->setObjectName("DialogTitle");
  auto* close = new QPushButton(title);
  close->setObjectName("ButtonClose");
  close->setFixedSize(20, 20);
  connect(close, &QPushButton::clicked, this, &CStockF10Dialog::CloseSlots);
  row->addSpacing(14);
  row->addWidget(m_icon);
  row->addSpacing(8);
  row->addWidget(m_title);
  row->addStretch(1);
  row->addWidget(close);
  row->addSpacing(12);
  resize(380, 600);
  layout->addWidget(title);
}

// The browser comes with the first page shown: made at start, it put the
// web engine's code and heap into an idle client that never opens F10.
WebWidget* CStockF10Dialog::Web() {
  if (m_web) return m_web;
  m_bridge = new CWebBridge(m_services, this);
  m_web = new WebWidget(m_services, this);
  m_web->setObjectName("WebWidget");
  layout()->addWidget(m_web);
  // Done before Web() returns, so the bridge is registered ahead of the first LoadUrl.
  m_web->SetCallJSObject("QuorvaneBridge", m_bridge);
  return m_web;
}

void CStockF10Dialog::Show(const QString& symbol, const QString& name, QWidget*, bool topmost) {
  if (!IsStock(symbol)) return;
  if (isHidden()) {
    // show() alone would bring a minimized window back minimized.
    if (isMinimized()) showNormal();
    show();
  }
  if (m_anchor) FennimorUtil::MoveAppointWidget(m_anchor, this);
  const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  // Acts on a real change only: of two calls in a row with topmost true, the second leaves the
  // flags alone and the window isn't hidden.
  if (topmost != onTop) {
    // Changing the flags hides the window; it comes back without taking the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, topmost);
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    show();
  }
  if (!topmost) common::SetWindowTop(this);
  SetTitle(symbol, name);
  LoadUrlWithStock(symbol);
}

void CStockF10Dialog::OnUpdate(const CurrentStockItem& item) {
  const QString symbol = QString::fromStdWString(item.symbol);
  // While the window is hidden an update loads no page and creates no browser; Show brings its own
  // symbol later.
  if (!isVisible() || !IsStock(symbol)) return;
  SetTitle(symbol, QString::fromStdWString(item.name));
  LoadUrlWithStock(symbol);
}

void CStockF10Dialog::SetTitle(const QString& symbol, const QString& name) {
  // The two-argument arg() fills both places in one pass, so a %2 inside a name stays text. Name
  // Abc with symbol x1 gives "F10 - Abc (X1)".
  FennimorUtil::SetPlainText(m_title,
                             name.isEmpty() ? QString("F10") : QString("F10 - %1 (%2)").arg(name, symbol.toUpper()));
}

QString CStockF10Dialog::Title() const { return m_title->text(); }

QString CStockF10Dialog::PageUrl() const { return m_web ? m_web->Url() : QString(); }

void CStockF10Dialog::LoadUrlWithStock(const QString& symbol) { Web()->LoadUrl(kPage + symbol); }

void CStockF10Dialog::CloseSlots() { hide(); }

bool CStockF10Dialog::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void CStockF10Dialog::paintEvent(QPaintEvent* event) {
  // Lets the style sheet paint the window's background.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  QWidget::paintEvent(event);
}
