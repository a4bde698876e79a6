// The quotation page against the local service, signed in (offscreen): the
// list bar and page stack, the panorama's launchers and date, the tables'
// double clicks and the switch list they install, the keys.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTimer>
#include <QDateTime>

#include <memory>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "PagesFixture.h"
#include "common/MarketStatus.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/quotes/StockModel.h"
#include "marketviews/pages/StockQuotationWidget.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/OptionStockModel.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "marketviews/quotes/RankingModels.h"
#include "marketviews/tiles/ProfitableEffect.h"
#include "marketviews/tiles/StocksUpdown.h"
#include "marketviews/tiles/StrengthGrade.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/tiles/UnusualEventTile.h"
#include "testsupport/Recorder.h"
#include "widgets/table/CustomTableView.h"

namespace {

using testsupport::QtWaitFor;

// Looks among all descendants of the tile, so a button nested in a bar is found too. The id is the
// one the button itself reports, not its position: tile (1, 1) carries 6 and 7. Null means that
// the tile has no such tab.
ToolBarButton* TabButton(ToolbarWidget* tile, int id) {
  for (ToolBarButton* b : tile->findChildren<ToolBarButton*>())
    if (b->GetId() == id) return b;
  return nullptr;
}

// The first checked button decides. -1 stands for a tile with nothing checked and so differs from
// every id the grid test expects.
int CheckedTab(ToolbarWidget* tile) {
  for (ToolBarButton* b : tile->findChildren<ToolBarButton*>())
    if (b->isChecked()) return b->GetId();
  return -1;
}

// The symbol of a table's row, "" while it has not come.
QString RowSymbol(StockMarketPlateTableWidget* table, int row) {
  // The tables run on different model classes with no common accessor for the symbol, hence the
  // casts one after another. A model of another kind gives the same empty string as a row that is
  // not there yet, so a wait on it ends in a timeout, not in a wrong symbol.
  QAbstractItemModel* model = table->Table()->model();
  if (!model || row >= model->rowCount()) return QString();
  if (auto* list = dynamic_cast<QuoteListModel*>(model)) return list->GetRowSymbol(row, 0);
  if (auto* ranking = dynamic_cast<HSStockRankingModel*>(model)) return ranking->GetRowCode(row);
  if (auto* watch = dynamic_cast<OptionStockModel*>(model)) return watch->GetRowSymbol(row, 0);
  return QString();
}

// Waits until the table has a symbol in `rows` rows.
bool PageLoaded(StockMarketPlateTableWidget* table, int rows) {
  // Only the last wanted row is looked at: rows = 4 asks for row 3. The count must be at least 1,
  // because RowSymbol checks the row against the upper bound only.
  return QtWaitFor([&] { return !RowSymbol(table, rows - 1).isEmpty(); });
}

// Reads the segment from the model behind the table, not from the list bar, so the tests can
// compare the two. -1 means that the table does not run on the stock list's model.
int Segment(StockMarketPlateTableWidget* table) {
  auto* model = dynamic_cast<HSStockMarketModel*>(table->Table()->model());
  return model ? model->GetStockType() : -1;
}

// Calls the table's double click slot directly, which leaves scrolling and hit testing out of the
// test. The row has to exist, so callers wait with PageLoaded first.
void OpenRow(StockMarketPlateTableWidget* table, int row) {
  table->DoubleCilckItemSlots(table->Table()->model()->index(row, 1));
}

// Every test gets a page of its own, built, shown and told that it is the current one. The service
// is shared between tests, so its faults are cleared on both sides of a test, while request and
// log counts run on and are compared with a value read beforehand.
class QuotationPage : public ::testing::Test {
 protected:
  void SetUp() override {
    Service().ClearFaults();
    // The faults are cleared before the page exists, so none left behind can hit a request of this
    // test.
    page = std::make_unique<StockQuotationWidget>(shell::DataServiceFactories());
    page->resize(1400, 800);
    page->InitializePlugin();
    page->show();
    // Showing the widget and telling the page that it is current are separate steps. The date
    // tests repeat the second one alone to make the page come back.
    page->OnPageShow(true);
  }
  void TearDown() override {
    // The page goes first, while the service is still as the test left it, and not only when the
    // fixture object is destroyed.
    page.reset();
    Service().ClearFaults();
  }
  // Sends the double click through the button's real event handling. The assertion leaves only
  // this helper, as gtest assertions do in a void function, so the test that called it still runs
  // its own checks after a missing tab.
  void DoubleClickTab(int row, int column, int id) {
    ToolBarButton* button = TabButton(page->Tile(row, column), id);
    ASSERT_NE(nullptr, button);
    QTest::mouseDClick(button, Qt::LeftButton);
  }
  std::unique_ptr<StockQuotationWidget> page;
};

TEST_F(QuotationPage, BuildsOnceWithThePanoramaCurrent) {
  // SetUp has already initialized the page once. The log may hold lines of earlier pages as well,
  // so the test compares the count before and after the second call and asks only for at least one
  // line.
  const int lines = testsupport::CountInLog(L"报价页面构造时长:");
  page->InitializePlugin();
  EXPECT_EQ(lines, testsupport::CountInLog(L"报价页面构造时长:"));
  EXPECT_GE(lines, 1);

  EXPECT_EQ(0, page->Stack()->currentIndex());
  EXPECT_TRUE(page->PanoramaButton()->isChecked());
  // Both boxes carry the name of an entry while their state is 0, so the text alone does not say
  // that a list is open.
  EXPECT_EQ("沪深A股", page->StockBox()->Text());
  EXPECT_EQ("行业板块", page->PlateBox()->Text());
  EXPECT_EQ(0, page->StockBox()->ButtonState());
  EXPECT_EQ(0, page->PlateBox()->ButtonState());
  // The toggle is checked although it is hidden on the panorama. That is why the right panel
  // appears as soon as a list page opens.
  EXPECT_TRUE(page->DetailToggle()->isChecked());
  EXPECT_TRUE(page->DetailToggle()->isHidden());
  EXPECT_TRUE(page->RightPanel()->isHidden());
  EXPECT_TRUE(page->SelectedSymbol().isEmpty());
}

TEST_F(QuotationPage, PanoramaIsAThreeByThreeGridOnItsFirstTabs) {
  auto* area = qobject_cast<QScrollArea*>(page->Stack()->widget(0));
  ASSERT_NE(nullptr, area);
  QWidget* grid = area->widget();
  EXPECT_EQ("PanoramaWidget", grid->objectName());
  auto* layout = qobject_cast<QGridLayout*>(grid->layout());
  ASSERT_NE(nullptr, layout);
  EXPECT_EQ(QMargins(3, 0, 3, 0), layout->contentsMargins());
  EXPECT_EQ(3, layout->spacing());
  // These are button ids, not positions. Tile (0, 0) also holds id 1, so the first tab of the tile
  // next to it is 2.
  const int firstTabs[3][3] = {{0, 2, 3}, {4, 6, 8}, {10, 11, 14}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << r << "," << c);
      ASSERT_NE(nullptr, page->Tile(r, c));
      EXPECT_EQ(page->Tile(r, c), layout->itemAtPosition(r, c)->widget());
      EXPECT_EQ(firstTabs[r][c], CheckedTab(page->Tile(r, c)));
    }
  }
  // The grid's own background shows in the gap between two tiles.
  const QRect left = page->Tile(0, 0)->geometry();
  const QImage shot = grid->grab().toImage();
  // QRect::right() is the last column inside the tile, so right + 1 to right + 3 are the three
  // columns of the gap and + 2 is the middle one.
  EXPECT_EQ(QColor("#141617"), shot.pixelColor(left.right() + 2, left.center().y()));
}

