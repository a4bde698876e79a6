// The quote pages in the main window against the local service, signed in
// (offscreen): built on their first showing, the quotation page's double
// clicks and the quick search open the stock-detail page, leaving a page
// hides the F10 window.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QMouseEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QStackedLayout>
#include <QStackedWidget>

#include <atomic>

#include "MainWindowFixture.h"
#include "base/ProgramLog.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/chartside/ExtraneousInfoToolBar.h"
#include "marketviews/pages/OptionalStockWidget.h"
#include "marketviews/search/QuickSearchStock.h"
#include "marketviews/search/SelfStocksWidget.h"
#include "marketviews/search/StockList.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/pages/StockQuotationWidget.h"
#include "shell/NavigationPanel.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/table/CustomTableView.h"

namespace {

using testsupport::QtWaitFor;

// Walks the quote pages of the main window against the local service, signed in as account 100005.
// The environment brings up the service, the GUI thread, the log, the stock data and the sign-in
// in that order, and the fixture then finds the pages inside a shown window. Tests switch pages
// through the navigation, where 2 is the watch list and detail page and 3 the quotation page. The
// account's stock list lives on the service and is shared by the tests, so those that depend on it
// set it first and then wait for the pages to follow.
class QuotePagesEnvironment : public testsupport::ServiceEnvironment {
 public:
  void SetUp() override {
    ServiceEnvironment::SetUp();
    shelltest::InitGuiThread();
    InitLog(L"Hollorin", L"Quorvane", L"quotepagestest");
    // Init reports through a callback, so the flag is atomic and the wait keeps the Qt event loop
    // running until it is set. The current stock is initialised only after that.
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(QtWaitFor([&] { return ready.load(); }));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(100005));
  }
  void TearDown() override {
    // The market and the user center go while the service is still up, and the log closes last so
    // that it is open during the whole shutdown.
    DestroyStockMarket();
    DestroyUserCenter();
    ServiceEnvironment::TearDown();
    CloseProgramLog();
  }
};

QUORVANE_TEST_ENVIRONMENT(new QuotePagesEnvironment);

class QuotePages : public shelltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    window = Window();
    window->show();
    // Both pages exist as soon as the window does, although their contents are built later. They
    // belong to the window, so the fixture only borrows the pointers and deletes nothing.
    quotation = window->findChild<StockQuotationWidget*>();
    optional = window->findChild<OptionalStockWidget*>();
    ASSERT_NE(nullptr, quotation);
    ASSERT_NE(nullptr, optional);
  }
  CQuorvaMainWindow* window = nullptr;
  StockQuotationWidget* quotation = nullptr;
  OptionalStockWidget* optional = nullptr;
};

TEST_F(QuotePages, PagesAreBuiltOnTheirFirstShowing) {
  // Other tests in the same run may have written this line already, so the count is compared with
  // its value before the first showing.
  const int lines = testsupport::CountInLog(L"报价页面构造时长:");
  EXPECT_EQ(nullptr, quotation->Stack());
  window->Navigation()->SelectPage(3);
  ASSERT_NE(nullptr, quotation->Stack());
  EXPECT_EQ(lines + 1, testsupport::CountInLog(L"报价页面构造时长:"));
  EXPECT_EQ(0, quotation->Stack()->currentIndex());
  EXPECT_TRUE(quotation->PanoramaButton()->isChecked());
  EXPECT_TRUE(quotation->DetailToggle()->isHidden());
  EXPECT_TRUE(quotation->RightPanel()->isHidden());

  // Leaving and coming back must reuse the built page, so the count stays at one more than before.
  window->Navigation()->SelectPage(1);
  window->Navigation()->SelectPage(3);
  EXPECT_EQ(lines + 1, testsupport::CountInLog(L"报价页面构造时长:"));
}

