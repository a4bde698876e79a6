// The watch-list and stock-detail page against the local service, signed in
// (offscreen): its layout, SetStock, maximise and restore, its keys and the
// left list's setting kept per user.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "PagesFixture.h"
#include "common/SerializeManager.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "marketviews/chartside/ExtraneousInfoToolBar.h"
#include "marketviews/pages/OptionalStockWidget.h"
#include "marketviews/search/SelfStocksWidget.h"
#include "marketviews/search/StockList.h"
#include "marketviews/search/StockSearch.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/tiles/StockUnusualEventTab.h"
#include "marketviews/kline/KLineWidget.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/chartside/DropDataControl.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/tables/RightPanels.h"
#include "stockmarket/StockCommon.h"
#include "testsupport/Recorder.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"

namespace {

using testsupport::QtWaitFor;

// Asks the service itself for the account's list, so the tests see what reached it and not what
// the client holds. A failed request or an unreadable body comes back as an empty list, since Qt's
// JSON conversions give empty values for what is absent.
QStringList PageServerList() {
  std::string body;
  Service().Http("GET", "/__control/optional?uid=" + std::to_string(kPagesUid), "", &body);
  QStringList symbols;
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  for (const QJsonValue& v : root.value("data").toObject().value("stock").toArray()) symbols << v.toString();
  return symbols;
}

// Replaces the account's list on the service, then makes the client fetch it, since changing the
// service alone leaves the client with its old list. True means that the service took the list and
// the fetch was answered; the error handed to the callback is not looked at.
bool SetPageAccountList(const QStringList& symbols) {
  QJsonObject body{{"uid", static_cast<double>(kPagesUid)}, {"stock", QJsonArray::fromStringList(symbols)}};
  std::string reply;
  if (Service().Http("POST", "/__control/optional", QJsonDocument(body).toJson().toStdString(), &reply) != 200)
    return false;
  bool done = false;
  GetUserOptionalStock()->FetchStockSymbols([&done](AccessError) { done = true; });
  return QtWaitFor([&] { return done; });
}

// The left list's setting as stored for the signed-in user. The empty default tells "nothing
// stored" from the "0" and "1" that the page writes.
std::wstring Saved() {
  return common::SinglePersistentInstance().GetValue(std::to_wstring(GetUserCenter()->GetUid()),
                                                     L"OptionalPageVisible", L"");
}

// Builds a fresh page for each test and destroys it in TearDown. The page writes a per-user
// setting and the watch-list lives on the service, so both outlast a test; those that change them
// put back or first set what they need.
class OptionalPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Faults left by an earlier test are cleared before the page is built, as building it may
    // already call the service.
    Service().ClearFaults();
    page = std::make_unique<OptionalStockWidget>(services);
    page->resize(1400, 800);
    page->InitializePlugin();
    page->show();
    page->OnPageShow(true);
  }
  void TearDown() override { page.reset(); }
  // What the page is handed; the test reads the same services.
  const shell::Services services = shell::DataServiceFactories();
  // Declared after the services it is built from, so that it goes first.
  std::unique_ptr<OptionalStockWidget> page;
};

TEST_F(OptionalPage, LaysOutItsColumnsOnce) {
  // The page logs this line when it builds its layout. Pages of earlier tests may have logged it
  // too, so the test asks for at least one and then compares counts.
  EXPECT_GE(testsupport::CountInLog(L"自选股页面构造时长:"), 1);
  const int lines = testsupport::CountInLog(L"自选股页面构造时长:");
  // The fixture has already made this call; a second one must build nothing and so log nothing.
  page->InitializePlugin();
  EXPECT_EQ(lines, testsupport::CountInLog(L"自选股页面构造时长:"));
  EXPECT_EQ(174, page->LeftList()->width());
  EXPECT_EQ(353, page->RightPanel()->width());
  EXPECT_EQ(24, page->InfoToolBar()->height());
  EXPECT_EQ(210, page->InfoArea()->height());
  EXPECT_GT(page->Chart()->height(), 200);
}