TEST_F(QuotationPage, ListBarMovesBetweenPages) {
  // This spy lives through the whole test. The check at the end shows that moving between pages
  // with the list bar opens no symbol.
  QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
  page->StockBox()->Select(2);
  EXPECT_EQ(1, page->Stack()->currentIndex());
  EXPECT_EQ(2, Segment(page->StockListPage()));
  EXPECT_FALSE(page->PanoramaButton()->isChecked());
  EXPECT_TRUE(page->DetailToggle()->isVisible());
  EXPECT_TRUE(page->RightPanel()->isVisible());

  // The same segment again changes nothing.
  const int requests = Service().RequestCount();
  page->StockBox()->Select(2);
  EXPECT_EQ(1, page->Stack()->currentIndex());
  EXPECT_EQ(2, Segment(page->StockListPage()));
  EXPECT_EQ(2, page->StockBox()->ButtonState());

  // The toggle hides the panel, also across list pages, until checked again.
  page->DetailToggle()->click();
  EXPECT_TRUE(page->RightPanel()->isHidden());
  // Choosing a plate resets the stock box to state 0, and the panel stays hidden because it
  // follows the toggle and not the page.
  page->PlateBox()->Select(2);
  EXPECT_EQ(2, page->Stack()->currentIndex());
  EXPECT_EQ(0, page->StockBox()->ButtonState());
  EXPECT_TRUE(page->RightPanel()->isHidden());
  page->DetailToggle()->click();
  EXPECT_TRUE(page->RightPanel()->isVisible());

  page->OptionalButton()->click();
  EXPECT_EQ(3, page->Stack()->currentIndex());
  EXPECT_TRUE(page->OptionalButton()->isChecked());
  // A checkable button would uncheck itself on a second click. The current page's button has to
  // stay checked, and the panorama button is tried the same way below.
  page->OptionalButton()->click();
  EXPECT_TRUE(page->OptionalButton()->isChecked());

  page->PanoramaButton()->click();
  EXPECT_EQ(0, page->Stack()->currentIndex());
  EXPECT_FALSE(page->OptionalButton()->isChecked());
  EXPECT_TRUE(page->DetailToggle()->isHidden());
  EXPECT_TRUE(page->RightPanel()->isHidden());
  page->PanoramaButton()->click();
  EXPECT_TRUE(page->PanoramaButton()->isChecked());
  EXPECT_EQ(0, page->Stack()->currentIndex());
  EXPECT_EQ(0, dbl.count());
  (void)requests;
}

