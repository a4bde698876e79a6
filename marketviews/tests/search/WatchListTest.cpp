// The watch-list search panel and the watch-list stock list against the
// local service, signed in (offscreen).  The list's rows come from quote
// vectors the tests hand it; the subject's own replies are dropped.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "SearchFixture.h"
#include "testsupport/HostileMarkup.h"
#include "base/TimeScale.h"
#include "marketviews/search/SelfStocksWidget.h"
#include "marketviews/search/StockList.h"
#include "marketviews/search/StockSearch.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/CActionItem.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/settings/ShortCutKey.h"
#include "../WatchListSupport.h"
#include "../PromptSupport.h"

namespace {

using testsupport::QtWaitFor;
using testsupport::ServiceEnvironment;

// Tests the watch-list's stock list and the search panel around it by mouse, keys and menu slots,
// against a running local service. SetWatchAccountList first brings the service and the user
// centre to the same symbols; the test then hands matching quotes to OnData, acts on the rows, and
// compares the shown order with the service's list. Saves go out asynchronously, so the service's
// side is waited for while the rows are checked at once. Requests to this route are counted
// against a baseline to show that an action saved once or not at all. The panel tests cover the
// preview, the no-match notice and what closes them.
const char kWatchUpdate[] = "/api.php/v1/optional/update";

// The rows come only from the test.
class TestList : public StockList {
 public:
  TestList() : StockList(shell::DataServiceFactories()) {}
  using StockList::OnUpdate;
  // Quotes arriving here are dropped, since they could replace the rows a test has just handed to
  // OnData. The using declaration keeps the base's other overloads visible, which this override
  // would otherwise hide.
  void OnUpdate(const OptionalMarketItems&) override {}
};

// The name is built from the symbol without its two-letter prefix, so sh600004 becomes 名600004; a
// symbol shorter than two characters would make substr throw. The price is 10 whatever the trend,
// so a test sets the direction itself, and diff is a tenth of change: 0.5 gives 0.05.
OptionalMarketItem WatchQuote(const std::wstring& symbol, double change = 0.5, int trend = 0) {
  OptionalMarketItem item;
  item.type = stock::kStockSymbol;
  item.symbol = symbol;
  item.name = L"名" + symbol.substr(2);
  item.last.Set(10);
  item.last.trend = static_cast<std::int16_t>(trend);
  item.change.Set(change);
  item.diff.Set(change / 10);
  return item;
}

OptionalMarketItems WatchQuotes(std::initializer_list<const wchar_t*> symbols) {
  OptionalMarketItems items;
  for (const wchar_t* s : symbols) items.push_back(WatchQuote(s));
  return items;
}

QStringList WatchServerList() { return charvellatest::ServerWatchList(kSearchUid); }

using charvellatest::AccountRecorder;

// The server and the user centre both hold `symbols`.
bool SetWatchAccountList(const QStringList& symbols) {
  const QJsonObject body{{"uid", static_cast<int>(kSearchUid)}, {"stock", QJsonArray::fromStringList(symbols)}};
  std::string reply;
  if (ServiceEnvironment::Service().Http("POST", "/__control/optional",
                                         QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                         &reply) != 200)
    return false;
  // Attached before the fetch so that the reply cannot pass unheard, and detached below even after
  // a timeout, because the recorder is a local object.
  AccountRecorder recorder;
  GetUserOptionalStock()->Attach(&recorder);
  // Atomic so that the callback may set it from another thread while this one polls.
  std::atomic<bool> done{false};
  GetUserOptionalStock()->FetchStockSymbols([&done](AccessError) { done = true; });
  // Both conditions are needed: the callback tells that the fetch ended, the recorder that
  // observers were given these very symbols.
  const bool ok = QtWaitFor([&] { return done.load() && recorder.Last() == symbols; });
  GetUserOptionalStock()->Detach(&recorder);
  // The lists' own observers hear it on the GUI thread.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return ok;
}

using charvellatest::AnswerPrompt;

class WatchList : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fault set by an earlier test would stay on the service and fail the saves of this one.
    ServiceEnvironment::Service().ClearFaults();
    // The account holds the same three symbols as the rows below. A reorder is saved as a whole
    // list, so the two have to agree at the start.
    ASSERT_TRUE(SetWatchAccountList({"sh600000", "sh600004", "sh600006"}));
    list = std::make_unique<TestList>();
    list->resize(174, 400);
    list->move(100, 100);
    list->show();
    list->OnData(WatchQuotes({L"sh600000", L"sh600004", L"sh600006"}));
    // Taken last, so that requests made while preparing do not count in Updates().
    updates = ServiceEnvironment::Service().RequestCount(kWatchUpdate);
  }
  void TearDown() override { list.reset(); }

  QStringList Rows() const {
    QStringList rows;
    for (int r = 0; r < list->count(); ++r) rows << list->Symbol(r);
    return rows;
  }
  // A point five pixels inside the row's upper or lower edge, in viewport coordinates. A drop
  // tells the two parts of a row apart: the upper one means before the row, the lower one after
  // it.
  QPoint At(int row, bool lower) const {
    const QRect rect = list->visualItemRect(list->item(row));
    return QPoint(rect.center().x(), lower ? rect.bottom() - 5 : rect.top() + 5);
  }
  void Move(const QPoint& pos) {
    // The event is built by hand to carry the left button as held, which makes the move part of a
    // drag. A move itself has no button of its own, hence NoButton.
    QMouseEvent move(QEvent::MouseMove, pos, list->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
  }
  // Requests to the update route since the set-up.
  int Updates() const { return ServiceEnvironment::Service().RequestCount(kWatchUpdate) - updates; }
  // Right-clicks `row` through the window; the row current when its menu
  // showed (the menu is then closed), or -1 when none showed.
  int RowCurrentWhenTheMenuShows(QWindow* window, int row) {
    // The click is sent to the window, whose coordinates are the list's and not the viewport's.
    const QPoint at = list->viewport()->mapTo(list.get(), At(row, false));
    // Rows count from 0, so -1 can stand for no menu, and the wait below ends with the first real
    // row.
    int currentWhenShown = -1;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!list->Menu() || !list->Menu()->isVisible()) return;
      currentWhenShown = list->currentRow();
      list->Menu()->close();
    });
    // Started before the press: a menu may run its own event loop inside it, and then the timer is
    // what gets in to read the row and close the menu.
    poll.start();
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
    // The result is not checked here; after a timeout the caller gets -1 and its comparison fails.
    QtWaitFor([&] { return currentWhenShown >= 0; });
    return currentWhenShown;
  }

  std::unique_ptr<TestList> list;
  int updates = 0;
};

