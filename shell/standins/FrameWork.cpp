/*
 * Takes the client from sign-in to exit. The first login success builds the main window, and later
 * requests from the tray or another message bring that same window back through ShowWindow, which
 * also records the current widget. Closing the window hides it as long as there is a notification
 * area, while QuitClient destroys it and ends the event loop.
 */
#include "shell/FrameWork.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "base/ProgramLog.h"
#include "common/TimeUtils.h"
#include "shell/MainWindow.h"
#include "standins/StandIns.h"
#include "usercenter/MessageCenter.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/PluginManager.h"
#include "widgets/framework/SingleApplication.h"
#include "widgets/framework/SystemTrayIcon.h"

FrameWork::FrameWork() : QObject(nullptr), m_plugins(new PluginManager) {
  connect(StartupDialog::getInstance(), &StartupDialog::signalLoginSuccess, this, &FrameWork::LoginSuccess);
}

FrameWork::~FrameWork() { delete m_plugins; }

quorvane::IPluginManager* FrameWork::GetPluginManager() const { return m_plugins; }

WId FrameWork::GetMainWindowID() const { return m_main ? m_main->winId() : 0; }

CQuorvaMainWindow* FrameWork::MainWindow() const { return m_main; }

void FrameWork::ShowLoginWidget() {
  // The stand-in dialog has nothing to show: it only reports the sign-in.
  StartupDialog::getInstance()->ShowAndReport();
}

void FrameWork::LoginSuccess() {
  if (!m_built) InitializeWidget();
  if (m_main) ShowWindow(m_main, nullptr);
}

void FrameWork::InitializeWidget() {
  // Set before the building starts, so a login signal arriving meanwhile does not build a second
  // window.
  m_built = true;
  CMessagePopupWidget::Instance();
  m_main = Pontivar::CreateMainWindow();
  // The message page is attached by now; the centre's first lists reach it.
  if (IMessageCenter* messages = GetMessageCenter()) messages->Init();
  connect(m_main, &CQuorvaMainWindow::CloseWindow, this, &FrameWork::CloseMainWindow);
  if (CSystemTrayIcon* tray = m_main->GetTray()) {
    connect(tray, &CSystemTrayIcon::ShowMainWidget, this, [this] { ShowWindow(m_main, nullptr); });
    connect(tray, &CSystemTrayIcon::DblClickTray, this, [this] { ShowWindow(m_main, nullptr); });
    connect(tray, &CSystemTrayIcon::AppQuit, this, &FrameWork::QuitClient);
    connect(tray, &CSystemTrayIcon::SwitchAccount, this, &FrameWork::SwitchAccount);
    tray->Show();
    tray->SetToolTips(QString("Quorvane") + "V" + QUORVANE_VERSION);
  }
}

void FrameWork::CloseMainWindow() {
  // Without a notification area nothing could bring the window back.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    QuitClient();
    return;
  }
  if (m_main) m_main->setHidden(true);
  m_current = m_main.data();
}

void FrameWork::ShowWindow(QWidget* show, QWidget* hide) {
  if (hide) hide->hide();
  m_current = show;
  if (!show) return;
  if (!show->isVisible()) {
    WriteProgramLogNoMask(L"The window is not visible before show");
    show->show();
    show->activateWindow();
  }
  // Qt still counts a minimised window as visible, so this is tested apart from the check above.
  // Clearing only the one bit lets a maximised window come back maximised.
  if (show->isMinimized()) {
    WriteProgramLogNoMask(L"The window is minimized before show");
    show->setWindowState(show->windowState() & ~Qt::WindowMinimized);
  }
  common::SetWindowTop(show);
}

void FrameWork::ReceiveMessage(QString message) {
  WriteProgramLogNoMask(L"Context::receiveMessage: message = %s", message.toStdWString().c_str());
  // The text is only logged; whether the main window exists decides between signing in and
  // bringing it forward.
  if (!m_main) {
    ShowLoginWidget();
    return;
  }
  ShowWindow(m_main, nullptr);
}

void FrameWork::GlobalSerach(QString message, bool& success) {
  // success is left untouched on this path and set to true only when the search is opened, so the
  // caller has to start it at false.
  if (!m_main || !m_main->isVisible()) return;
  success = true;
  m_main->ShowGlobalSearch(message);
}

void FrameWork::QuitClient() {
  Pontivar::DestoryMainWindow();
  // The loop ends once the window's deletion has run.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void FrameWork::SwitchAccount() {
  // The exit code and the logout come before QuitClient, which takes down the window and schedules
  // the end of the loop. If the application object is of another class the cast gives null and the
  // code stays as it was.
  if (SingleApplication* app = qobject_cast<SingleApplication*>(qApp)) app->SetExitCode(773);
  if (IUserCenter* users = GetUserCenter()) users->Logout();
  QuitClient();
}