TEST_F(QuotationPage, PanoramaTabsLaunchIndexesAndLists) {
  // One double click on a tab and the signal it should give. The last three fields match the
  // signal's arguments in order: type, symbol, yd.
  struct Case {
    int row, column, id;
    int type;  // -1: nothing emitted
    QString symbol;
    bool yd;
  };
  // Ids 0 and 1 share tile (0, 0) and both give sh000001; only yd tells them apart. The rows with
  // -1 are tabs whose double click emits nothing and leaves the panorama in place.
  const Case cases[] = {
      {0, 0, 0, 2, "sh000001", false}, {0, 0, 1, 2, "sh000001", true}, {0, 1, 2, 3, "sz399001", false},
      {0, 2, 3, 5, "sz399006", false}, {1, 0, 5, -1, "", false},       {1, 1, 7, -1, "", false},
      {2, 1, 12, -1, "", false},       {2, 2, 15, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new spy for each case starts at zero, so a signal from the case before cannot be counted
    // again.
    QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
    DoubleClickTab(c.row, c.column, c.id);
    EXPECT_EQ(0, page->Stack()->currentIndex());
    if (c.type < 0) {
      EXPECT_EQ(0, dbl.count());
      continue;
    }
    ASSERT_EQ(1, dbl.count());
    EXPECT_EQ(c.type, dbl.at(0).at(0).value<stock::OptionalType>());
    EXPECT_EQ(c.symbol, dbl.at(0).at(1).toString());
    EXPECT_EQ(c.yd, dbl.at(0).at(2).toBool());
  }

  // The charts: a left double click opens the tab's index, another button
  // nothing.
  struct ChartCase {
    // The two charts are different classes, so they are kept as plain widgets and cast back where
    // their signals are emitted.
    QWidget* chart;
    stock::OptionalType type;
    bool yd;
  };
  auto* monitor = page->Tile(0, 0)->findChild<UnusualEventWidget*>();
  auto* shenzhen = page->Tile(0, 1)->findChild<TLineWidget*>();
  ASSERT_NE(nullptr, monitor);
  ASSERT_NE(nullptr, shenzhen);
  for (const ChartCase& c : {ChartCase{monitor, stock::kOptionalEventIndex, true},
                             ChartCase{shenzhen, stock::kOptionalIndex, false}}) {
    QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
    // Both buttons go to the same spy, so the one signal expected below is the total of the two
    // clicks.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
      QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), button, button, Qt::NoModifier);
      // Emits the chart's own signal without a real click. The event lives on the stack, so the
      // slots have to use it during this call. For each chart only one of the two casts succeeds.
      if (auto* m = qobject_cast<UnusualEventWidget*>(c.chart)) emit m->mouseDoubleClick(&click);
      if (auto* t = qobject_cast<TLineWidget*>(c.chart)) emit t->mouseDoubleClick(&click);
    }
    ASSERT_EQ(1, dbl.count());
    EXPECT_EQ(c.type, dbl.at(0).at(0).value<stock::OptionalType>());
    EXPECT_EQ(c.yd, dbl.at(0).at(2).toBool());
  }

  // The 深证 tab opens the stock list on Shenzhen A.
  DoubleClickTab(1, 1, 6);
  EXPECT_EQ(1, page->Stack()->currentIndex());
  EXPECT_EQ(3, Segment(page->StockListPage()));
  EXPECT_EQ("深圳A股", page->StockBox()->Text());
  EXPECT_EQ(2, page->StockBox()->ButtonState());
  EXPECT_FALSE(page->PanoramaButton()->isChecked());
  // The tab pressed next belongs to a tile of the panorama, so the page goes back there first.
  // Unlike tab 6, tab 10 leads to page 3, the one the optional button opens.
  page->PanoramaButton()->click();
  DoubleClickTab(2, 0, 10);
  EXPECT_EQ(3, page->Stack()->currentIndex());
  EXPECT_TRUE(page->OptionalButton()->isChecked());
}

