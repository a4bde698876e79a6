// The client that signs in through its start-up dialog (the local service's
// seeded account, or QUORVANE_TEST_ACCOUNT / QUORVANE_TEST_PASSWORD), opens
// the main window and then goes through its pages in turn, the market pages
// among them: the telegraph, the stock-detail page of sh600000 (as the quick
// search opens it, on its time-share chart, then its day K-lines), the
// quotation page's panorama, its stock list, plate list and watch-list, the
// depth, internal-reference, time-axis and message pages.  It does so for
// QUORVANE_BENCH_ROUNDS rounds (100 by default) of QUORVANE_BENCH_PAGE_MS
// each step (150 by default; the first round 2 s a step, so that every page
// has its contents), printing "step NAME rss KB" as it leaves a step and
// "round N rss KB" after every round, then quits as the tray's quit does.
// Freed memory is handed back before each figure, as the main window does a
// second after a page switch: the figures are then the pages' own, not
// which step the window's hand-back happened to fall in.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "DialogSignIn.h"
#include "QuorvaneMain.h"
#include "platform/Memory.h"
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

// Found by class names and reached through the meta-object: the shell and
// the market views export only what the programs call.
QWidget* TopLevel(const char* className) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits(className)) return widget;
  return nullptr;
}

QWidget* Child(QWidget* parent, const char* className) {
  if (!parent) return nullptr;
  for (QWidget* child : parent->findChildren<QWidget*>())
    if (child->inherits(className)) return child;
  return nullptr;
}

void ClickText(QWidget* parent, const char* className, const QString& text) {
  QWidget* owner = Child(parent, className);
  if (!owner) return;
  for (QAbstractButton* button : owner->findChildren<QAbstractButton*>()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
}

struct Step {
  const char* name;
  std::function<void(QWidget* main)> show;
};

void SelectPage(QWidget* main, int id) {
  QMetaObject::invokeMethod(Child(main, "NavigationPanel"), "SelectPage", Q_ARG(int, id));
}

const Step kSteps[] = {
    {"telegraph", [](QWidget* main) { SelectPage(main, 1); }},
    {"detail",
     [](QWidget* main) {
       // The pop-up is made with its first showing.
       QMetaObject::invokeMethod(main, "ShowGlobalSearch", Q_ARG(QString, QString()));
       if (QWidget* search = TopLevel("QuickSearchStock"))
         QMetaObject::invokeMethod(search, "RowDbClicked", Q_ARG(QString, QStringLiteral("sh600000")));
       ClickText(main, "KLineWidget", QStringLiteral("分时"));
     }},
    {"kline", [](QWidget* main) { ClickText(main, "KLineWidget", QStringLiteral("日K")); }},
    {"panorama",
     [](QWidget* main) {
       SelectPage(main, 3);
       ClickText(main, "StockQuotationWidget", QStringLiteral("全景图"));
     }},
    {"stocks",
     [](QWidget* main) {
       QMetaObject::invokeMethod(Child(main, "StockQuotationWidget"), "SelectIndividualStock", Q_ARG(int, 1));
     }},
    {"plates",
     [](QWidget* main) { QMetaObject::invokeMethod(Child(main, "StockQuotationWidget"), "SelectPlate", Q_ARG(int, 1)); }},
    {"watchlist", [](QWidget* main) { ClickText(main, "StockQuotationWidget", QStringLiteral("自选股")); }},
    {"depth", [](QWidget* main) { SelectPage(main, 4); }},
    {"reference", [](QWidget* main) { SelectPage(main, 5); }},
    {"timeaxis", [](QWidget* main) { SelectPage(main, 6); }},
    {"messages", [](QWidget* main) { SelectPage(main, 7); }},
};
constexpr int kStepCount = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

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
      if (*step > 0) {
        platform::memory::ReturnFreedMemory();
        std::printf("step %s rss %ld\n", kSteps[(*step - 1) % kStepCount].name, RssKb());
        if (*step % kStepCount == 0) std::printf("round %d rss %ld\n", *step / kStepCount, RssKb());
        std::fflush(stdout);
        if (*step / kStepCount >= rounds) {
          timer->stop();
          frame->QuitClient();
          return;
        }
      }
      kSteps[*step % kStepCount].show(frame->MainWindow());
      ++*step;
      timer->setInterval(*step <= kStepCount ? kFirstRoundPageMs : pageMs);
    });
    timer->start(pageMs);
  };
  return quorvane_app::QuorvaneMain(argc, argv, hooks);
}
