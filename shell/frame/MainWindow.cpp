/*
 * Builds the frameless main window: a navigation column beside a stack of seven pages, a status
 * row below and a tray icon. When a new page is chosen, PageClick switches the stack and remembers
 * the page left, and PageToggle starts the page's plugin and tells the page that it is shown; both
 * take ids one above the stack index. Position and size are saved under the user's id while the
 * window is visible and read back at each show. A close hides the window or, without a tray host,
 * emits CloseWindow, unless the quit state was set first.
 */
#include "shell/MainWindow.h"
#include "shell/PageSupport.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <qdrawutil.h>

#include <boost/bind/bind.hpp>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/MarketStatus.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "common/TimeUtils.h"
#include "marketviews/pages/OptionalStockWidget.h"
#include "marketviews/search/QuickSearchStock.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/pages/StockQuotationWidget.h"
#include "widgets/framework/IFrameWork.h"
#include "shell/FeedBackWidget.h"
#include "shell/FrameWork.h"
#include "shell/NavigationPanel.h"
#include "shell/TelegraphWidget.h"
#include "shell/WindowTitle.h"
#include "news/reference/InternalReferenceWidget.h"
#include "news/depth/DepthMainWidget.h"
#include "news/timeaxis/TimeAxisWidget.h"
#include "platform/Memory.h"
#include "statusbar/WindowStateBar.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/SystemTrayIcon.h"
#include "widgets/framework/UIContextManager.h"
#include "widgets/settings/CGlobalSettings.h"
#include "widgets/settings/ShortCutKey.h"
#include "widgets/settings/ShortCutKeyWidget.h"
#include "messageui/MessagePopupWidget.h"
#include "messageui/MsgModuleWidget.h"

namespace {

// Freed memory goes back this long after a page switch or the start.
constexpr long long kReturnMemoryMs = 1000;

quorvane::IPluginManager* FramePlugins() {
  IFrameWork* frame = UIContextManager::getInstance().GetMainFrame();
  return frame ? frame->GetPluginManager() : nullptr;
}

// The window deletes itself after an accepted close (WA_DeleteOnClose) and the pointer then turns
// null by itself. A later CreateMainWindow builds a new window, and a second DestoryMainWindow
// returns at once.
QPointer<CQuorvaMainWindow> g_mainWindow;

}  // namespace

namespace Pontivar {

CQuorvaMainWindow* CreateMainWindow(const shell::Services& services) {
  if (!g_mainWindow) g_mainWindow = new CQuorvaMainWindow(services);
  return g_mainWindow;
}

void DestoryMainWindow() {
  if (!g_mainWindow) return;
  // closeEvent refuses the close and keeps the window alive unless this is set first.
  g_mainWindow->SetQuitState(true);
  // The icon leaves the notification area before any window closes: closing
  // the last window makes the application close every window, the icon's
  // own among them, and an icon whose X window went first frees its drawing
  // on a window the server no longer has (an XCB error at quit).
  if (CSystemTrayIcon* tray = g_mainWindow->GetTray()) tray->Remove();
  g_mainWindow->close();
}

}  // namespace Pontivar

CQuorvaMainWindow::CQuorvaMainWindow(const shell::Services& services) : QWidget(nullptr), m_services(services) {
  setWindowTitle("Quorvane");
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setObjectName("QorMainWindow");
  setMouseTracking(true);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setStyleSheet(
      "QWidget#stateBarArea{border:0;border-top:0 solid #C9C9C9;background:transparent;}"
      "QWidget#QorMainWindow{border:0 solid rgba(50, 50, 50, 21);}");
  setMinimumSize(720, 560);
  m_returnMemory.setSingleShot(true);
  connect(&m_returnMemory, &QTimer::timeout, this, [] { platform::memory::ReturnFreedMemory(); });
  m_resizeHandler.activateOn(this);
  InitializeUI();
  InitGlobalShortKey();
  StorageScreenInfo();
  CreateTray();
}

CQuorvaMainWindow::~CQuorvaMainWindow() {
  if (m_settings) {
    m_settings->close();
    delete m_settings;
  }
  // reject() emits finished, whose handler in ShowFeedBack releases the dialog and clears
  // m_feedback; it also ends the nested loop in exec().
  if (m_feedback) m_feedback->reject();
  // Ends PromptExec() if the update prompt is still open. AskToUpdate watches the window through a
  // QPointer and returns once it is gone.
  if (m_updatePrompt) m_updatePrompt->reject();
  delete m_quickSearch;
  Fennimor::ShortCutKeyInit().DetachShortKey(this);
}

