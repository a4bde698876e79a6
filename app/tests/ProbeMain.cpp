// The main program that signs in through its start-up dialog as a user
// would (QUORVANE_TEST_ACCOUNT and QUORVANE_TEST_PASSWORD, by default the
// local service's user100001@example.org / "123456"), with a test's step
// added, chosen by QUORVANE_PROBE (read once and removed, so a copy started
// for a restart is the probe without a step):
//   switch  switches account once the main window shows (exit code 773)
//   hang    quits once the main window shows and hangs in the shut-down
//   yes     answers "是" to the update question whenever it shows
//   close   signs nobody in: closes the start-up dialog once it shows
//   panorama  opens the main window on the quotation page's panorama once
//             the mini window shows
//   detail    opens the main window on the stock-detail page of sh600000
//             (as the quick search does) once the mini window shows
//   watch     adds sz000001 to the account's watch-list once the mini
//             window shows
//   front     opens the main window once the mini window shows, minimises
//             it and writes "probe: main window minimised" once the window
//             is seen minimised; once a second copy's message has come and
//             the window is back in front (shown, not minimised, active)
//             writes "probe: main window in front", hides it as to the tray
//             ("probe: both windows hidden") and writes "probe: mini window
//             in front" once the next message has brought that one forward
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "DialogSignIn.h"
#include "QuorvaneMain.h"
#include "base/ProgramLog.h"
#include "shell/FrameWork.h"
#include "shell/MainWindow.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/SingleApplication.h"

namespace {

QWidget* TopLevel(const char* className) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits(className)) return widget;
  return nullptr;
}

// The main window in place of the mini window, on the panorama or on a
// stock's detail page.  Reached by class names and meta-calls: the shell
// exports FrameWork only.
void OpenPage(FrameWork* frame, bool panorama) {
  QWidget* main = TopLevel("CQuorvaMainWindow");
  if (!main) return;
  frame->ShowWindow(main, TopLevel("MiniTelegraphDialog"));
  if (panorama) {
    for (QWidget* child : main->findChildren<QWidget*>())
      if (child->inherits("NavigationPanel")) QMetaObject::invokeMethod(child, "SelectPage", Q_ARG(int, 3));
    return;
  }
  // The pop-up is made with its first showing.
  QMetaObject::invokeMethod(main, "ShowGlobalSearch", Q_ARG(QString, QString()));
  if (QWidget* search = TopLevel("QuickSearchStock"))
    QMetaObject::invokeMethod(search, "RowDbClicked", Q_ARG(QString, QStringLiteral("sh600000")));
}

// Shown, not minimised and the active window: what a user sees in front.
bool InFront(QWidget* window) {
  return window && window->isVisible() && !window->isMinimized() && QApplication::activeWindow() == window;
}

// The "front" step: the test starts a second copy after each line it waits
// for; a window brought forward is told in the log, and only one that a
// message has brought: a window that comes forward by itself (the minimise
// undone on its way through the platform) proves nothing.
void WatchTheWindowsComeForward(FrameWork* frame) {
  QWidget* main = TopLevel("CQuorvaMainWindow");
  QWidget* mini = TopLevel("MiniTelegraphDialog");
  auto* app = qobject_cast<SingleApplication*>(qApp);
  if (!main || !mini || !app) return;
  frame->ShowWindow(main, mini);
  main->showMinimized();
  // Counted after the frame's own handling, which is connected first.
  auto messages = std::make_shared<int>(0);
  QObject::connect(app, &SingleApplication::messageAvailable, frame, [messages] { ++*messages; });
  QTimer* timer = new QTimer(frame);
  QObject::connect(timer, &QTimer::timeout, frame, [main, mini, timer, messages, stage = 0, seen = 0]() mutable {
    const bool minimised =
        main->isMinimized() && main->windowHandle() && (main->windowHandle()->windowStates() & Qt::WindowMinimized);
    if (stage == 0 && minimised) {
      // Seen on a later turn of the loop than the request, by the widget
      // and by its window alike.
      WriteProgramLogNoMask(L"probe: main window minimised");
      seen = *messages;
      stage = 1;
    } else if (stage == 1 && *messages > seen && InFront(main)) {
      WriteProgramLogNoMask(L"probe: main window in front");
      // Hidden as its close button hides it to the tray (the mini window is
      // hidden already); not through the button, which ends a client whose
      // desktop has no tray, as offscreen.
      main->hide();
      WriteProgramLogNoMask(L"probe: both windows hidden");
      seen = *messages;
      stage = 2;
    } else if (stage == 2 && *messages > seen && InFront(mini)) {
      WriteProgramLogNoMask(L"probe: mini window in front");
      timer->stop();
    }
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  const char* value = std::getenv("QUORVANE_PROBE");
  const std::string mode = value ? value : "";
  unsetenv("QUORVANE_PROBE");
  quorvane_app::Hooks hooks;
  hooks.frameCreated = [mode](FrameWork* frame) {
    if (mode == "close") {
      QTimer* timer = new QTimer(frame);
      QObject::connect(timer, &QTimer::timeout, frame, [timer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (!widget->isVisible() || !widget->inherits("StartupDialog")) continue;
          if (auto* close = widget->findChild<QPushButton*>("CreateAccountsWidget_CloseBtn")) {
            timer->stop();
            close->click();
          }
        }
      });
      timer->start(20);
      return;
    }
    quorvane_app::SignInWhenTheDialogShows(frame);
    if (mode.empty()) return;
    QTimer* timer = new QTimer(frame);
    QObject::connect(timer, &QTimer::timeout, frame, [frame, timer, mode] {
      if (mode == "yes") {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (!widget->isVisible() || widget->windowTitle() != QString::fromUtf8("更新")) continue;
          for (QPushButton* button : widget->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("是")) button->click();
          }
        }
        return;
      }
      // After sign-in the mini window shows first.  Found by its class name:
      // the shell exports FrameWork only, not the windows' type information.
      bool miniShows = false;
      for (QWidget* widget : QApplication::topLevelWidgets())
        miniShows = miniShows || (widget->inherits("MiniTelegraphDialog") && widget->isVisible());
      if (!miniShows) return;
      timer->stop();
      if (mode == "switch") frame->SwitchAccount();
      if (mode == "hang") frame->QuitClient();
      if (mode == "panorama" || mode == "detail") OpenPage(frame, mode == "panorama");
      if (mode == "front") WatchTheWindowsComeForward(frame);
      if (mode == "watch") {
        if (IUserOptionalStock* watch = GetUserOptionalStock()) watch->AddStockSymbol(L"sz000001");
      }
    });
    timer->start(20);
  };
  if (mode == "hang") {
    hooks.uninitBegins = [] {
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    };
  }
  return quorvane_app::QuorvaneMain(argc, argv, hooks);
}