TEST_F(OptionalPage, SetStockOpensTheKindsTab) {
  const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
  ASSERT_FALSE(plates.empty());
  const QString plate = QString::fromStdWString(plates.front().code);
  // Opening a plate makes it the current item and brings up the tab with the plate's stocks.
  page->SetStock(stock::kOptionalPlate, plate, false);
  EXPECT_EQ(stock::kOptionalPlate, page->CurrentKind());
  EXPECT_EQ(plate.toStdWString(), services.currentStock()->GetCurrentItem().symbol);
  EXPECT_EQ(stock::kInfoPlateStocks, page->InfoToolBar()->CurrentType());
  EXPECT_TRUE(page->PlateStocks()->isVisible());

  page->SetStock(stock::kOptionalEventIndex, "sh000001", true);
  EXPECT_EQ(L"sh000001", services.currentStock()->GetCurrentItem().symbol);
  EXPECT_EQ(stock::kInfoUnusual, page->InfoToolBar()->CurrentType());
  EXPECT_TRUE(QtWaitFor([&] { return page->Chart()->UnusualEventMode(); }));

  // The chart's unusual-event switch moves the strip a turn later, and back.
  ASSERT_TRUE(QtWaitFor([&] { return page->Chart()->UnusualEventPlot() != nullptr; }));
  // The monitor is on at this point, so the switch goes off first: false must lead to the news tab
  // and true back to the unusual events. Each change is waited for because it comes after the
  // signal has returned.
  for (bool on : {false, true}) {
    emit page->Chart()->ClickUnusualEventState(on);
    const int target = on ? stock::kInfoUnusual : stock::kInfoNews;
    EXPECT_TRUE(QtWaitFor([&] { return page->InfoToolBar()->CurrentType() == target; }));
  }

  page->SetStock(stock::kOptionalStock, "sh600000", false);
  EXPECT_EQ(L"sh600000", services.currentStock()->GetCurrentItem().symbol);
  EXPECT_TRUE(page->InfoToolBar()->Button(stock::kInfoNews)->isVisible());
  // An ordinary stock has no stocks of its own to list, so the plate button left over from the
  // plate above must be hidden again.
  EXPECT_TRUE(page->InfoToolBar()->Button(stock::kInfoPlate)->isHidden());
}

TEST_F(OptionalPage, MaximiseAndRestoreGiveTheLayoutBackExactly) {
  struct Case {
    bool leftShown, infoShown;
  };
  // The second case starts with both parts hidden. A restore that simply showed everything would
  // pass the first case and fail this one.
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.infoShown);
    page->SetLeftShown(c.leftShown);
    // The button toggles, so it is clicked just when the strip is not yet in the wanted state.
    if (page->InfoToolBar()->IsDisplayExpanded() != c.infoShown) page->InfoToolBar()->MinimizeButton()->click();
    ASSERT_EQ(c.infoShown, page->InfoArea()->isVisible());

    page->ToggleMaximize();
    EXPECT_TRUE(page->IsMaximized());
    EXPECT_TRUE(page->LeftList()->isHidden());
    EXPECT_TRUE(page->RightPanel()->isHidden());
    EXPECT_TRUE(page->InfoArea()->isHidden());

    page->ToggleMaximize();
    EXPECT_FALSE(page->IsMaximized());
    EXPECT_EQ(c.leftShown, page->LeftList()->isVisible());
    // The right panel was shown in both cases, so it must be back in both.
    EXPECT_TRUE(page->RightPanel()->isVisible());
    EXPECT_EQ(c.infoShown, page->InfoArea()->isVisible());
  }
  // The second case left the list hidden, and that setting is stored for the user.
  page->SetLeftShown(true);
  // F7 does the same.
  Press(page.get(), Qt::Key_F7);
  EXPECT_TRUE(page->IsMaximized());
  Press(page.get(), Qt::Key_F7);
  EXPECT_FALSE(page->IsMaximized());
}

TEST_F(OptionalPage, PageUpOnTheFirstSelectsTheLast) {
  const std::vector<BaseInfoItem> shanghai = GetStockCommon()->GetStocks(stock::kShanghaiAShares);
  // With more than two stocks the last is not also the neighbour of the first, so wrapping round
  // cannot be mistaken for one step down.
  ASSERT_GT(shanghai.size(), 2u);
  page->SetStock(stock::kOptionalStock, QString::fromStdWString(shanghai.front().code), false);
  services.currentStock()->SetCurrentStock(shanghai.front().code, 2);
  Press(page->Chart(), Qt::Key_PageUp);
  EXPECT_EQ(shanghai.back().code, services.currentStock()->GetCurrentItem().symbol);
  // The same edge the other way: from the last stock, Page Down comes round to the first.
  Press(page->Chart(), Qt::Key_PageDown);
  EXPECT_EQ(shanghai.front().code, services.currentStock()->GetCurrentItem().symbol);
}

