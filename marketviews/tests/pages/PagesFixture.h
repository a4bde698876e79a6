/*
 * Prepares the program for the page tests and gives them shared helpers. The environment loads the
 * reference data, starts the current stock and signs in, in that order, and takes things down
 * again at the end. Press sends keys to a chosen widget, and StoppedClock holds client time at a
 * set moment.
 */
#pragma once
// The local service with its reference data loaded, a seeded account signed
// in and the skin applied, for the quote pages' tests.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <string>

#include "shell/ServiceFactories.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "marketviews/search/StockF10Dialog.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"
#include "testsupport/UserSession.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "../PromptSupport.h"
#include "testsupport/TestEnvironment.h"

constexpr uint32_t kPagesUid = 100003;

class PagesEnvironment : public testsupport::UserSessionEnvironment {
 public:
  void SetUp() override {
    UserSessionEnvironment::SetUp();
    InitLog(L"Hollorin", L"Quorvane", L"pagestest");
    QFile skin(":/skins/Resources/classic_skin.qss");
    if (skin.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    // Atomic, so the flag holds up even if the callback comes on another thread; the wait below
    // keeps this local alive until it is set.
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return ready.load(); }));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(kPagesUid));
  }
  void TearDown() override {
    // Outstanding tasks are dropped first, so that none runs against the objects destroyed below.
    base::TaskManagerInstance().RevokeAllTasks(false);
    if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories())) {
      f10->deleteLater();
      // No event loop runs here any more, so the deferred delete is carried out by hand, before
      // the stock market goes.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DestroyStockMarket();
    DestroyUserCenter();
    UserSessionEnvironment::TearDown();
    CloseProgramLog();
  }
};

// An inline variable exists once however many sources include this header, so the environment is
// registered once, before main runs.
inline const auto* const kPagesEnvironment =
    ::testsupport::AddTestEnvironment(__FILE__, new PagesEnvironment);

inline testsupport::LocalService& Service() { return testsupport::ServiceEnvironment::Service(); }

// Presses `key` as the user would: the window active, the focus in `target`.
inline void Press(QWidget* target, Qt::Key key) {
  QWidget* window = target->window();
  window->show();
  QApplication::setActiveWindow(window);
  target->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(target, key);
}

using charvellatest::AnswerPrompt;

inline std::uint64_t StoppedClockTick() { return 7000; }

// The client's clock stopped at a moment China time; back to the real time after.
class StoppedClock {
 public:
  StoppedClock() { common::testing::SetServerClockTickForTest(&StoppedClockTick); }
  ~StoppedClock() {
    // Giving back the tick is not enough: the time set by the test would still count, so the clock
    // is synced to the real time as well.
    common::testing::SetServerClockTickForTest(nullptr);
    common::SyncServerTime(QDateTime::currentSecsSinceEpoch());
  }
  void Set(unsigned long date, int hour, int minute) {
    common::SyncServerTime(common::DateToTime(date, hour, minute, 0));
  }
};