std::wstring CQuorvaMainWindow::Section() const {
  return std::to_wstring(m_services.uid());
}

// The navigation panel connects to the message pop-up in its constructor, ahead of the connection
// made further down. Qt runs slots in the order of connection, so a pop-up click selects the
// message page first and then reaches PopItemClicked.
void CQuorvaMainWindow::InitializeUI() {
  QVBoxLayout* right = new QVBoxLayout;
  right->setSpacing(0);
  right->setContentsMargins(0, 0, 0, 0);

  m_title = new CWindowTitle(this);
  m_resizeHandler.addLocalWidget(m_title);
  m_resizeHandler.useLocalMoveabled(true);
  connect(m_title, &CWindowTitle::CloseWindow, this, &CQuorvaMainWindow::CloseWindow);
  connect(m_title, &CWindowTitle::StartTelegraph, this, &CQuorvaMainWindow::StartTelegraph);
  connect(m_title, &CWindowTitle::ShowMinimize, this, &QWidget::showMinimized);
  connect(m_title, &CWindowTitle::ShowMaximize, this, [this](bool max) {
    if (max) {
      showMaximized();
    } else {
      showNormal();
    }
  });

  m_pages = new QStackedWidget(this);
  m_pages->setContentsMargins(0, 0, 0, 0);
  m_pages->setStyleSheet("QStackedWidget{border:0 solid gray;}");
  CTelegraphWidget* telegraph = new CTelegraphWidget(m_services, this);
  OptionalStockWidget* optional = new OptionalStockWidget(m_services, this);
  m_optional = optional;
  StockQuotationWidget* quotation = new StockQuotationWidget(m_services, this);
  DepthMainWidget* depth = new DepthMainWidget(m_services, this);
  InternalReferenceWidget* reference = new InternalReferenceWidget(m_services, this);
  CTimeAxisWidget* timeAxis = new CTimeAxisWidget(m_services, nullptr);
  MsgModuleWidget* messages = new MsgModuleWidget(m_services, this);
  m_pages->addWidget(telegraph);
  // Module id = stack index + 1.
  const std::pair<QWidget*, ISwitchCallBack*> switched[] = {
      {optional, optional}, {quotation, quotation}, {depth, depth}, {reference, reference}, {timeAxis, timeAxis}};
  for (const auto& page : switched) {
    // count() is read before the page is added: with telegraph alone in the stack it is 1, so
    // optional gets id 2 and index 1, and timeAxis ends up with id 6 and index 5.
    m_switches[m_pages->count() + 1] = page.second;
    m_pages->addWidget(page.first);
  }
  m_pages->addWidget(messages);
  // The message page sits at index 6. Telegraph has no entry here, so for id 1 PageToggle starts
  // no plugin and calls no OnPageShow.
  m_switches[7] = messages;
  right->addWidget(m_title);
  right->addWidget(m_pages);

  QHBoxLayout* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  m_navigation = new NavigationPanel(m_services, this);
  row->addWidget(m_navigation);
  // Never lower than the navigation column with every button whole.
  setMinimumHeight(std::max(minimumHeight(), m_navigation->minimumSizeHint().height() + 2 * m_margin));
  row->addLayout(right);
  // The panel checked its first button in its constructor, before this connection, so PageToggle
  // does not run for the start page.
  connect(m_navigation, &NavigationPanel::ButtonToggle, this, &CQuorvaMainWindow::PageToggle);
  m_previousPage = m_pages->currentIndex();
  connect(m_navigation, &NavigationPanel::ButtonClick, this, &CQuorvaMainWindow::PageClick);
  connect(m_navigation, &NavigationPanel::ShowSettings, this, &CQuorvaMainWindow::ShowSettingsWindow);
  connect(messages, &MsgModuleWidget::signalNewMessageReceived, this, [this](int count) {
    if (CNavigationButton* button = m_navigation->Button(7)) button->SetUnreadCount(count);
  });
  connect(quotation, &StockQuotationWidget::ButtonDbClicked, this,
          [this, optional](stock::OptionalType kind, const QString& symbol, bool open) {
            m_navigation->SelectPage(2);
            optional->SetStock(kind, symbol, open);
          });

  m_overlay = new QStackedLayout;
  m_overlay->setContentsMargins(0, 0, 0, 0);
  m_overlay->setStackingMode(QStackedLayout::StackAll);

  QHBoxLayout* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(0, 0, 0, 0);
  m_statusArea = new QScrollArea(this);
  m_statusArea->setObjectName("stateBarArea");
  m_statusArea->setFixedHeight(30);
  m_statusArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_statusArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_statusArea->setWidgetResizable(true);
  CWindowStateBar* stateBar = new CWindowStateBar(m_services, nullptr);
  m_statusArea->setWidget(stateBar);
  QSizeGrip* grip = new QSizeGrip(this);
  grip->setFixedHeight(30);
  grip->setAutoFillBackground(true);
  grip->hide();
  statusRow->addWidget(m_statusArea);
  statusRow->addWidget(grip);
  right->addLayout(statusRow);
  connect(stateBar, &CWindowStateBar::LanuchGlobalSearch, this, [this] { ShowGlobalSearch(QString()); });

  // setLayout makes the row's widgets children of container, so the navigation panel's
  // parentWidget() is container and no longer this window; AvatarHover handles either.
  QWidget* container = new QWidget(this);
  container->setLayout(row);
  m_overlay->addWidget(container);
  m_outer = new QVBoxLayout(this);
  m_outer->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
  m_outer->addLayout(m_overlay);

  connect(CMessagePopupWidget::Instance(m_services), &CMessagePopupWidget::ShowMessageWidget, this,
          &CQuorvaMainWindow::PopItemClicked);
  InitializeMainPage();

  DeletePromptMessage::Instance(this)->SetMoveMainWidget(this);
  if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) f10->SetMoveMainWidget(this);
}