TEST_F(OptionalPage, PickedDayReachesTheEventTabUnchangedInAnyZone) {
  auto* detail = page->InfoArea()->findChild<CStockUnusualEventDetailWidget*>();
  ASSERT_NE(nullptr, detail);
  // East of China a local midnight is still the day before there.
  const QByteArray zone = qgetenv("TZ");
  // Tokyo is an hour ahead of China, so midnight of 4 January there is 23:00 of 3 January in
  // China. A day passed on as a moment in time would arrive as 20240103.
  qputenv("TZ", "Asia/Tokyo");
  // The C library takes up a changed TZ through this call, which is why it is repeated once the
  // old value is back.
  tzset();
  emit page->InfoToolBar()->DateClicked(2024, 1, 4);
  // A null value means TZ was not set at all, which is different from set but empty, so it is
  // removed and not written back as an empty string.
  if (zone.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", zone);
  }
  tzset();
  EXPECT_EQ(20240104, detail->List()->PickedDate());
}

// Before the open the monitor, its date control and its event list show
// the last session; when the session opens they move on together.
TEST_F(OptionalPage, BeforeTheOpenTheMonitorsDayIsTheLastSession) {
  // SetUp built its page by the real clock. The day is chosen while a page is built, so that page
  // goes and a new one is made once the clock has been stopped.
  page.reset();
  StoppedClock clock;
  clock.Set(20261217, 8, 50);  // a Thursday
  page = std::make_unique<OptionalStockWidget>(services);
  page->resize(1400, 800);
  page->InitializePlugin();
  page->show();
  page->OnPageShow(true);
  auto* detail = page->InfoArea()->findChild<CStockUnusualEventDetailWidget*>();
  ASSERT_NE(nullptr, detail);
  CustomUnusualEventPlot* plot = page->Chart()->UnusualEventPlot();
  // The plot, the date control and the event list each hold the day in their own form, so each is
  // checked, here and again after the open.
  EXPECT_EQ(20261216, plot->Date());
  EXPECT_EQ("2026-12-16", page->InfoToolBar()->DateControl()->Text());
  EXPECT_EQ(20261216, detail->List()->PickedDate());

  // The Shanghai index's monitor on show.
  services.currentStock()->SetCurrentIndex(L"sh000001", 0);
  ASSERT_TRUE(QtWaitFor([&] { return page->Chart()->GetSymbol() == L"sh000001"; }));
  page->Chart()->SetUnusualEventMode(true, false);
  QCoreApplication::processEvents();
  ASSERT_TRUE(plot->isVisible());
  auto* timer = plot->findChild<QTimer*>("LatestTradedDayTimer");
  ASSERT_NE(nullptr, timer);
  clock.Set(20261217, 9, 31);
  // Zero replaces the timer's usual interval, so the look at the clock happens on the next turn of
  // the event loop.
  timer->start(0);
  ASSERT_TRUE(QtWaitFor([&] { return plot->Date() == 20261217; }));
  EXPECT_EQ("2026-12-17", page->InfoToolBar()->DateControl()->Text());
  EXPECT_EQ(20261217, detail->List()->PickedDate());
}

TEST_F(OptionalPage, F5AndReturnClickTheChartsCurrentTabAgain) {
  page->SetStock(stock::kOptionalStock, "sh600000", false);
  // Looked up after SetStock, because the button wanted is the one of the tab the chart shows for
  // this stock.
  QAbstractButton* tab = page->Chart()->PeriodButton(page->Chart()->CurrentTab());
  ASSERT_NE(nullptr, tab);
  QSignalSpy clicked(tab, &QAbstractButton::clicked);
  // Three presses on three different widgets, the chart, the info strip and the order book, must
  // each click the same button once, which makes three.
  Press(page->Chart(), Qt::Key_F5);
  Press(page->InfoToolBar(), Qt::Key_Return);
  Press(page->RightPanel()->OrderBook(), Qt::Key_Return);
  EXPECT_EQ(3, clicked.count());
}