TEST_F(QuotationPage, PlateRowInstallsTheTableOrderAndAFailedFetchKeepsIt) {
  page->PlateBox()->Select(1);
  StockMarketPlateTableWidget* table = page->PlateListPage();
  // The walk below compares rows 0, 1 and 2, so they must have come before any symbol is read.
  ASSERT_TRUE(PageLoaded(table, 4));
  const QString first = RowSymbol(table, 0);
  ICurrentStock* current = GetCurrentStock();
  // As the shell's stock-detail page does with the double click.
  current->SetCurrentPlate(first.toStdWString(), 0);

  const std::string path = "/pc/rt/bk_price_list";
  // Requests for this path may have been made already while the table loaded, so the wait below
  // asks for one more than this count.
  const int before = Service().RequestCount(path);
  QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
  OpenRow(table, 0);
  ASSERT_EQ(1, dbl.count());
  EXPECT_EQ(stock::kOptionalPlate, dbl.at(0).at(0).value<stock::OptionalType>());
  EXPECT_EQ(first, dbl.at(0).at(1).toString());
  EXPECT_FALSE(dbl.at(0).at(2).toBool());
  ASSERT_TRUE(Service().WaitForRequests(path, before + 1));
  const std::string query = Service().Requests(path);
  EXPECT_NE(std::string::npos, query.find("bk_type")) << query;

  // Next and next again walk the table's rows.
  auto walksTable = [&] {
    // Each try starts from the first row again, since a try that failed half way would leave
    // another symbol current. The rows are read from the table at that moment, and two steps are
    // compared because a different list could agree on one neighbour by chance.
    current->SetCurrentPlate(first.toStdWString(), 0);
    current->SwitchNext();
    if (current->GetCurrentItem().symbol != RowSymbol(table, 1).toStdWString()) return false;
    current->SwitchNext();
    return current->GetCurrentItem().symbol == RowSymbol(table, 2).toStdWString();
  };
  // The request having reached the service does not mean that its reply has become the switch
  // list, so the walk is repeated until it follows the table.
  ASSERT_TRUE(QtWaitFor([&] {
    const bool ok = walksTable();
    if (!ok) current->SetCurrentPlate(first.toStdWString(), 0);
    return ok;
  }));

  // Back on the first row through the list (opening the current symbol
  // again leaves the list alone), a failed fetch keeps the list: next still
  // walks the table instead of jumping to the first Shanghai stock.
  current->SwitchPrevious();
  // The successful walk ended on row 2. The step before this one leads to row 1 and this one to
  // row 0.
  current->SwitchPrevious();
  ASSERT_EQ(first.toStdWString(), current->GetCurrentItem().symbol);
  // Read before the fault is set, so that only a failure logged after this point ends the wait.
  const int failures = testsupport::CountInLog(L"切换列表获取失败");
  // Every fetch fails until one was seen failing: the page's own refresh of
  // the list may come first and would take a fault meant for one request.
  ASSERT_TRUE(Service().SetFault(path, R"("status":500)"));
  OpenRow(table, 0);
  ASSERT_TRUE(QtWaitFor([&] { return testsupport::CountInLog(L"切换列表获取失败") > failures; }));
  ASSERT_TRUE(Service().ClearFaults(path));
  current->SwitchNext();
  EXPECT_EQ(RowSymbol(table, 1).toStdWString(), current->GetCurrentItem().symbol);
}