// Drags sh600000 from the top over row 1 to row 2. Dropped on the lower part it lands after
// sh600006, on the upper part before it, and it stays the current row in both cases.
TEST_F(WatchList, DraggingReordersAndSavesTheOrderOnce) {
  const struct {
    bool lower;
    QStringList rows;
  } cases[] = {
      {true, {"sh600004", "sh600006", "sh600000"}},
      {false, {"sh600004", "sh600000", "sh600006"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetWatchAccountList({"sh600000", "sh600004", "sh600006"}));
    list->OnData(WatchQuotes({L"sh600000", L"sh600004", L"sh600006"}));
    // Counted anew for each case, since the case before has already saved once.
    const int before = ServiceEnvironment::Service().RequestCount(kWatchUpdate);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, false));
    Move(At(1, false));
    Move(At(2, c.lower));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(2, c.lower));
    EXPECT_EQ(c.rows, Rows()) << c.lower;
    EXPECT_EQ(list->Symbol(list->currentRow()), "sh600000");
    EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == c.rows; })) << c.lower;
    // Read after the new order has arrived. One request in total means that passing over row 1 on
    // the way saved nothing.
    EXPECT_EQ(before + 1, ServiceEnvironment::Service().RequestCount(kWatchUpdate));
  }
  // Released on the pressed row itself: nothing moves.
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(1, false));
  // From the upper to the lower part of the same row, so there is movement but no other row to
  // drop on. The order left by the second case has to stay.
  Move(At(1, true));
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(1, true));
  EXPECT_EQ(QStringList({"sh600004", "sh600000", "sh600006"}), Rows());
}