TEST_F(OptionalPage, InsertOnTheChartAddsOnceAndDeleteInTheListAsksFirst) {
  ASSERT_TRUE(SetPageAccountList({"sh600004"}));
  page->SetStock(stock::kOptionalStock, "sh600000", false);
  Press(page->Chart(), Qt::Key_Insert);
  // The second Insert must add nothing: the service has to end with exactly two symbols. Their
  // order is left open by accepting both.
  Press(page->Chart(), Qt::Key_Insert);
  EXPECT_TRUE(QtWaitFor([] { return PageServerList() == QStringList({"sh600000", "sh600004"}) ||
                                    PageServerList() == QStringList({"sh600004", "sh600000"}); }))
      << PageServerList().join(",").toStdString();

  StockList* list = page->LeftList()->List();
  // The list on screen follows the account in its own time, so a row is chosen only when both are
  // there.
  ASSERT_TRUE(QtWaitFor([&] { return list->count() == 2; }));
  list->setCurrentRow(0);
  bool asked = false;
  // The answer is set up before the key is pressed, as the prompt comes up while the key press is
  // being handled. The flag shows that there was a prompt at all.
  AnswerPrompt("BtnCancel", &asked);
  Press(list, Qt::Key_Delete);
  EXPECT_TRUE(asked);
  // Cancel leaves the service's list as it was; after OK the removal needs a moment to reach it,
  // hence the wait below.
  EXPECT_EQ(2, PageServerList().size());
  asked = false;
  AnswerPrompt("BtnOk", &asked);
  Press(list, Qt::Key_Delete);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(QtWaitFor([] { return PageServerList().size() == 1; }));
}

// The key goes where the keyboard is, as the user's would: no focus is set.
void PressWhereTheFocusIs(Qt::Key key) {
  // Unlike Press, this leaves window and focus alone, so a test fails when the page has put the
  // keyboard in the wrong place. The ASSERT ends just this helper, not the test that calls it.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(nullptr, focus);
  QTest::keyClick(focus, key);
}

// True for the ancestor itself as well as for its descendants, since isAncestorOf does not count a
// widget as its own ancestor. No focus widget at all, a null pointer, gives false.
bool Within(const QWidget* ancestor, const QWidget* widget) {
  return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

// A click on a watch-list row, a stock's or an index's (whose right panel
// brings its rankings), leaves the keyboard in the list: Delete asks there.
TEST_F(OptionalPage, AClickedWatchListRowKeepsTheKeyboardForDelete) {
  ASSERT_TRUE(SetPageAccountList({"sh600004", "sh000001"}));
  StockList* list = page->LeftList()->List();
  ASSERT_TRUE(QtWaitFor([&] { return list->count() == 2; }));
  for (int row : {0, 1}) {
    const QString symbol = list->Symbol(row);
    SCOPED_TRACE(symbol.toStdString());
    // The prompt before took the activation; the user is back in the page.
    QApplication::setActiveWindow(page.get());
    // Item views take the mouse on their viewport, and visualItemRect is given in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
    ASSERT_EQ(symbol.toStdWString(), services.currentStock()->GetCurrentItem().symbol);
    QWidget* rankings = page->RightPanel()->IndexPanel();
    ASSERT_NE(nullptr, rankings);
    // The rankings panel belongs to indices: it must show for sh000001 and stay hidden for
    // sh600004.
    EXPECT_EQ(stock::CheckSymbol(symbol.toStdWString().c_str()) == stock::kIndexSymbol, rankings->isVisible());
    // Lets queued focus changes happen first, so the check sees where the keyboard finally rests.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Within(list, QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    bool asked = false;
    // Cancelled, so that the second round still finds both rows and the count at the end is still
    // two.
    AnswerPrompt("BtnCancel", &asked);
    PressWhereTheFocusIs(Qt::Key_Delete);
    EXPECT_TRUE(asked);
  }
  EXPECT_EQ(2, PageServerList().size());
}

// A stock picked in the search list opens on the chart with the keyboard
// there: Insert adds it to the watch-list at once.
TEST_F(OptionalPage, AStockPickedInTheSearchTakesTheKeyboardToTheChart) {
  ASSERT_TRUE(SetPageAccountList({"sh600004"}));
  QApplication::setActiveWindow(page.get());
  SelfStocksWidget* left = page->LeftList();
  left->Edit()->setFocus();
  QTest::keyClicks(left->Edit(), "600040");
  StockTableView* table = left->PreviewTable();
  ASSERT_TRUE(left->Preview()->isVisible());
  // The typed code must leave exactly one match, so the click on row 0 is sure to pick sh600040.
  ASSERT_EQ(1, table->model()->rowCount());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    table->visualRect(table->model()->index(0, 0)).center());
  ASSERT_EQ(L"sh600040", services.currentStock()->GetCurrentItem().symbol);
  EXPECT_FALSE(left->Preview()->isVisible());
  // Offscreen, the preview took the activation when it showed; on a desktop
  // the page keeps it.
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(page.get());
  EXPECT_TRUE(Within(page->Chart(), QApplication::focusWidget()))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  // Nothing has set the focus on the chart; the key reaches it just because picking the stock
  // moved the keyboard there.
  PressWhereTheFocusIs(Qt::Key_Insert);
  EXPECT_TRUE(QtWaitFor([] { return PageServerList().contains("sh600040"); }))
      << PageServerList().join(",").toStdString();
}