TEST_F(QuotationPage, FiveMinuteRowOpensTheStockOnly) {
  ToolbarWidget* tile = page->Tile(1, 0);
  // The tile starts on tab 4, so tab 5 has to be opened before its table is visible.
  TabButton(tile, 5)->click();
  StockRankingTableWidget* five = nullptr;
  // The tile may hold a ranking table for each of its tabs. Visibility picks the one that belongs
  // to the tab just opened.
  for (StockRankingTableWidget* t : tile->findChildren<StockRankingTableWidget*>())
    if (t->isVisible()) five = t;
  ASSERT_NE(nullptr, five);
  ASSERT_TRUE(PageLoaded(five, 1));
  const int before = Service().RequestCount("/pc/rt/stock_price_list");
  QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
  OpenRow(five, 0);
  ASSERT_EQ(1, dbl.count());
  EXPECT_EQ(stock::kOptionalStock, dbl.at(0).at(0).value<stock::OptionalType>());
  EXPECT_EQ(RowSymbol(five, 0), dbl.at(0).at(1).toString());
  // There is no event to wait for when nothing should happen. The rounds of the event loop give a
  // posted fetch the chance to show up in the count.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(before, Service().RequestCount("/pc/rt/stock_price_list"));
}

TEST_F(QuotationPage, KeysOfTheListPages) {
  page->StockBox()->Select(1);
  StockMarketPlateTableWidget* stocks = page->StockListPage();
  ASSERT_TRUE(PageLoaded(stocks, 1));
  QWidget* view = stocks->Table();
  // The dialog is a single shared instance, not a child found through the page. Taking it here
  // lets the test watch its visibility while the keys are pressed.
  CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories());
  ASSERT_NE(nullptr, f10);

  QSignalSpy dbl(page.get(), &StockQuotationWidget::ButtonDbClicked);
  // The keys go to the table view and not to the page, as they would with the focus in the list.
  // F3 and F4 each open an index through the same signal as a double click.
  Press(view, Qt::Key_F3);
  Press(view, Qt::Key_F4);
  ASSERT_EQ(2, dbl.count());
  EXPECT_EQ(stock::kOptionalEventIndex, dbl.at(0).at(0).value<stock::OptionalType>());
  EXPECT_EQ("sh000001", dbl.at(0).at(1).toString());
  EXPECT_EQ(stock::kOptionalIndex, dbl.at(1).at(0).value<stock::OptionalType>());
  EXPECT_EQ("sz399001", dbl.at(1).at(1).toString());

  // F10 on the panorama does nothing; on a list it opens the stock row
  // clicked last, and nothing after a plate row.
  page->PanoramaButton()->click();
  Press(page->Stack()->currentWidget(), Qt::Key_F10);
  EXPECT_FALSE(f10->isVisible());
  page->StockBox()->Select(1);
  // A single click opens nothing here. It only sets the selected symbol, which F10 then uses.
  stocks->CilckItemSlots(stocks->Table()->model()->index(0, 1));
  EXPECT_EQ(RowSymbol(stocks, 0), page->SelectedSymbol());
  Press(view, Qt::Key_F10);
  EXPECT_TRUE(f10->isVisible());
  // The dialog does not outlast the page: telling the page that it is no longer current hides it.
  page->OnPageShow(false);
  EXPECT_FALSE(f10->isVisible());
  page->OnPageShow(true);

  page->PlateBox()->Select(1);
  StockMarketPlateTableWidget* plates = page->PlateListPage();
  ASSERT_TRUE(PageLoaded(plates, 1));
  // A stock was clicked earlier in this test, so F10 must not fall back to that older selection
  // once a plate row is the last one clicked.
  plates->CilckItemSlots(plates->Table()->model()->index(0, 1));
  Press(plates->Table(), Qt::Key_F10);
  EXPECT_FALSE(f10->isVisible());

  Press(plates->Table(), Qt::Key_F6);
  EXPECT_EQ(3, page->Stack()->currentIndex());
}