TEST_F(WatchList, MenuMovesAtTheEndsSendNothing) {
  list->setCurrentRow(0);
  // The slot is found by its name at run time, so the string must match the method's spelling
  // exactly; otherwise invokeMethod returns false and the assertion stops the test.
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "TopSotck"));
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "UpSotck"));
  list->setCurrentRow(2);
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "DownSotck"));
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "BottomSotck"));
  EXPECT_EQ(QStringList({"sh600000", "sh600004", "sh600006"}), Rows());
  EXPECT_EQ(0, Updates());
  // Row 2 is still current after the two moves that did nothing, so this one swaps sh600006 with
  // sh600004 and is the first to be saved.
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "UpSotck"));
  EXPECT_EQ(QStringList({"sh600000", "sh600006", "sh600004"}), Rows());
  EXPECT_EQ(1, list->CurrentRow());
  EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == Rows(); }));
}

TEST_F(WatchList, SymbolsWithoutARowKeepTheirPlacesThroughAReorder) {
  // sh600008 has no quote row (the reply left it out).
  ASSERT_TRUE(SetWatchAccountList({"sh600000", "sh600008", "sh600004", "sh600006"}));
  // Row 2 is sh600006, though it is fourth in the account's list. It goes before sh600000, and
  // sh600008 stays between sh600000 and sh600004.
  list->setCurrentRow(2);
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "TopSotck"));
  EXPECT_EQ(QStringList({"sh600006", "sh600000", "sh600004"}), Rows());
  const QStringList expected{"sh600006", "sh600000", "sh600008", "sh600004"};
  EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == expected; })) << WatchServerList().join(",").toStdString();

  // Row 1 is now sh600000. It goes behind sh600004, which leaves sh600008 right after sh600006.
  list->setCurrentRow(1);
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "BottomSotck"));
  const QStringList next{"sh600006", "sh600008", "sh600004", "sh600000"};
  EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == next; })) << WatchServerList().join(",").toStdString();
}

TEST_F(WatchList, AFailedUpdateLandsWithTheNextSuccessfulOne) {
  // Every send fails until the list is read: the user centre's own retry
  // (a scaled second later) must not land the move before the look.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kWatchUpdate, R"("errno":40050)"));
  list->setCurrentRow(0);
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "DownSotck"));
  // Without this wait the service's list could look unchanged merely because the request had not
  // arrived yet.
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests(kWatchUpdate, updates + 1));
  EXPECT_EQ(QStringList({"sh600000", "sh600004", "sh600006"}), WatchServerList()) << "the failed call changed nothing";
  ASSERT_TRUE(ServiceEnvironment::Service().ClearFaults());
  // The first move stayed in the rows, giving 04, 00, 06. The second makes it 04, 06, 00, and
  // since a save carries the whole order, one successful request brings both moves to the service.
  ASSERT_TRUE(QMetaObject::invokeMethod(list.get(), "DownSotck"));
  const QStringList expected{"sh600004", "sh600006", "sh600000"};
  EXPECT_EQ(expected, Rows());
  EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == expected; }));
}

TEST_F(WatchList, AShorterVectorDuringADragEndsItSafely) {
  // The current row is 0 while the press lands on row 2, so the dragged row and the current row
  // differ when the drag begins.
  list->setCurrentRow(0);
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(2, false));
  Move(At(1, false));
  Move(At(0, true));
  // Collected in mid-drag, while a label following the pointer would be a top-level widget. The
  // list may be empty; the loop after the update then checks nothing.
  const QList<QLabel*> floating = [] {
    QList<QLabel*> labels;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* label = qobject_cast<QLabel*>(w)) labels << label;
    return labels;
  }();
  // One row is left although the drag began on row 2, so a row number remembered from the press no
  // longer exists. The release that follows must neither move a row nor save.
  list->OnData(WatchQuotes({L"sh600000"}));
  for (QLabel* label : floating) EXPECT_FALSE(label->isVisible());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, true));
  EXPECT_EQ(QStringList({"sh600000"}), Rows());
  EXPECT_EQ(0, Updates());
  // The next vector grows the list again.
  list->OnData(WatchQuotes({L"sh600000", L"sh600004"}));
  EXPECT_EQ(2, list->count());
}