// The pop-up and its list of every stock, plate and index come with the
// first search: most sessions never open it.
QuickSearchStock* CQuorvaMainWindow::QuickSearch() {
  if (m_quickSearch) return m_quickSearch;
  m_quickSearch = new QuickSearchStock(m_services, nullptr);
  connect(m_quickSearch, &QuickSearchStock::RowDbClicked, this, [this](const QString& symbol) {
    const stock::OptionalType kind = stock::ClassifyOptional(symbol);
    m_quickSearch->hide();
    if (kind == stock::kOptionalNone) return;
    m_navigation->SelectPage(2);
    m_optional->SetStock(kind, symbol, false);
  });
  m_quickSearch->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
  m_quickSearch->setFixedSize(210, 256);
  return m_quickSearch;
}

// Starts what PageToggle cannot: telegraph has no entry in m_switches and the state bar is not a
// page. The message module is started here too, before its page is opened. Without a plugin
// manager nothing starts.
void CQuorvaMainWindow::InitializeMainPage() {
  quorvane::IPluginManager* plugins = FramePlugins();
  if (!plugins) return;
  plugins->InitializePlugin(quorvane::MODULE_TELEGRAPH);
  plugins->InitializePlugin(quorvane::MODULE_STATE_BAR);
  plugins->InitializePlugin(quorvane::MODULE_MESSAGE);
}

void CQuorvaMainWindow::StorageScreenInfo() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (!QApplication::desktop()) {
    WriteProgramLogNoMask(L"屏幕指针获取失败");
    return;
  }
  WriteProgramLogNoMask(L"用户屏幕rect记录：");
  for (int i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    WriteProgramLogNoMask(L"屏幕%d:(%d, %d, %d, %d)", i + 1, g.left(), g.top(), g.left() + g.width(),
                          g.top() + g.height());
  }
}

void CQuorvaMainWindow::CreateTray() {
  m_tray = new CSystemTrayIcon(windowIcon(), this);
  CMessagePopupWidget* popup = CMessagePopupWidget::Instance(m_services);
  connect(popup, &CMessagePopupWidget::TrayIconFlicker, m_tray, &CSystemTrayIcon::SetWaverable);
  connect(m_tray, &CSystemTrayIcon::OpenFeedback, this, &CQuorvaMainWindow::ShowFeedBack);
  connect(m_tray, &CSystemTrayIcon::ShowPopupWidget, this, [](const QPoint& pos, bool show) {
    if (show) {
      CMessagePopupWidget::Instance()->Show(pos);
    } else {
      CMessagePopupWidget::Instance()->Hide();
    }
  });
  connect(m_tray, &CSystemTrayIcon::PopLastMessage, this, [] { CMessagePopupWidget::Instance()->PopLastMessage(); });
}

// Runs with on = false for the page left and on = true for the page entered. A press in the column
// sends off before on, NavigationPanel::SelectButton sends on before off, so a page must not rely
// on the order.
void CQuorvaMainWindow::PageToggle(int id, bool on) {
  auto it = m_switches.find(id);
  if (it != m_switches.end()) {
    if (on) {
      // Asked for on each switch to the page, not just the first, and before OnPageShow(true).
      if (quorvane::IPluginManager* plugins = FramePlugins()) {
        plugins->InitializePlugin(static_cast<quorvane::EModuleCommand>(id));
      }
    }
    it->second->OnPageShow(on);
  }
  // PageClick has normally switched the stack already, since a button emits Clicked before
  // Toggled: for id 4 the index is then 3 and nothing is left to do.
  if (on && m_pages->currentIndex() != id - 1) m_pages->setCurrentIndex(id - 1);
  // What the pages freed meanwhile (rows of removed flashes, replaced lists)
  // stays with the C library unless handed back.
  if (on) ReturnFreedMemoryLater();
}