TEST_F(QuotePages, DoubleClicksAndTheQuickSearchOpenTheDetailPage) {
  window->Navigation()->SelectPage(3);
  // The slot is called by name, so the argument types have to match its signature exactly. Within
  // one thread the call is direct, and the checks can follow without waiting.
  QMetaObject::invokeMethod(quotation, "ButtonDbClicked", Q_ARG(stock::OptionalType, stock::kOptionalEventIndex),
                            Q_ARG(QString, "sh000001"), Q_ARG(bool, true));
  ASSERT_NE(nullptr, optional->InfoToolBar());
  EXPECT_EQ(optional, qobject_cast<QStackedWidget*>(optional->parentWidget())->currentWidget());
  EXPECT_EQ(stock::kOptionalEventIndex, optional->CurrentKind());
  EXPECT_EQ(L"sh000001", GetCurrentStock()->GetCurrentItem().symbol);
  EXPECT_EQ(stock::kInfoUnusual, optional->InfoToolBar()->CurrentType());

  struct Case {
    QString symbol;
    stock::OptionalType kind;
  };
  for (const Case& c : {Case{"sz399001", stock::kOptionalIndex}, Case{"sh600000", stock::kOptionalStock}}) {
    // Starting from page 1 makes the search itself bring up the detail page. The kind follows from
    // the symbol alone: sz399001 gives an index, sh600000 a stock.
    window->Navigation()->SelectPage(1);
    emit window->QuickSearch()->RowDbClicked(c.symbol);
    EXPECT_EQ(c.kind, optional->CurrentKind());
    EXPECT_EQ(c.symbol.toStdWString(), GetCurrentStock()->GetCurrentItem().symbol);
  }
  // A symbol of no kind opens nothing.
  window->Navigation()->SelectPage(1);
  // The detail page left over from the loop would still be current without the switch to page 1
  // just before.
  emit window->QuickSearch()->RowDbClicked("x");
  EXPECT_NE(optional, qobject_cast<QStackedWidget*>(optional->parentWidget())->currentWidget());
}

TEST_F(QuotePages, LeavingAPageHidesTheF10Window) {
  CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::FactoryServices());
  ASSERT_NE(nullptr, f10);
  for (int page : {2, 3}) {
    SCOPED_TRACE(page);
    window->Navigation()->SelectPage(page);
    f10->Show("sh600000", "名600000", window, false);
    // The window has to be seen up first, or the check after the page change would pass for one
    // that never opened.
    ASSERT_TRUE(f10->isVisible());
    window->Navigation()->SelectPage(1);
    EXPECT_FALSE(f10->isVisible());
  }
}

QStringList ServerList() {
  std::string body;
  testsupport::ServiceEnvironment::Service().Http("GET", "/__control/optional?uid=100005", "", &body);
  QStringList symbols;
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  for (const QJsonValue& v : root.value("data").toObject().value("stock").toArray()) symbols << v.toString();
  return symbols;
}

bool SetAccountList(const QStringList& symbols) {
  QJsonObject body{{"uid", 100005}, {"stock", QJsonArray::fromStringList(symbols)}};
  std::string reply;
  if (testsupport::ServiceEnvironment::Service().Http("POST", "/__control/optional",
                                                      QJsonDocument(body).toJson().toStdString(), &reply) != 200)
    return false;
  bool done = false;
  // The client's own copy does not know of the change made on the service, so it is fetched again.
  // True means that the fetch was answered, whatever its result.
  GetUserOptionalStock()->FetchStockSymbols([&done](AccessError) { done = true; });
  return QtWaitFor([&] { return done; });
}

