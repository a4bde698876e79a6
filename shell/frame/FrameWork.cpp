/*
 * Assembles the services, shows the login dialog and, after a successful login, builds the mini
 * window, the main window and the tray wiring. ShowWindow does the switching between the two
 * windows and records the current one in m_current, which a double click on the tray brings back
 * when both are hidden. Closing a window only hides it while a tray exists; without one, the
 * client quits once neither window shows. Quitting and switching accounts both clear resources,
 * destroy the windows and then end the event loop, in that order.
 */
#include "shell/FrameWork.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "base/ProgramLog.h"
#include "base/Version.h"
#include "cmdline/CmdLine.h"
#include "common/Singleton.h"
#include "common/TimeUtils.h"
#include "messageui/MessagePopupWidget.h"
#include "mini/MiniSupport.h"
#include "mini/WavePlayer.h"
#include "shell/ServiceFactories.h"
#include "qtservices/ImageProcessCache.h"
#include "shell/HistoricalAccountsModel.h"
#include "shell/MainWindow.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/StartupDialog.h"
#include "startup/StartupServices.h"
#include "usercenter/MessageCenter.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/PluginManager.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/SingleApplication.h"
#include "widgets/framework/SystemTrayIcon.h"
#include "widgets/settings/UserSection.h"
#include "messageui/MsgModuleWidget.h"

namespace {

// The loop ends once the windows' deletion has run.  Only a running loop is
// told: a quit with none running would make every later modal loop return
// at once.
void EndEventLoop() {
  QTimer::singleShot(0, qApp, [] {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::quit();
  });
}

}  // namespace