TEST_F(WatchList, UpdatesInPlaceAndFlashesOnPriceMoves) {
  QList<QWidget*> widgets;
  // The widgets' addresses are kept to prove that new quotes for the same symbols refill the
  // existing row widgets instead of building new ones.
  for (int r = 0; r < list->count(); ++r) widgets << list->itemWidget(list->item(r));
  OptionalMarketItems items = WatchQuotes({L"sh600000", L"sh600004", L"sh600006"});
  items[0].last.trend = 1;
  items[1].last.trend = -1;
  // The falling row also gets a negative change; the other two keep the default 0.5.
  items[1].change.Set(-1.5);
  list->OnData(items);
  for (int r = 0; r < list->count(); ++r) EXPECT_EQ(widgets[r], list->itemWidget(list->item(r))) << r;

  QWidget* rise = widgets[0];
  QWidget* fall = widgets[1];
  EXPECT_EQ(1, rise->property("state").toInt());
  EXPECT_EQ(-1, fall->property("state").toInt());
  EXPECT_EQ(0, widgets[2]->property("state").toInt());
  // The state of the Index label is not the row's: it is 1 in the row with a change of -1.5 and 0
  // in the rising one.
  EXPECT_EQ(1, fall->findChild<QLabel*>("Index")->property("state").toInt());
  EXPECT_EQ(0, rise->findChild<QLabel*>("Index")->property("state").toInt());
  // The gradient is strongest at the right end.
  const QImage up = rise->grab().toImage();
  // Two pixels in from the right and the top, where the gradient shows strongly. Red against green
  // is compared rather than exact colours, and equal parts mean that the row has no tint.
  const QColor upEnd = up.pixelColor(up.width() - 2, 2);
  EXPECT_GT(upEnd.red(), upEnd.green());
  const QImage down = fall->grab().toImage();
  const QColor downEnd = down.pixelColor(down.width() - 2, 2);
  EXPECT_GT(downEnd.green(), downEnd.red());
  const QImage still = widgets[2]->grab().toImage();
  const QColor stillEnd = still.pixelColor(still.width() - 2, 2);
  EXPECT_EQ(stillEnd.red(), stillEnd.green());

  // The flash is temporary: both rows go back to state 0 by themselves, without another quote. The
  // limit is scaled like the other waits.
  EXPECT_TRUE(QtWaitFor([&] { return rise->property("state").toInt() == 0 && fall->property("state").toInt() == 0; },
                        std::chrono::milliseconds(base::ScaledMs(5000))));
}

// Names and codes come from the service.
TEST_F(WatchList, NamesShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    OptionalMarketItems items = WatchQuotes({L"sh600000", L"sh600004", L"sh600006"});
    // The text goes into the middle row and the next round overwrites it, so the rows are reused
    // from one text to the next.
    items[1].name = h.text.toStdWString();
    list->OnData(items);
    QWidget* row = list->itemWidget(list->item(1));
    EXPECT_TRUE(testsupport::ShowsAsText(row->findChild<QLabel*>("Name"), h.text));
    EXPECT_TRUE(fuzz::WidgetsClean(list.get(), {}));
    EXPECT_FALSE(testsupport::ShowsRed(row));
  }
}