TEST_F(QuotePages, ASymbolAddedInAMarketTableReachesBothPages) {
  ASSERT_TRUE(SetAccountList({"sh600004"}));
  window->Navigation()->SelectPage(2);
  StockList* left = optional->LeftList()->List();
  // The list fills after the page is shown; without this starting count of 1 the later 2 would
  // prove nothing.
  ASSERT_TRUE(QtWaitFor([&] { return left->count() == 1; }));

  window->Navigation()->SelectPage(3);
  auto* ranking = quotation->Tile(2, 0)->findChild<CustomTableView*>();
  ASSERT_NE(nullptr, ranking);
  ASSERT_TRUE(QtWaitFor([&] { return ranking->model()->rowCount() == 1; }));

  quotation->StockBox()->Select(2);
  auto* table = quotation->Stack()->currentWidget()->findChild<CustomTableView*>();
  ASSERT_NE(nullptr, table);
  // Row 2 has come once its code shows.
  ASSERT_TRUE(QtWaitFor(
      [&] {
        // The row count is checked before the cell is read, because rows may not be there yet. An
        // empty text or dashes are placeholders for a code still to come.
        const QString code = table->model()->rowCount() > 3 ? table->model()->index(2, 1).data().toString() : "";
        return !code.isEmpty() && code != "-" && code != "--";
      }));
  table->setCurrentIndex(table->model()->index(2, 1));
  // Qt gives keyboard focus only inside the active window, so activation comes before setFocus,
  // and the focus is confirmed before the key is sent.
  QApplication::setActiveWindow(window);
  table->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(table, QApplication::focusWidget());
  QTest::keyClick(table, Qt::Key_Insert);
  ASSERT_TRUE(QtWaitFor([] { return ServerList().size() == 2; }));

  quotation->PanoramaButton()->click();
  EXPECT_TRUE(QtWaitFor([&] { return ranking->model()->rowCount() == 2; }));
  window->Navigation()->SelectPage(2);
  EXPECT_TRUE(QtWaitFor([&] { return left->count() == 2; }));
  QStringList rows;
  for (int r = 0; r < left->count(); ++r) rows << left->Symbol(r);
  // Only the membership is compared; sorting both sides leaves the order out of it.
  rows.sort();
  QStringList server = ServerList();
  server.sort();
  EXPECT_EQ(server, rows);
}

TEST_F(QuotePages, ADragInTheWatchListShowsInTheQuotationPagesTable) {
  ASSERT_TRUE(SetAccountList({"sh600000", "sh600004", "sh600006"}));
  window->Navigation()->SelectPage(2);
  StockList* left = optional->LeftList()->List();
  ASSERT_TRUE(QtWaitFor([&] { return left->count() == 3; }));

  // A point 5 pixels inside the top or bottom edge of a row, so that a drop falls clearly before
  // or after that row.
  auto at = [&](int row, bool lower) {
    const QRect rect = left->visualItemRect(left->item(row));
    return QPoint(rect.center().x(), lower ? rect.bottom() - 5 : rect.top() + 5);
  };
  auto move = [&](const QPoint& pos) {
    // The left button is given as held, which makes this a drag and not a hover. Item views take
    // mouse events on their viewport, so that is where it goes.
    QMouseEvent event(QEvent::MouseMove, pos, left->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(left->viewport(), &event);
  };
  QTest::mousePress(left->viewport(), Qt::LeftButton, Qt::NoModifier, at(0, false));
  move(at(1, false));
  move(at(2, true));
  QTest::mouseRelease(left->viewport(), Qt::LeftButton, Qt::NoModifier, at(2, true));
  // Dropping row 0 below the last row moves sh600000 from the front to the end, while the other
  // two keep their order.
  const QStringList order{"sh600004", "sh600006", "sh600000"};
  ASSERT_TRUE(QtWaitFor([&] { return ServerList() == order; }));

  window->Navigation()->SelectPage(3);
  quotation->OptionalButton()->click();
  auto* table = quotation->Stack()->currentWidget()->findChild<CustomTableView*>();
  ASSERT_NE(nullptr, table);
  auto codes = [&] {
    QStringList shown;
    for (int r = 0; r < table->model()->rowCount(); ++r) shown << table->model()->index(r, 1).data().toString();
    return shown;
  };
  // The table shows codes without the market prefix, sh600004 as 600004, but in the order just
  // saved.
  EXPECT_TRUE(QtWaitFor([&] { return codes() == QStringList({"600004", "600006", "600000"}); }))
      << codes().join(",").toStdString();
}

}  // namespace
