// The client that signs in through its start-up dialog (the local service's
// seeded account, or QUORVANE_TEST_ACCOUNT / QUORVANE_TEST_PASSWORD) and then opens the main window and shows its seven
// pages one after the other, QUORVANE_BENCH_ROUNDS rounds (100 by default)
// of QUORVANE_BENCH_PAGE_MS each page (150 by default; the first round 2 s
// a page, so that every page has its contents), printing "round N rss KB"
// after every round, then quits as the tray's quit does.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DialogSignIn.h"
#include "QuorvaneMain.h"
#include "shell/FrameWork.h"
#include "shell/MainWindow.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/NavigationPanel.h"

namespace {

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int n = value ? std::atoi(value) : 0;
  return n > 0 ? n : fallback;
}

const int kFirstRoundPageMs = 2000;

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = EnvInt("QUORVANE_BENCH_ROUNDS", 100);
  const int pageMs = EnvInt("QUORVANE_BENCH_PAGE_MS", 150);
  quorvane_app::Hooks hooks;
  hooks.frameCreated = [rounds, pageMs](FrameWork* frame) {
    quorvane_app::SignInWhenTheDialogShows(frame);
    QTimer* timer = new QTimer(frame);
    auto step = std::make_shared<int>(-1);  // -1: not signed in yet
    QObject::connect(timer, &QTimer::timeout, frame, [frame, timer, step, rounds, pageMs] {
      if (*step < 0) {
        // After sign-in the mini window shows first; the main window opens from it.
        if (!frame->MiniWindow() || !frame->MiniWindow()->isVisible() || !frame->MainWindow()) return;
        frame->ShowWindow(frame->MainWindow(), frame->MiniWindow());
        *step = 0;
        timer->setInterval(kFirstRoundPageMs);
        return;
      }
      // Through the meta-object: the shell exports only what the programs call.
      QMetaObject::invokeMethod(frame->MainWindow()->Navigation(), "SelectPage", Q_ARG(int, *step % 7 + 1));
      ++*step;
      timer->setInterval(*step < 7 ? kFirstRoundPageMs : pageMs);
      if (*step % 7 != 0) return;
      std::printf("round %d rss %ld\n", *step / 7, RssKb());
      std::fflush(stdout);
      if (*step / 7 >= rounds) {
        timer->stop();
        frame->QuitClient();
      }
    });
    timer->start(pageMs);
  };
  return quorvane_app::QuorvaneMain(argc, argv, hooks);
}