// The part below the rows has to come first: Menu() still returns a menu after it was closed, so
// the null check holds only until one has been opened.
TEST_F(WatchList, NoMenuBelowTheLastRow) {
  const QRect last = list->visualItemRect(list->item(list->count() - 1));
  const QPoint below(last.center().x(), last.bottom() + 20);
  QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, below);
  QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, below);
  // Mouse events sent straight to a widget bring no context menu event with them, so the test
  // sends one itself.
  QContextMenuEvent event(QContextMenuEvent::Mouse, below, list->viewport()->mapToGlobal(below));
  QApplication::sendEvent(list->viewport(), &event);
  EXPECT_EQ(nullptr, list->Menu());

  // On a row it offers the five moves.
  QTimer::singleShot(0, list.get(), [&] {
    QtWaitFor([&] { return list->Menu() && list->Menu()->isVisible(); });
    if (list->Menu()) list->Menu()->close();
  });
  QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, At(0, false));
  QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, At(0, false));
  QContextMenuEvent onRow(QContextMenuEvent::Mouse, At(0, false), list->viewport()->mapToGlobal(At(0, false)));
  QApplication::sendEvent(list->viewport(), &onRow);
  ASSERT_NE(nullptr, list->Menu());
  // An entry's text sits in a label inside its content widget, not in the action. Actions of
  // another type are passed over by the cast.
  QStringList texts;
  for (QAction* action : list->Menu()->actions())
    if (auto* item = qobject_cast<CActionItem*>(action))
      texts << item->contentWidget()->findChild<QLabel*>("m_ActText")->text();
  EXPECT_EQ(QStringList({"删除自选股", "置顶", "置底", "上移一位", "下移一位"}), texts);
}

// Clicks through the window, as the desktop delivers them (the menu comes
// with the right button's press there): a right click on a row that is not
// the current one makes it current and opens its menu at once.
TEST_F(WatchList, ARightClickOnAnotherRowOpensItsMenuAtOnce) {
  QWindow* window = list->windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  auto inWindow = [&](int row) { return list->viewport()->mapTo(list.get(), At(row, false)); };
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow(0));
  ASSERT_EQ(0, list->currentRow());

  // Row 0 is current at first and row 2 after the first round, so each right click meets a row
  // that is not current.
  for (int row : {2, 1}) EXPECT_EQ(row, RowCurrentWhenTheMenuShows(window, row));
}

// The menu comes with the right press here (as on X11), before that click's
// release: whatever the click before ended like, the press on a row opens it.
TEST_F(WatchList, ARightClickOpensTheMenuAtOnceWhateverTheClickBefore) {
  QWindow* window = list->windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  auto inWindow = [&](const QPoint& viewport) { return list->viewport()->mapTo(list.get(), viewport); };
  // Five pixels above the viewport's lower edge; with three rows in a list 400 high this is empty
  // space.
  const QPoint belowRows(At(2, true).x(), list->viewport()->height() - 5);
  struct Case {
    const char* name;
    QPoint from, to;  // the left click before: press, release
  };
  const Case cases[] = {
      {"a click", At(0, false), At(0, false)},
      {"a release on another row", At(0, false), At(1, false)},
      {"a release below the rows", At(1, false), belowRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The release on another row can reorder the list, so the rows are set afresh before each
    // case.
    list->OnData(WatchQuotes({L"sh600000", L"sh600004", L"sh600006"}));
    list->setCurrentRow(0);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(c.from));
    QTest::mouseMove(window, inWindow(c.to));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(c.to));
    // The target must differ from the current row, which depends on how the left click ended: row
    // 1 if row 2 is current, otherwise row 2.
    const int row = list->currentRow() == 2 ? 1 : 2;
    EXPECT_EQ(row, RowCurrentWhenTheMenuShows(window, row));
  }
}

TEST_F(WatchList, AConfirmedDeleteReachesTheService) {
  list->setCurrentRow(1);
  // The answer is arranged before the delete, because DeleteSotck returns with the prompt already
  // answered and the rows are compared right after it.
  AnswerPrompt("BtnCancel");
  list->DeleteSotck();
  EXPECT_EQ(3, list->count());
  EXPECT_EQ(0, Updates());

  AnswerPrompt("BtnOk");
  list->DeleteSotck();
  // The row goes at once; the service hears of it later and is waited for.
  EXPECT_EQ(QStringList({"sh600000", "sh600006"}), Rows());
  EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == QStringList({"sh600000", "sh600006"}); }));
}