// F3 and F4 open their index with the keyboard on the chart, after the F10
// window was open and closed by its button too: the index's rankings, shown
// as it opens, take the focus, and Insert would add their first row.
TEST_F(OptionalPage, F3AndF4AfterTheF10WindowGiveTheKeyboardToTheChart) {
  struct Case {
    Qt::Key key;
    const char* index;
  } cases[] = {{Qt::Key_F3, "sh000001"}, {Qt::Key_F4, "sz399001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Each round starts from one symbol, so that after Insert the list should be that one and the
    // index, two in all.
    ASSERT_TRUE(SetPageAccountList({"sh600004"}));
    // Starting from a plain stock makes the later F3 or F4 a real change of item, from a chart
    // that has the keyboard.
    page->SetStock(stock::kOptionalStock, "sh600000", false);
    QApplication::setActiveWindow(page.get());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Within(page->Chart(), QApplication::focusWidget()));
    PressWhereTheFocusIs(Qt::Key_F10);
    CStockF10Dialog* f10 = CStockF10Dialog::Existing();
    ASSERT_NE(nullptr, f10);
    ASSERT_TRUE(f10->isVisible());
    // The user clicks its close button: the window takes the activation,
    // and the page has it back once the window is gone.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(f10);
    QTest::mouseClick(f10->findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
    ASSERT_FALSE(f10->isVisible());
    // The event loop turns before and after the page is activated again, so the closing of the
    // window is done with before the index key is pressed.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(page.get());
    QCoreApplication::processEvents();
    ASSERT_EQ(page.get(), QApplication::activeWindow());

    PressWhereTheFocusIs(c.key);
    ASSERT_EQ(QString(c.index).toStdWString(), services.currentStock()->GetCurrentItem().symbol);
    ASSERT_TRUE(page->RightPanel()->IndexPanel()->isVisible());
    // Showing the rankings may move the focus a little later, so pending events run before the
    // focus is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Within(page->Chart(), QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    PressWhereTheFocusIs(Qt::Key_Insert);
    EXPECT_TRUE(QtWaitFor([&] { return PageServerList().contains(c.index); }))
        << PageServerList().join(",").toStdString();
    // Finding the index is not enough: a third symbol would mean that the key had also added a row
    // of the rankings.
    EXPECT_EQ(2, PageServerList().size()) << PageServerList().join(",").toStdString();
  }
}

TEST_F(OptionalPage, LeftListSettingIsKeptPerUserAtOnce) {
  page->SetLeftShown(false);
  // Written when toggled, not only when the page goes.
  EXPECT_EQ(L"0", Saved());
  // The new page is built before the assignment destroys the old one. What it reads can therefore
  // come only from the write made when the list was toggled.
  page = std::make_unique<OptionalStockWidget>(services);
  page->InitializePlugin();
  EXPECT_TRUE(page->LeftList()->isHidden());
  page->SetLeftShown(true);
  EXPECT_EQ(L"1", Saved());
  // Leaves "0" stored for this user, so the other user's shown list below proves that the setting
  // is not shared.
  page->SetLeftShown(false);

  // Another user starts with the list shown.
  page.reset();
  ASSERT_TRUE(testsupport::SignIn(100004));
  page = std::make_unique<OptionalStockWidget>(services);
  page->InitializePlugin();
  EXPECT_FALSE(page->LeftList()->isHidden());
  page.reset();
  // The environment signs in once for the whole program, so the usual account has to be back for
  // the tests that follow.
  ASSERT_TRUE(testsupport::SignIn(kPagesUid));
  page = std::make_unique<OptionalStockWidget>(services);
  page->InitializePlugin();
  EXPECT_TRUE(page->LeftList()->isHidden());
  // Stores the shown state again, since later pages of this user would otherwise start with the
  // list hidden.
  page->SetLeftShown(true);
}

}  // namespace