// A running timer is left alone, so several quick page switches share one release, counted from
// the first of them.
void CQuorvaMainWindow::ReturnFreedMemoryLater() {
  if (!m_returnMemory.isActive()) m_returnMemory.start(static_cast<int>(base::ScaledMs(kReturnMemoryMs).count()));
}

void CQuorvaMainWindow::PageClick(int id) {
  // A click on the open page must stop here: it would make that page its own previous page, and
  // Escape would lead nowhere.
  if (id == m_pages->currentIndex() + 1) return;
  m_previousPage = m_pages->currentIndex();
  m_pages->setCurrentIndex(id - 1);
}

void CQuorvaMainWindow::InitGlobalShortKey() {
  using namespace boost::placeholders;
  Fennimor::ShortCutKey& keys = Fennimor::ShortCutKeyInit();
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_ESCAPE, this, boost::bind(&CQuorvaMainWindow::ShortCutKeySlots, this, _1),
                      Qt::WindowShortcut);
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_BACKSPACE, this,
                      boost::bind(&CQuorvaMainWindow::ShortCutKeySlots, this, _1), Qt::WindowShortcut);
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_CTRL_K, this, [this](bool) { ShortCutKeyWidget::Instance(this)->show(); },
                      Qt::WindowShortcut);
}

// m_previousPage is an index and SelectPage takes an id, hence the + 1. Going from telegraph
// (index 0) to depth (index 3) stores 0; Escape selects id 1, PageClick stores 3, and the next
// Escape returns to depth.
void CQuorvaMainWindow::ShortCutKeySlots(bool check) {
  if (check) m_navigation->SelectPage(m_previousPage + 1);
}

void CQuorvaMainWindow::ShowGlobalSearch(QString content) {
  QuickSearchStock* search = QuickSearch();
  search->SetSearchContent(content);
  // Bottom right corner above the status row, in window coordinates. A 1000 x 700 window with a
  // margin of 5 gives x = 1000 - 210 - 5 = 785 and y = 700 - 256 - 30 - 5 = 409.
  const QPoint corner(width() - search->width() - m_margin,
                      height() - search->height() - m_statusArea->height() - m_margin);
  search->move(mapToGlobal(corner));
  FennimorUtil::KeepWidgetOnScreen(search);
  search->show();
}

// The settings window is created at the first call and hidden between uses, so it is centred on
// the main window once and not moved again here.
void CQuorvaMainWindow::ShowSettingsWindow(bool show) {
  if (!m_settings) {
    m_settings = new CGlobalSettings(nullptr);
    m_settings->setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    m_settings->resize(390, 310);
    connect(m_settings, &CGlobalSettings::CloseWidget, this, [this](bool) {
      m_navigation->ResetSettingButton();
      m_settings->hide();
    });
    const QPoint centre = mapToGlobal(rect().center());
    m_settings->move(centre - QPoint(m_settings->width() / 2, m_settings->height() / 2));
  }
  m_settings->setVisible(show);
}

void CQuorvaMainWindow::ShowFeedBack() {
  if (m_feedback) {
    common::SetWindowTop(m_feedback);
    return;
  }
  m_feedback = new CFeedBackWidget(nullptr);
  connect(m_feedback, &QDialog::finished, this, [this] {
    // exec() is still running when finished arrives, so the dialog must not be deleted on the
    // spot.
    if (m_feedback) m_feedback->deleteLater();
    m_feedback = nullptr;
  });
  // The main window may be destroyed while this nested loop runs, so no member may be touched
  // after it.
  m_feedback->exec();
}

// NavigationPanel listens to the same signal and does the page switch. Here id 1 opens tab 1 and
// id 2 opens tab 0; other ids leave the tab as it is. With showWidget false the numbers are
// cleared and the window is not brought up.
void CQuorvaMainWindow::PopItemClicked(short id, bool showWidget) {
  auto it = m_switches.find(7);
  MsgModuleWidget* messages = qobject_cast<MsgModuleWidget*>(m_pages->widget(6));
  if (it == m_switches.end() || !messages) return;
  if (!showWidget) {
    messages->ClearAllNumbers();
    return;
  }
  if (id == 1) messages->SelectTab(1);
  if (id == 2) messages->SelectTab(0);
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  if (!isVisible()) {
    show();
    activateWindow();
  }
  common::SetWindowTop(this);
}