TEST_F(WatchList, DeletingTheCurrentRowMakesTheRowTakingItsPlaceCurrent) {
  struct Case {
    int row;
    const char* next;
    QStringList rows;
  };
  const Case cases[] = {
      {1, "sh600006", {"sh600000", "sh600006"}},  // the next row moves up
      {2, "sh600004", {"sh600000", "sh600004"}},  // the last goes: the new last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(SetWatchAccountList({"sh600000", "sh600004", "sh600006"}));
    list->OnData(WatchQuotes({L"sh600000", L"sh600004", L"sh600006"}));
    list->setCurrentRow(c.row);
    // Made after setCurrentRow and anew for each case, so the single signal counted below comes
    // from the deletion.
    QSignalSpy clicked(list.get(), &StockList::RowClicked);
    AnswerPrompt("BtnOk");
    list->DeleteSotck();
    EXPECT_EQ(c.rows, Rows());
    ASSERT_EQ(1, clicked.count());
    EXPECT_EQ(c.next, clicked.takeFirst().at(0).toString());
    ASSERT_NE(nullptr, list->currentItem());
    EXPECT_EQ(c.next, list->Symbol(list->currentRow()));
    // The removal reaches the server before the next case sets the list
    // there (else it lands after and undoes that).
    EXPECT_TRUE(QtWaitFor([&] { return WatchServerList() == c.rows; }));
  }
}

TEST_F(WatchList, AClickMakesTheRowCurrentAndFillsTheSwitchList) {
  QSignalSpy clicked(list.get(), &StockList::RowClicked);
  // As the search panel does.
  QObject::connect(list.get(), &StockList::RowClicked, list.get(),
                   [](const QString& code) { GetCurrentStock()->SetCurrentStock(code.toStdWString(), 0); });
  // The click emits the code, the connection above makes it the current stock, and the paging
  // further down starts from there: sh600004 is followed by sh600006.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, At(1, false));
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ("sh600004", clicked.takeFirst().at(0).toString());
  EXPECT_EQ(L"sh600004", GetCurrentStock()->GetCurrentItem().symbol);
  // Paging steps through the watch-list in its shown order.
  GetCurrentStock()->SwitchNext();
  EXPECT_EQ(L"sh600006", GetCurrentStock()->GetCurrentItem().symbol);
  // Following the current stock selects its row without a click signal.
  EXPECT_EQ(2, list->currentRow());
  EXPECT_EQ(0, clicked.count());
}

// The host widget owns the panel as its child, so the plain pointer must not be deleted and is
// valid as long as the host is.
class SearchPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set explicitly because the preview closes when the application becomes inactive.
    SetApplicationState(Qt::ApplicationActive);
    host = std::make_unique<QWidget>();
    host->setGeometry(200, 150, 400, 500);
    panel = new SelfStocksWidget(shell::DataServiceFactories(), host.get());
    panel->setGeometry(0, 0, 174, 500);
    host->show();
  }
  // The lower left corner of the search bar on the screen, moved down by dy. The preview and the
  // notice are expected there, so their positions are compared in global coordinates.
  QPoint Corner(int dy = 0) const {
    return panel->SearchBar()->mapToGlobal(QPoint(0, panel->SearchBar()->height() + dy));
  }
  std::unique_ptr<QWidget> host;
  SelfStocksWidget* panel = nullptr;
};