TEST_F(QuotationPage, PickedDateLastsUntilThePageComesBack) {
  // The day comes as a number such as 20261217, and its eight digits are read back as year, month
  // and day.
  const QDate latest = QDate::fromString(QString::number(stock::GetLatestTradedDate()), "yyyyMMdd");
  EXPECT_EQ(latest, page->StatisticsDate());
  const QDate picked = latest.addDays(-7);
  // One date tile drives the three statistics tiles, so each is asked for its own date and not
  // only the page.
  page->DateTile()->SetDate(picked);
  EXPECT_EQ(picked, page->StatisticsDate());
  EXPECT_EQ(picked, page->Strength()->Date());
  EXPECT_EQ(picked, page->Effect()->Date());
  EXPECT_EQ(picked, page->Updown()->Date());
  page->OnPageShow(false);
  page->OnPageShow(true);
  EXPECT_EQ(latest, page->StatisticsDate());
  EXPECT_EQ(latest, page->Strength()->Date());
  EXPECT_EQ(latest, page->Updown()->Date());

  // Leaving the panorama for a list page ends the picked day as well, without the whole page being
  // hidden.
  page->DateTile()->SetDate(picked);
  page->OptionalButton()->click();
  page->PanoramaButton()->click();
  EXPECT_EQ(latest, page->StatisticsDate());
}

TEST_F(QuotationPage, BeforeTheOpenTheStatisticsShowTheDayBeforeUntilTheSessionOpens) {
  StoppedClock clock;
  clock.Set(20261217, 8, 50);  // a Thursday
  // SetUp built the page under the real clock. Hiding and showing it makes it read the day again,
  // now from the stopped clock: at 8:50 on the 17th that is still the 16th.
  page->OnPageShow(false);
  page->OnPageShow(true);
  const QDate before(2026, 12, 16), today(2026, 12, 17);
  EXPECT_EQ(before, page->StatisticsDate());
  EXPECT_EQ(before, page->Strength()->Date());
  EXPECT_EQ(before, page->Effect()->Date());
  EXPECT_EQ(before, page->Updown()->Date());

  // The session opens while the panorama is shown: the day moves on.
  auto* timer = page->findChild<QTimer*>("LatestTradedDayTimer");
  ASSERT_NE(nullptr, timer);
  clock.Set(20261217, 9, 30);
  // Makes the page's own timer fire on the next round of the event loop instead of after its
  // normal interval.
  timer->start(0);
  ASSERT_TRUE(QtWaitFor([&] { return page->StatisticsDate() == today; }));
  EXPECT_EQ(today, page->Strength()->Date());
  EXPECT_EQ(today, page->Updown()->Date());

  // A day the user picked stays.
  const QDate picked(2026, 12, 10);
  page->DateTile()->SetDate(picked);
  // The latest day would now be the 18th. The picked 10th has to survive the timer, whose chance
  // to fire comes with the two rounds below.
  clock.Set(20261218, 10, 0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(picked, page->StatisticsDate());
}

// The panorama's look at the day runs only while it is shown: hidden with
// the window through the open, it shows today as soon as it is back.
TEST_F(QuotationPage, TheDayIsWatchedOnlyWhileThePanoramaShowsAndCurrentAtOnceOnShow) {
  StoppedClock clock;
  clock.Set(20261217, 8, 50);
  // Brings the page from the real clock of SetUp to the stopped one, as in the test before.
  page->OnPageShow(false);
  page->OnPageShow(true);
  auto* timer = page->findChild<QTimer*>("LatestTradedDayTimer");
  ASSERT_NE(nullptr, timer);
  EXPECT_TRUE(timer->isActive());
  // Hides the widget itself without calling OnPageShow, so the timer has to follow the visibility
  // of the panorama too.
  page->hide();
  EXPECT_FALSE(timer->isActive());
  clock.Set(20261217, 9, 30);
  page->show();
  EXPECT_TRUE(timer->isActive());
  // No events are processed between show() and this check, so the day must be brought up to date
  // by the showing itself and not by a later tick of the timer.
  EXPECT_EQ(QDate(2026, 12, 17), page->StatisticsDate());
  EXPECT_EQ(QDate(2026, 12, 17), page->Strength()->Date());
  // Not on the stock list either.
  page->StockBox()->Select(1);
  // The window is still visible here, but the panorama is no longer the current page of the stack.
  EXPECT_FALSE(timer->isActive());
}

}  // namespace