// Runs at each Show event, so also when a hidden window returns. On the first show, or when the
// stored place lies on no screen, the window is placed afresh.
void CQuorvaMainWindow::PlaceOnShow() {
  common::SerializeManager& store = common::SinglePersistentInstance();
  const std::wstring section = Section();
  // The values are read before setGeometry: the window already counts as visible during its Show
  // event, so moving it lets moveEvent and resizeEvent overwrite them in the store.
  const int x = common::settings::Get(store, section, common::settings::kMainX);
  const int y = common::settings::Get(store, section, common::settings::kMainY);
  const int w = common::settings::Get(store, section, common::settings::kMainWidth);
  const int h = common::settings::Get(store, section, common::settings::kMainHeight);
  const bool first = common::settings::Get(store, section, common::settings::kMainFirstShow);
  setGeometry(x, y, w, h);
  if (!first && FennimorUtil::CheckWidgetScreen(this) != -1) return;
  QScreen* primary = QGuiApplication::primaryScreen();
  const QRect available = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
  // A 1000 x 700 window on a 1920 x 1040 area goes to (460, 170). One as tall as the area or
  // taller starts at (1, 1), since centring could put its title bar above the screen.
  int nx = 1, ny = 1;
  if (height() < available.height()) {
    nx = (available.width() - w) / 2;
    ny = (available.height() - h) / 2;
  }
  setGeometry(nx, ny, w, h);
  WriteProgramLogNoMask(L"主窗口位置异常，并进行修复，修复后位置：(%d,%d)", nx, ny);
  common::settings::Save(store, section, common::settings::kMainFirstShow, false);
}

// QWidget::event is what calls moveEvent, so returning early for an off-screen move skips the
// saving. A Show event is handled and still passed on.
bool CQuorvaMainWindow::event(QEvent* event) {
  if (event->type() == QEvent::Show) {
    PlaceOnShow();
  } else if (event->type() == QEvent::Move && FennimorUtil::CheckWidgetScreen(this) == -1) {
    return true;  // a place on no screen is not saved
  }
  return QWidget::event(event);
}

void CQuorvaMainWindow::moveEvent(QMoveEvent* event) {
  // Moves made before the window is shown could overwrite the stored place before PlaceOnShow has
  // read it.
  if (isVisible()) {
    common::SerializeManager& store = common::SinglePersistentInstance();
    common::settings::Save(store, Section(), common::settings::kMainX, event->pos().x());
    common::settings::Save(store, Section(), common::settings::kMainY, event->pos().y());
  }
  QWidget::moveEvent(event);
}

void CQuorvaMainWindow::resizeEvent(QResizeEvent* event) {
  if (isVisible()) {
    common::SerializeManager& store = common::SinglePersistentInstance();
    common::settings::Save(store, Section(), common::settings::kMainWidth, event->size().width());
    common::settings::Save(store, Section(), common::settings::kMainHeight, event->size().height());
  }
  QWidget::resizeEvent(event);
}

void CQuorvaMainWindow::paintEvent(QPaintEvent*) {
  if (isMaximized()) return;
  static const QPixmap frame(":/navigation/Resources/navigation/main_background_normal.png");
  QPainter painter(this);
  const QMargins m = m_outer ? m_outer->contentsMargins() : QMargins(5, 5, 5, 5);
  qDrawBorderPixmap(&painter, rect(), m, frame, frame.rect(), m, QTileRules(Qt::StretchTile));
}

void CQuorvaMainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // A maximised window has no frame margin and no resize handler; leaving that state brings both
    // back. paintEvent uses the same isMaximized() test to leave out the frame, so the two must
    // stay in step.
    if (isMaximized()) {
      m_resizeHandler.removeFrom(this);
      m_outer->setContentsMargins(0, 0, 0, 0);
    } else {
      m_resizeHandler.activateOn(this);
      m_outer->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    }
  }
  QWidget::changeEvent(event);
}

// With m_quit set the close is accepted and WA_DeleteOnClose deletes the window; otherwise the
// event is ignored and the window lives on.
void CQuorvaMainWindow::closeEvent(QCloseEvent* event) {
  if (m_quit) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (!m_services.trayHost()) {
    // Without a notification area nothing could bring the window back:
    // closing it ends the client, as the tray's quit does.
    emit CloseWindow();
    return;
  }
  setVisible(false);
  // Cleared while hidden so that the next show() brings up an open window and not a minimised one.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
}