TEST_F(SearchPanel, TypingPreviewsMatchesAndReturnMakesTheFirstCurrent) {
  QTest::keyClicks(panel->Edit(), "6");
  QWidget* preview = panel->Preview();
  ASSERT_TRUE(preview->isVisible());
  EXPECT_FALSE(panel->NoResultLabel()->isVisible());
  QAbstractItemModel* proxy = panel->PreviewTable()->model();
  ASSERT_GT(proxy->rowCount(), 0);
  EXPECT_EQ(230, preview->width());
  // As high as its rows, up to 210: rows of 30 would give 150 for five matches and 210 from seven
  // on.
  EXPECT_EQ(std::min(panel->PreviewTable()->rowHeight(0) * proxy->rowCount(), 210), preview->height());
  EXPECT_EQ(Corner(), preview->pos());
  // The first match is under the hover from the start, which is why Return needs no arrow key
  // before it.
  EXPECT_EQ(0, panel->PreviewTable()->HoverRow());
  EXPECT_FALSE(panel->ClearAction()->icon().isNull());

  // Read before Return, since choosing a row empties the search line and the table may then hold
  // other rows.
  const QString first = proxy->index(0, 0).data().toString();
  QTest::keyClick(panel->Edit(), Qt::Key_Return);
  // The table shows codes in capitals while the current stock has them in small letters, hence
  // toLower.
  EXPECT_EQ(first.toLower().toStdWString(), GetCurrentStock()->GetCurrentItem().symbol);
  EXPECT_TRUE(panel->Edit()->text().isEmpty());
  EXPECT_FALSE(preview->isVisible());
  EXPECT_TRUE(panel->ClearAction()->icon().isNull());
}

TEST_F(SearchPanel, NoMatchShowsTheNoticeBoxAndTheClearActionEmptiesIt) {
  QTest::keyClicks(panel->Edit(), "zq[");
  EXPECT_FALSE(panel->Preview()->isVisible());
  QLabel* label = panel->NoResultLabel();
  ASSERT_TRUE(label->isVisible());
  EXPECT_EQ("未搜索到相关股票", label->text());
  EXPECT_EQ(QSize(230, 26), label->size());
  EXPECT_EQ(Corner(), label->pos());
  // Leaves the same state as a choice by Return: no text, no pop-up and no icon on the action.
  panel->ClearAction()->trigger();
  EXPECT_TRUE(panel->Edit()->text().isEmpty());
  EXPECT_FALSE(label->isVisible());
  EXPECT_TRUE(panel->ClearAction()->icon().isNull());
}

// Another page in the panel's place (Esc goes back a page) takes the
// preview and the notice with it.
TEST(SearchPanelPage, ThePreviewAndTheNoticeGoWithThePage) {
  SetApplicationState(Qt::ApplicationActive);
  for (const char* text : {"6", "zq["}) {
    QStackedWidget pages;
    pages.setGeometry(200, 150, 400, 500);
    auto* panel = new SelfStocksWidget(shell::DataServiceFactories());
    pages.addWidget(panel);
    pages.addWidget(new QWidget);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    QTest::keyClicks(panel->Edit(), text);
    // Either window will do, since "6" brings the preview and "zq[" the notice. Without one open
    // the checks after the page change would prove nothing.
    ASSERT_TRUE(panel->Preview()->isVisible() || panel->NoResultLabel()->isVisible()) << text;
    pages.setCurrentIndex(1);
    EXPECT_FALSE(panel->Preview()->isVisible()) << text;
    EXPECT_FALSE(panel->NoResultLabel()->isVisible()) << text;
  }
}

