// The check that runs only while its widget is on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "testsupport/QtWait.h"
#include "widgets/framework/WhileShownTimer.h"

using namespace std::chrono_literals;

TEST(WhileShownTimerTest, RunsWhileShownAndChecksAtOnceOnEachShow) {
  QWidget window;
  auto* page = new QWidget(&window);
  int checks = 0;
  auto* timer = new WhileShownTimer(page, 10ms, [&] { ++checks; });
  EXPECT_EQ(timer->parent(), page);
  EXPECT_FALSE(timer->isActive());  // built hidden, never shown
  window.show();
  // The first check runs inside show() itself, before the 10 ms interval has had an event loop to
  // fire in.
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(timer->isActive());
  // show() accounts for one check, so reaching three takes at least two ticks of the interval.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return checks >= 3; }));

  struct Case {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  } cases[] = {
      {"the window", [&] { window.hide(); }, [&] { window.show(); }},
      {"the page", [&] { page->hide(); }, [&] { page->show(); }},
      {"a minimise", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
  };
  // The cases share one window and run in order; each show must undo its hide, or the next case
  // would start from a hidden page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.hide();
    EXPECT_FALSE(timer->isActive());
    // Read after the hide, so any increase comes from showing again.
    const int before = checks;
    c.show();
    // A restore may come with the window's expose.
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return timer->isActive(); }));
    // A lower bound, because the wait above may let interval ticks add to the check made on show.
    EXPECT_GE(checks, before + 1);
  }
}

TEST(WhileShownTimerTest, MadeOnAShownWidgetRunsAtOnce) {
  QWidget window;
  window.show();
  int checks = 0;
  auto* timer = new WhileShownTimer(&window, 10ms, [&] { ++checks; });
  EXPECT_TRUE(timer->isActive());
  // Unlike a later show, construction on a visible widget only starts the interval; the first
  // check comes with its first tick.
  EXPECT_EQ(checks, 0);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return checks >= 1; }));
}
