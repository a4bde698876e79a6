#pragma once
// The local service with its reference data loaded and a seeded account
// signed in, for the search and watch-list tests.
#include <QApplication>

#include <atomic>

#include "shell/ServiceFactories.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "marketviews/search/StockF10Dialog.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"
#include "testsupport/UserSession.h"
#include "testsupport/TestEnvironment.h"

constexpr uint32_t kSearchUid = 100002;

class SearchEnvironment : public testsupport::UserSessionEnvironment {
 public:
  void SetUp() override {
    UserSessionEnvironment::SetUp();
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return ready.load(); }));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(kSearchUid));
  }
  void TearDown() override {
    base::TaskManagerInstance().RevokeAllTasks(false);
    if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories())) {
      f10->deleteLater();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DestroyStockMarket();
    DestroyUserCenter();
    UserSessionEnvironment::TearDown();
  }
};

// One per test program.
inline const auto* const kSearchEnvironment =
    ::testsupport::AddTestEnvironment(__FILE__, new SearchEnvironment);

// Emitted as the platform announces it.
inline void SetApplicationState(Qt::ApplicationState state) { emit qApp->applicationStateChanged(state); }