// The main window's Esc goes back a page; a search typed in the panel or a
// menu open over it takes the Esc first, and only closes.
TEST(SearchPanelPage, EscClosesTheSearchOrTheMenuAndLeavesThePage) {
  SetApplicationState(Qt::ApplicationActive);
  struct Case {
    const char* name;
    const char* typed;
    bool menu;
    int page;  // the page shown after the Esc
  };
  const Case cases[] = {
      {"matches", "6", false, 0},
      {"no match", "zq[", false, 0},
      {"menu", "", true, 0},
      {"menu over a search", "6", true, 0},
      {"nothing open", "", false, 1},  // the page's Esc still goes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStackedWidget pages;
    pages.setGeometry(200, 150, 400, 500);
    auto* panel = new SelfStocksWidget(shell::DataServiceFactories());
    pages.addWidget(panel);
    pages.addWidget(new QWidget);
    // Plays the part of the main window's Esc. Its callback turns to page 1, so a page still at 0
    // afterwards means the key was taken before it got here.
    Fennimor::ShortCutKeyInit().AttachShortKey(
        Fennimor::SHORTCUTKEY_ESCAPE, &pages, [&pages](bool) { pages.setCurrentIndex(1); }, Qt::WindowShortcut);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    // A window shortcut works in the active window alone, and the keys below need the focus in the
    // search line.
    QApplication::setActiveWindow(&pages);
    panel->Edit()->setFocus();
    QTest::keyClicks(panel->Edit(), c.typed);
    if (c.menu) {
      bool shown = false;
      QTimer poll;
      poll.setInterval(10);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = panel->Edit()->Menu();
        // The shown flag lets one Esc through. A second one could arrive after the menu had closed
        // and clear the search or turn the page.
        if (shown || !menu || !menu->isVisible()) return;
        shown = true;
        QTest::keyClick(menu, Qt::Key_Escape);
      });
      poll.start();
      QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), panel->Edit()->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(panel->Edit(), &right);  // runs the menu until the Esc
      EXPECT_TRUE(shown);
      EXPECT_FALSE(panel->Edit()->Menu()->isVisible());
      // The menu's Esc leaves the search as typed, so closing the search would take another one.
      EXPECT_EQ(QString(c.typed), panel->Edit()->text());
    } else {
      QTest::keyClick(panel->Edit(), Qt::Key_Escape);
      EXPECT_TRUE(panel->Edit()->text().isEmpty());
      EXPECT_FALSE(panel->Preview()->isVisible());
      EXPECT_FALSE(panel->NoResultLabel()->isVisible());
    }
    EXPECT_EQ(c.page, pages.currentIndex());
    // Detached before pages goes out of scope, because the callback holds a reference to it.
    Fennimor::ShortCutKeyInit().DetachShortKey(&pages);
  }
}

TEST_F(SearchPanel, APlateGoesToTheCurrentPlate) {
  const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
  ASSERT_FALSE(plates.empty());
  // The whole code is typed, in capitals as the table shows it, to leave the plate as the one
  // match.
  const QString code = QString::fromStdWString(plates[0].code).toUpper();
  QTest::keyClicks(panel->Edit(), code);
  StockTableView* table = panel->PreviewTable();
  ASSERT_EQ(1, table->model()->rowCount());
  // The preview table works in hover mode, so a single click is enough to choose the row.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    table->visualRect(table->model()->index(0, 0)).center());
  EXPECT_EQ(plates[0].code, GetCurrentStock()->GetCurrentItem().symbol);
  EXPECT_FALSE(panel->Preview()->isVisible());
}

TEST_F(SearchPanel, PressesOutsideCloseThePreviewAndItFollowsTheWindow) {
  QTest::keyClicks(panel->Edit(), "60");
  ASSERT_TRUE(panel->Preview()->isVisible());
  // The search line lies outside the preview too, but a press there belongs to the search and must
  // not close it.
  QTest::mousePress(panel->Edit(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_TRUE(panel->Preview()->isVisible());

  host->move(260, 190);
  // The preview follows a moved window with some delay, and settles two pixels higher than where
  // it first opens.
  ASSERT_TRUE(QtWaitFor([&] { return panel->Preview()->pos() == Corner(-2); }));

  // A press elsewhere in the same window closes the preview, even though the window stays active.
  QTest::mousePress(panel->List()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
  EXPECT_FALSE(panel->Preview()->isVisible());

  // Text set by the program opens the preview just as typed keys do.
  panel->Edit()->setText("600");
  ASSERT_TRUE(panel->Preview()->isVisible());
  SetApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(panel->Preview()->isVisible());
  // The state belongs to the whole application, so it is put back for the tests that run after
  // this one.
  SetApplicationState(Qt::ApplicationActive);
}

}  // namespace
