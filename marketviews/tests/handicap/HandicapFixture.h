#pragma once
// The local service with its reference data loaded and a seeded account
// signed in, for the quote block, the order book and the panel.  Quote
// records the tests choose are handed to the widgets' observers as the quote
// subject would; widgets that must not fetch stay hidden (paused).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <string>

#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "stockmarket/StockMarketItem.h"
#include "testsupport/QtWait.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "../WatchListSupport.h"
#include "../PromptSupport.h"
#include "testsupport/TestEnvironment.h"

namespace handicaptest {

constexpr uint32_t kUid = 100003;

class HandicapEnvironment : public testsupport::UserSessionEnvironment {
 public:
  void SetUp() override {
    UserSessionEnvironment::SetUp();
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return ready.load(); }));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(kUid));
  }
  void TearDown() override {
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyStockMarket();
    DestroyUserCenter();
    UserSessionEnvironment::TearDown();
  }
};

inline const auto* const kHandicapEnvironment =
    ::testsupport::AddTestEnvironment(__FILE__, new HandicapEnvironment);

inline testsupport::LocalService& Service() { return testsupport::ServiceEnvironment::Service(); }

// Runs what has been posted to the GUI thread.
inline void RunHandicapPosts() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

inline void ApplySkin() {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

inline StockMarketItem Record(const std::wstring& symbol, stock::SymbolType kind = stock::kStockSymbol) {
  StockMarketItem item;
  item.type = kind;
  item.symbol = symbol;
  item.name = L"名" + symbol.substr(2);
  return item;
}

// The account's watch-list on the service.
inline QStringList ServerList() { return charvellatest::ServerWatchList(kUid); }

using charvellatest::AccountRecorder;

// The server and the user centre both hold `symbols`.
inline bool SetAccountList(const QStringList& symbols) {
  const QJsonObject body{{"uid", static_cast<int>(kUid)}, {"stock", QJsonArray::fromStringList(symbols)}};
  std::string reply;
  if (Service().Http("POST", "/__control/optional", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                     &reply) != 200)
    return false;
  AccountRecorder recorder;
  GetUserOptionalStock()->Attach(&recorder);
  std::atomic<bool> done{false};
  GetUserOptionalStock()->FetchStockSymbols([&done](AccessError) { done = true; });
  const bool ok =
      testsupport::QtWaitFor([&] { return done.load() && recorder.Last() == symbols; });
  GetUserOptionalStock()->Detach(&recorder);
  RunHandicapPosts();
  return ok;
}

using charvellatest::AnswerPrompt;

}  // namespace handicaptest