namespace frame {

bool HasTrayHost() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace frame

namespace shell {

// Starts from the data services and adds the members that need the shell itself, such as sound,
// screen, tray and pictures.
Services FactoryServices() {
  Services services = DataServiceFactories();
  services.playSound = [](const QString& path) { mini::PlayWave(path); };
  services.primaryScreen = [] { return mini::PrimaryScreen(); };
  services.trayPopup = [] {
    // Only a popup that shows; none is made for the asking.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->inherits("CMessagePopupWidget")) return widget->frameGeometry();
    // An empty rectangle tells the caller that no popup is showing.
    return QRect();
  };
  services.loadImage = [](const QString& url, int width, int height, Services::ImageDone done) {
    ImageProcessCache::Instance()->AsynImageCache2(
        url, width, height, [done](bool ok, const QString& path, AdditionalInfo) { done(ok, path); }, AdditionalInfo());
  };
  services.today = [] { return FennimorUtil::ServerToday(); };
  services.clientFolder = [] { return update::ClientFolder(); };
  services.trayHost = [] { return frame::HasTrayHost(); };
  services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return services;
}

}  // namespace shell

FrameWork::FrameWork() : FrameWork(shell::FactoryServices()) {}

// The body reads m_services, not the parameter, which has been moved from by then.
FrameWork::FrameWork(shell::Services services)
    : QObject(nullptr), m_services(std::move(services)), m_plugins(std::make_unique<PluginManager>()) {
  // The settings tables follow the signed-in user.
  settings::SetUidSource(m_services.uid);
  StartupDialog::SetServices(startup::ServicesOf(m_services));
  connect(&StartupDialog::getInstance(), &StartupDialog::signalLoginSuccess, this, &FrameWork::LoginSuccess);
}

FrameWork::~FrameWork() {
  // Removes the uid source set in the constructor, so the settings stop asking for a uid through
  // this object's services.
  settings::SetUidSource({});
}

quorvane::IPluginManager* FrameWork::GetPluginManager() const { return m_plugins.get(); }

// Gives 0 until the main window has been built.
WId FrameWork::GetMainWindowID() const { return m_main ? m_main->winId() : 0; }

void FrameWork::ShowLoginWidget() {
  StartupDialog& dialog = StartupDialog::getInstance();
  dialog.show();
  common::SetWindowTop(&dialog);
}

// The windows are built only while neither exists; a later login success just shows the mini
// window again. The main window stays as it is until something asks for it.
void FrameWork::LoginSuccess() {
  if (!m_main && !m_mini) InitializeWidget();
  if (m_mini) {
    m_current = m_mini.data();  // the window shown last
    m_mini->show();
  }
}

// The order matters: the popup and both windows come first, and the message centre is initialised
// near the end so that its first lists find their receivers.
void FrameWork::InitializeWidget() {
  CMessagePopupWidget::Instance(m_services);
  m_mini = TelegraphControls::CreateMainWindow(m_services);
  m_mini->UpdatePosition();
  m_mini->installEventFilter(this);
  // Recording the window here lets a tray double click bring back the one closed last.
  connect(m_mini, &MiniTelegraphDialog::CloseWindow, this, [this] {
    m_current = m_mini.data();
    QuitWhenNothingShowsLater();
  });
  connect(m_mini, &MiniTelegraphDialog::StartMainWindow, this, [this] { ShowWindow(m_main, m_mini); });

  m_main = Pontivar::CreateMainWindow(m_services);
  connect(m_main, &CQuorvaMainWindow::CloseWindow, this, [this] {
    m_main->setHidden(true);
    m_current = m_main.data();
    QuitWhenNothingShowsLater();
  });
  connect(m_main, &CQuorvaMainWindow::StartTelegraph, this, [this] { ShowWindow(m_mini, m_main); });

  if (CSystemTrayIcon* tray = m_main->GetTray()) {
    connect(tray, &CSystemTrayIcon::ShowMainWidget, this, [this] { ShowWindow(m_main, m_mini); });
    connect(tray, &CSystemTrayIcon::DblClickTray, this, &FrameWork::ShowLastHideWidget);
    connect(tray, &CSystemTrayIcon::ShowMiniWidget, this, [this] { ShowWindow(m_mini, m_main); });
    connect(tray, &CSystemTrayIcon::AppQuit, this, &FrameWork::AppQuit);
    connect(tray, &CSystemTrayIcon::SwitchAccount, this, &FrameWork::SwitchAccount);
    tray->Show();
    tray->SetToolTips(QString("Quorvane") + "V" + QUORVANE_VERSION_SHORT);
  }
  // The message page and the popup exist by now; the centre's first lists reach them.
  if (IMessageCenter* messages = m_services.messageCenter()) messages->Init();
  // The start-up dialog and what building the windows took in passing.
  m_main->ReturnFreedMemoryLater();
}

// Hides one window and brings the other to the front. Either argument may be null: a null hide
// leaves the other window alone, and a null show only clears m_current.
void FrameWork::ShowWindow(QWidget* show, QWidget* hide) {
  if (hide) hide->hide();
  m_current = show;
  if (!show) return;
  if (!show->isVisible()) {
    WriteProgramLogNoMask(L"The window is not visible before show");
    show->show();
    show->activateWindow();
  }
  if (show->isMinimized()) {
    WriteProgramLogNoMask(L"The window is minimized before show");
    // Clears just the minimized bit, so a window that was maximized before comes back maximized.
    show->setWindowState(show->windowState() & ~Qt::WindowMinimized);
  }
  common::SetWindowTop(show);
}

// A window that already shows is only raised. If both show, the mini window is raised last and
// becomes the current one; m_current is used only when both are hidden.
void FrameWork::ShowLastHideWidget() {
  if (m_main && m_main->isVisible()) ShowWindow(m_main, nullptr);
  if (m_mini && m_mini->isVisible()) ShowWindow(m_mini, nullptr);
  if (m_main && m_mini && !m_main->isVisible() && !m_mini->isVisible()) ShowWindow(m_current, nullptr);
}

// Handles a message in one of three ways: before login it shows the start-up dialog; text without
// command-line keys raises the visible main window, or else the mini one; text with keys raises
// nothing, and only newversion is acted on.
void FrameWork::ReceiveMessage(QString message) {
  WriteProgramLogNoMask(L"Context::receiveMessage: message = %s", message.toStdWString().c_str());
  if (!m_main && !m_mini) {
    ShowWindow(&StartupDialog::getInstance(), nullptr);
    return;
  }
  const std::wstring text = message.toStdWString();
  CCmdLine cmd;
  if (!cmd.Analyze(text.c_str()) || !cmd.HasAnyKey()) {
    if (m_main && m_main->isVisible()) {
      ShowWindow(m_main, m_mini);
    } else {
      ShowWindow(m_mini, m_main);
    }
    return;
  }
  if (cmd.HasKey(L"newversion") && m_main) m_main->updateVersion(QString::fromStdWString(cmd.GetValue(L"newversion")));
}

void FrameWork::GlobalSerach(QString message, bool& success) {
  // Without a visible main window, success keeps the value the caller gave it.
  if (!m_main || !m_main->isVisible()) return;
  success = true;
  m_main->ShowGlobalSearch(message);
}

// While the main window has an update window, the quit is refused and attention is drawn to that
// window instead.
void FrameWork::AppQuit() {
  if (m_main && m_main->GetUpdateWindow()) {
    m_main->ShaskUpdasteWindow();
    return;
  }
  QuitClient();
}

void FrameWork::QuitClient() {
  ClearResource();
  DestroyWindows();
  EndEventLoop();
}

void FrameWork::DestroyWindows() {
  // Without this, a close event during destruction would reach eventFilter and schedule another
  // quit check.
  if (m_mini) m_mini->removeEventFilter(this);
  TelegraphControls::DestoryMainWindow();
  Pontivar::DestoryMainWindow();
}

// Leaves by the same steps as QuitClient, but first turns off automatic sign-in for the first
// account in the history, sets a special exit code and logs the user out. The history is saved
// before anything is torn down.
void FrameWork::SwitchAccount() {
  HistoricalAccountsModel history(m_services.uid, this);
  if (history.rowCount() > 0) {
    // The restarted client must not sign this account in by itself.
    history.setData(history.index(0), true, HistoricalAccountsModel::MaskAutoLoginRole);
    history.save();
  }
  // The cast gives null when the application object is of another class, and then no exit code is
  // set.
  if (SingleApplication* app = qobject_cast<SingleApplication*>(qApp)) app->SetExitCode(773);
  ClearResource();
  if (IUserCenter* users = m_services.users()) users->Logout();
  DestroyWindows();
  EndEventLoop();
}

void FrameWork::ClearResource() {
  pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys()->ClearAll();
}

bool FrameWork::eventFilter(QObject* watched, QEvent* event) {
  // The mini window closed by the system (not by its own button) only hides
  // itself; the main window tells through CloseWindow.
  if (event->type() == QEvent::Close && watched == m_mini) QuitWhenNothingShowsLater();
  // The event is only observed, not consumed, so the mini window still handles its own close.
  return QObject::eventFilter(watched, event);
}

// Once the window's close is over: a close asked for inside its own close
// event is ignored by Qt, and the window would outlive the quit.
void FrameWork::QuitWhenNothingShowsLater() { QTimer::singleShot(0, this, &FrameWork::QuitWhenNothingShows); }

// With a tray the hidden client keeps running, since the user can reopen a window from there.
// Visibility is read when the timer fires, so a window shown in the meantime cancels the quit.
void FrameWork::QuitWhenNothingShows() {
  if (m_services.trayHost()) return;
  if ((m_main && m_main->isVisible()) || (m_mini && m_mini->isVisible())) return;
  AppQuit();
}
