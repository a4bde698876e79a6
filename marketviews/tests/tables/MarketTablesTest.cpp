// The market tables, the rankings and the right panels against the local
// service's market world, signed in (offscreen).  Watch-list changes are
// checked on the service's stored list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStyle>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "common/TimeUtils.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/OptionStockModel.h"
#include "marketviews/quotes/PlateDetailsStockModel.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "marketviews/quotes/RankingModels.h"
#include "marketviews/tables/RightPanels.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/QtWait.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableView.h"
#include "../WatchListSupport.h"
#include "../PromptSupport.h"
#include "../ScopedSkin.h"

namespace {

using testsupport::QtWaitFor;
using testsupport::ServiceEnvironment;

// The account the environment signs in. SetAccountList writes this account's list and ServerList
// reads it, so what the client changes can be compared with what the service stored.
constexpr uint32_t kUid = 100003;
// The path a watch-list change is sent to; the tests count its requests to tell one change from
// none.
const char kUpdate[] = "/api.php/v1/optional/update";
const char kStockList[] = "/pc/rt/get";
const char kStockRank[] = "/pc/rt/get_stock_rank";

// Runs once around all the tests of the program. The signed-in session, the stock data, the
// current stock and the service are therefore shared, and a test starts with whatever an earlier
// one left unless its fixture resets it.
class TablesEnvironment : public testsupport::UserSessionEnvironment {
 public:
  void SetUp() override {
    UserSessionEnvironment::SetUp();
    // The same market whatever the hour the suite runs at: a closed trading
    // day, with its rises, falls and amounts (the opening auction hides
    // them) and no refresh of its own between a test's requests (a session
    // refreshes every few hundred milliseconds at the test's time scale).
    // The sign-in brings the moment to the client.
    const int64_t at = common::DateToTime(20261216, 15, 30, 0);
    ASSERT_EQ(200, ServiceEnvironment::Service().Http("POST", "/__control/clock",
                                                      "{\"now\":" + std::to_string(at) + "}", nullptr));
    std::atomic<bool> ready{false};
    // The stock data comes back through a callback, so set-up polls the flag and goes on to the
    // current stock and the sign-in only when it is set.
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(QtWaitFor([&] { return ready.load(); }));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(kUid));
  }
  void TearDown() override {
    // Tasks are revoked first so that none is left to run against the market and user centre
    // objects destroyed next. The base environment goes last, in the reverse order of SetUp.
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyStockMarket();
    DestroyUserCenter();
    UserSessionEnvironment::TearDown();
  }
};

QUORVANE_TEST_ENVIRONMENT(new TablesEnvironment);

QStringList ServerList() { return charvellatest::ServerWatchList(kUid); }

using charvellatest::AccountRecorder;

// The server and the user centre both hold `symbols`.
bool SetAccountList(const QStringList& symbols) {
  // QJsonValue has no constructor for an unsigned int and the conversion would be ambiguous, hence
  // the cast.
  const QJsonObject body{{"uid", static_cast<int>(kUid)}, {"stock", QJsonArray::fromStringList(symbols)}};
  std::string reply;
  // Replaces the list on the service through its control path instead of kUpdate, so preparing a
  // list is not a change the client sent. The client knows nothing of it until the fetch below.
  if (ServiceEnvironment::Service().Http("POST", "/__control/optional",
                                         QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                         &reply) != 200)
    return false;
  std::atomic<bool> done{false};
  GetUserOptionalStock()->FetchStockSymbols([&done](AccessError) { done = true; });
  // Waits for the reply and then for each given symbol to be known to the user centre. With an
  // empty list the reply alone ends the wait. Symbols beyond the given ones are not looked for.
  const bool ok = QtWaitFor(
      [&] {
        if (!done) return false;
        for (const QString& s : symbols)
          if (!GetUserOptionalStock()->IsOptionalStock(s.toStdWString())) return false;
        return true;
      });
  // Lets events posted by the fetch be handled now, in several rounds because one handler may post
  // another, so that they do not fall into the test that follows.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return ok;
}

// The count grows over the whole run, so tests take it before an action and compare with that.
int Updates() { return ServiceEnvironment::Service().RequestCount(kUpdate); }

using charvellatest::AnswerPrompt;

// Right-clicks `row` of the widget's table; returns the watch-list entry's
// text as the menu showed it (the menu is closed at once).
QString MenuTextAt(StockMarketPlateTableWidget* widget, int row) {
  CustomTableView* table = widget->Table();
  QString text;
  // The text is returned straight after the emit below, so this has to run while the emit is still
  // in progress, inside the event loop of the open menu. That is why it is queued before the emit.
  // Closing the menu then lets the emit return.
  QTimer::singleShot(0, widget, [&] {
    QtWaitFor([&] { return widget->Menu() && widget->Menu()->isVisible(); });
    // If no menu came up the text stays empty, and the caller's comparison fails instead of a null
    // menu being used.
    if (!widget->Menu()) return;
    text = widget->OptionalAction()->text();
    widget->Menu()->close();
  });
  // The signal carries a point in the viewport, not an index, so `row` has to be scrolled into
  // view for its cell to have a place there.
  const QPoint at = table->visualRect(table->model()->index(row, 4)).center();
  emit table->RightMenu(at);
  return text;
}

// Reads the text as displayed. A cell whose data has not arrived reads "-", which the tests use to
// tell a loaded row from one that only has its place in the list.
QString CellText(const QAbstractItemModel* model, int row, int column) {
  return model->index(row, column).data().toString();
}

// Rows of the stock list are loaded.
// The windows of the stock list asked so far, oldest first: each request's
// segment, sort and rows.
QJsonArray StockListWindows() {
  QJsonArray windows;
  const QJsonArray requests =
      QJsonDocument::fromJson(QByteArray::fromStdString(ServiceEnvironment::Service().Requests(kStockList))).array();
  // Keeps just the query of each recorded request, so two requests for the same window compare
  // equal whatever else their records hold.
  for (const QJsonValue& request : requests) windows.append(request.toObject().value("query"));
  return windows;
}

// A model can have its full row count before it has any data, so counting rows is not enough:
// column 1 of the first `rows` rows must hold something other than "-" or an empty text. Gives
// false when the wait runs out.
bool Loaded(StockMarketPlateTableWidget* widget, int rows = 3) {
  return QtWaitFor([&] {
    const QAbstractItemModel* model = widget->Table()->model();
    if (!model || model->rowCount() < rows) return false;
    for (int r = 0; r < rows; ++r)
      if (CellText(model, r, 1) == "-" || CellText(model, r, 1).isEmpty()) return false;
    return true;
  });
}

// Shows the stock table sorted by code: rows sh600000, sh600001, sh600002...
bool ShowByCode(StockMarketPlateTableWidget* w) {
  w->show();
  if (!Loaded(w)) return false;
  auto* model = qobject_cast<HSStockMarketModel*>(w->Table()->model());
  // The order is changed once the first rows are in. The sorted rows come with a new reply, so the
  // wait below checks the symbols themselves; the "-" test of Loaded would already pass on the old
  // rows.
  model->UpdateSortOrderModel(1, Qt::AscendingOrder);
  // Rows 0 and 3 are enough: in ascending order, with sh600000 first and sh600003 fourth, the two
  // rows between them are sh600001 and sh600002. The tests rely on these four positions.
  return QtWaitFor([&] { return model->GetRowSymbol(0, 0) == "sh600000" && model->GetRowSymbol(3, 0) == "sh600003"; });
}

// Puts the shared state back before each test: no faults on the service, and a watch list of
// sh600000 and sh600001. In a table sorted by code, rows 0 and 1 are then listed and rows 2 and 3
// are not.
class MarketTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceEnvironment::Service().ClearFaults();
    ASSERT_TRUE(SetAccountList({"sh600000", "sh600001"}));
  }
  // Gives a widget that is not shown yet, so its data has not been asked for by a show. The types,
  // as the models show: 1 is the stock list, 2 the plates, 3 a plate's constituents, 4 the watch
  // list. A stockType of 0 leaves the segment unset.
  std::unique_ptr<StockMarketPlateTableWidget> Make(int type, int stockType = 0) {
    auto w = std::make_unique<StockMarketPlateTableWidget>(shell::DataServiceFactories(), type, nullptr);
    w->resize(1200, 500);
    if (stockType) w->SetStockType(stockType);
    return w;
  }
};

TEST_F(MarketTable, EachTypeHasItsColumnsAndSizes) {
  const struct {
    int type;
    int frozen;
    int column;
    int width;
  } cases[] = {
      {1, 3, 2, 110}, {2, 3, 1, 75}, {3, 0, 1, 215}, {4, 3, 7, 84}, {4, 3, 20, 64},
  };
  for (const auto& c : cases) {
    auto w = Make(c.type);
    w->show();
    CustomTableView* table = w->Table();
    EXPECT_EQ(30, table->GetTableHeaderHegiht()) << c.type;
    EXPECT_EQ(32, table->GetDefaultRowHeight()) << c.type;
    EXPECT_EQ(c.width, table->columnWidth(c.column)) << c.type;
    // The frozen columns are a second view laid over the table; those it does not hide are the
    // frozen ones. For type 3 the overlay is not visible and the count stays 0.
    int frozen = 0;
    if (table->FrozenView()->isVisible())
      for (int col = 0; col < table->model()->columnCount(); ++col)
        if (!table->FrozenView()->isColumnHidden(col)) ++frozen;
    EXPECT_EQ(c.frozen, frozen) << c.type;
  }
  // The constituents' name column gives way down to 110 only.
  auto details = Make(3);
  details->show();
  details->Table()->horizontalHeader()->resizeSection(1, 50);
  EXPECT_EQ(110, details->Table()->columnWidth(1));
  EXPECT_EQ("small", details->Table()->property("BackColor").toString());
}

TEST_F(MarketTable, TheShownSegmentAgainSendsNothingAndKeepsTheScroll) {
  auto w = Make(1, stock::kShanghaiAShares);
  // Attached before the show, because the first rows select row 0 without any click and that
  // report would otherwise be missed.
  QSignalSpy clicks(w.get(), &StockMarketPlateTableWidget::ClickStock);
  w->show();
  ASSERT_TRUE(Loaded(w.get()));
  // The first rows select row 0 and report it.
  ASSERT_TRUE(QtWaitFor([&] { return clicks.count() > 0; }));
  // The report carries the symbol with its two-letter market prefix, while column 1 shows the code
  // alone: mid(2) turns "sh600000" into "600000".
  EXPECT_EQ(CellText(w->Table()->model(), 0, 1), clicks.last().at(0).toString().mid(2));

  CustomTableView* table = w->Table();
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
  const int scrolled = table->verticalScrollBar()->value();
  // With nothing to scroll, the position would be 0 before and after and the comparison below
  // would prove nothing.
  ASSERT_GT(scrolled, 0);
  // The scrolled-to rows load once the scroll has settled.
  const int top = table->rowAt(0);
  ASSERT_TRUE(QtWaitFor([&] { return CellText(table->model(), top + 1, 1) != "-"; }));
  const QJsonArray asked = StockListWindows();
  ASSERT_FALSE(asked.isEmpty());
  // The last window asked for belongs to the scrolled position; anything sent after the repeated
  // SetStockType has to be this same query.
  const QJsonValue standing = asked.last();
  // Attached after the loading and scrolling, so it counts only resets that come with the repeated
  // segment.
  QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
  w->SetStockType(stock::kShanghaiAShares);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(0, resets.count());
  EXPECT_EQ(scrolled, table->verticalScrollBar()->value());
  // In a session the list refreshes the window in view on its own; nothing
  // else is asked (a new segment would start again from the top).
  const QJsonArray after = StockListWindows();
  // The loop starts at the first request made after the snapshot and may have nothing to go over,
  // which passes too.
  for (int i = asked.size(); i < after.size(); ++i) EXPECT_EQ(standing, after[i]) << i;
}

TEST_F(MarketTable, AClickOnARowWithoutDataIsReportedWhenItArrives) {
  auto w = Make(1, stock::kShanghaiAShares);
  w->show();
  ASSERT_TRUE(Loaded(w.get()));
  CustomTableView* table = w->Table();
  // The next window's reply is held back long enough to click before it.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kStockList, R"("delay_ms":2000,"count":1)"));
  // Counted before the scroll, so that the wait below ends on the request the scroll causes. By
  // then the fault has held that request's reply, and the click falls between request and reply.
  const int before = ServiceEnvironment::Service().RequestCount(kStockList);
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
  ASSERT_TRUE(QtWaitFor([&] { return ServiceEnvironment::Service().RequestCount(kStockList) > before; }));
  const int row = table->rowAt(table->viewport()->height() / 2);
  // The test needs a row still without data. With its data in place the click would be reported at
  // once and the delayed report would never be exercised.
  ASSERT_EQ("-", CellText(table->model(), row, 1));
  QSignalSpy clicks(w.get(), &StockMarketPlateTableWidget::ClickStock);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    table->visualRect(table->model()->index(row, 5)).center());
  EXPECT_EQ(0, clicks.count());
  ASSERT_TRUE(QtWaitFor([&] { return clicks.count() > 0; }));
  // Column 1 has the bare code, and the widget shows the Shanghai segment, so "sh" is put in front
  // to get the reported symbol. The second argument is the name from column 2.
  EXPECT_EQ("sh" + CellText(table->model(), row, 1), clicks.last().at(0).toString());
  EXPECT_EQ(CellText(table->model(), row, 2), clicks.last().at(1).toString());
}

TEST_F(MarketTable, HidingPausesTheSubjectAndShowingResumesIt) {
  auto stocks = Make(1, stock::kShenzhenAShares);
  auto plates = Make(2);
  plates->SetPlateType(stock::kIndustryPlate);
  auto details = Make(3);
  auto optional = Make(4);
  auto* stockModel = qobject_cast<HSStockMarketModel*>(stocks->Table()->model());
  auto* plateModel = qobject_cast<PlateStockMarketModel*>(plates->Table()->model());
  auto* detailsModel = qobject_cast<PlateDetailsStockModel*>(details->Table()->model());
  auto* optionModel = qobject_cast<OptionStockModel*>(optional->Table()->model());
  ASSERT_TRUE(stockModel && plateModel && detailsModel && optionModel);
  // Each kind of table watches a subject of its own, so the paused state is asked through a
  // function per widget, with that widget's model as the observer.
  const struct {
    QWidget* widget;
    std::function<bool()> paused;
  } cases[] = {
      {stocks.get(), [&] { return GetStockMarket()->IsPaused(stockModel); }},
      {plates.get(), [&] { return GetPlateMarket()->IsPaused(plateModel); }},
      {details.get(), [&] { return GetPlateStockMarket()->IsPaused(detailsModel); }},
      {optional.get(), [&] { return GetOptionalStockMarket()->IsPaused(optionModel); }},
  };
  for (const auto& c : cases) {
    // Checked before the first show as well: creating the table and choosing its segment or plate
    // type must not start its updates.
    EXPECT_TRUE(c.paused()) << c.widget;
    c.widget->show();
    EXPECT_FALSE(c.paused()) << c.widget;
    c.widget->hide();
    EXPECT_TRUE(c.paused()) << c.widget;
  }
}

TEST_F(MarketTable, AnEmptyWatchListShowsTheCompositeIndexWithoutATimer) {
  ASSERT_TRUE(SetAccountList({}));
  auto w = Make(4);
  auto* model = qobject_cast<OptionStockModel*>(w->Table()->model());
  // The empty list arrives while the table is hidden.
  QSignalSpy replies(model, &OptionStockModel::ClickStock);
  // A hidden table's subject is paused, so it is resumed by hand to let the empty list arrive. It
  // is paused again once the answer is in, which leaves the table as a hidden one before the show
  // below.
  GetOptionalStockMarket()->Resume(model, true);
  ASSERT_TRUE(QtWaitFor([&] { return replies.count() > 0; }));
  // The model's signal carries a row, and -1 says there is none to select. The widget's signal of
  // the same name carries a symbol and a name.
  EXPECT_EQ(-1, replies.last().at(0).toInt());
  GetOptionalStockMarket()->Pause(model);
  QSignalSpy clicks(w.get(), &StockMarketPlateTableWidget::ClickStock);
  w->show();
  // There is no wait between the show and this check: the answer is already known, so the index
  // has to be reported within the show itself.
  ASSERT_GE(clicks.count(), 1);
  EXPECT_EQ((QList<QVariant>{"sh000001", "上证指数"}), clicks.first());
  auto* timer = w->findChild<QTimer*>("ShowReportTimer");
  // Either no such timer exists or it is at rest; a running one would mean the report had been put
  // off.
  EXPECT_TRUE(!timer || !timer->isActive());
}

TEST_F(MarketTable, TheMenuAddsAndRemovesThroughTheAccount) {
  auto w = Make(1, stock::kShanghaiAShares);
  ASSERT_TRUE(ShowByCode(w.get()));

  EXPECT_EQ("删除自选", MenuTextAt(w.get(), 0));
  EXPECT_EQ("添加自选", MenuTextAt(w.get(), 2));
  const int before = Updates();
  // The action works on the row of the last right click, here row 2 with sh600002. MenuTextAt
  // closed the menu, but the action can still be triggered.
  w->OptionalAction()->trigger();
  EXPECT_TRUE(QtWaitFor([&] { return ServerList().contains("sh600002"); }));
  EXPECT_EQ(before + 1, Updates());

  // Removing asks first; "否" keeps the symbol.
  EXPECT_EQ("删除自选", MenuTextAt(w.get(), 1));
  // The answer is arranged before the trigger because the prompt comes up during the trigger.
  AnswerPrompt("BtnCancel");
  w->OptionalAction()->trigger();
  EXPECT_EQ(before + 1, Updates());
  AnswerPrompt("BtnOk");
  w->OptionalAction()->trigger();
  EXPECT_TRUE(QtWaitFor([&] { return !ServerList().contains("sh600001"); }));
  QStringList left = ServerList();
  // Sorted so that only the members count, not the order the service keeps. From sh600000 and
  // sh600001, adding sh600002 and removing sh600001 leaves these two.
  left.sort();
  EXPECT_EQ(QStringList({"sh600000", "sh600002"}), left);

  // The shortcuts: Insert on a listed row changes nothing.
  w->Table()->setCurrentIndex(w->Table()->model()->index(0, 2));
  const int afterMenu = Updates();
  w->AddOptionalStock();
  // An unwanted request gives nothing to wait for, so a few rounds of events give it the chance to
  // show up in the count.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(afterMenu, Updates());
  // Delete on an unlisted row asks nothing.
  w->Table()->setCurrentIndex(w->Table()->model()->index(1, 2));
  // Row 1 is sh600001, which the menu removed above, so it is no longer listed. No answer is
  // arranged here, as no prompt is expected.
  w->DeleteOptionalStock(w.get());
  EXPECT_EQ(afterMenu, Updates());
}

TEST_F(MarketTable, AFailedAddIsNotUndoneByTheNextChange) {
  auto w = Make(1, stock::kShanghaiAShares);
  ASSERT_TRUE(ShowByCode(w.get()));
  // Every send fails until the list is read: the user centre's own retry
  // (a scaled second later) must not land the add before the look.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kUpdate, R"("errno":40050)"));
  // The wait below ends when the failing request has reached the service; only then does the look
  // at the stored list say anything about that call.
  const int before = Updates();
  w->Table()->setCurrentIndex(w->Table()->model()->index(2, 2));
  w->AddOptionalStock();
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests(kUpdate, before + 1));
  EXPECT_EQ(QStringList({"sh600000", "sh600001"}), ServerList()) << "the failed call changed nothing";
  // The failure ends before the second add. What is checked from here on is that the list ends up
  // with sh600002 as well as sh600003: the later change may not put back a list without the
  // earlier one.
  ASSERT_TRUE(ServiceEnvironment::Service().ClearFaults());
  w->Table()->setCurrentIndex(w->Table()->model()->index(3, 2));
  w->AddOptionalStock();
  EXPECT_TRUE(QtWaitFor([&] {
    const QStringList list = ServerList();
    return list.contains("sh600002") && list.contains("sh600003") && list.contains("sh600000") &&
           list.contains("sh600001");
  })) << ServerList().join(",").toStdString();
}

TEST_F(MarketTable, TheFirstRightClickReportsTheRowFirst) {
  auto w = Make(1, stock::kShanghaiAShares);
  ASSERT_TRUE(ShowByCode(w.get()));
  // Attached after the table has loaded and been sorted, so the first entry comes from the right
  // click and not from the selection of row 0 at the start.
  QSignalSpy clicks(w.get(), &StockMarketPlateTableWidget::ClickStock);
  EXPECT_EQ("添加自选", MenuTextAt(w.get(), 3));
  ASSERT_GE(clicks.count(), 1);
  EXPECT_EQ((QList<QVariant>{"sh600003", CellText(w->Table()->model(), 3, 2)}), clicks.first());
  EXPECT_EQ(3, w->Table()->currentIndex().row());
  // Later right clicks select the row and open the menu on it.
  EXPECT_EQ("删除自选", MenuTextAt(w.get(), 1));
  EXPECT_EQ(1, w->Table()->currentIndex().row());
}

TEST_F(MarketTable, DoubleClicksEmitOneSignalByKind) {
  auto stocks = Make(1, stock::kShanghaiAShares);
  auto details = Make(3);
  // The constituents table lists the stocks of the current plate, so a plate is made current
  // before the table is shown. The first industry plate serves for this.
  GetCurrentStock()->SetCurrentPlate(GetStockCommon()->GetPlates(stock::kIndustryPlate).at(0).code,
                                     stock::kIndustryPlate);
  stocks->show();
  details->show();
  ASSERT_TRUE(Loaded(stocks.get()));
  ASSERT_TRUE(QtWaitFor([&] {
    const QAbstractItemModel* m = details->Table()->model();
    return m->rowCount() > 0 && CellText(m, 0, 0) != "-";
  }));

  for (StockMarketPlateTableWidget* w : {stocks.get(), details.get()}) {
    QStringList emitted;
    // The connections end with this object. It is declared after `emitted` and so destroyed before
    // it, which means no lambda outlives the list it writes to, and each widget starts with a list
    // of its own.
    QObject context;
    QObject::connect(w, &StockMarketPlateTableWidget::DoubleClickStock, &context, [&] { emitted << "stock"; });
    QObject::connect(w, &StockMarketPlateTableWidget::DoubleStockInfo, &context,
                     [&](const QString&, stock::StockType t) { emitted << "info" + QString::number(t); });
    QObject::connect(w, &StockMarketPlateTableWidget::DoublePlateInfo, &context, [&] { emitted << "plate"; });
    QObject::connect(w, &StockMarketPlateTableWidget::DoubleOptionalInfo, &context, [&] { emitted << "optional"; });
    emit w->Table()->DoubleCilckItem(w->Table()->model()->index(0, 3));
    // The whole list is compared, so a second signal for the same double click fails as well. The
    // 2 in "info2" is the number of the stock type the signal carries.
    EXPECT_EQ(w == stocks.get() ? QStringList{"info2"} : QStringList{"stock"}, emitted);
  }
}

TEST_F(MarketTable, TheGrabShowsTheListPalette) {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  {
    // The inner block destroys the widget before the application's style sheet is taken away
    // again; the sheet is global and would otherwise reach the tests that follow.
    auto w = Make(1, stock::kShanghaiAShares);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(Loaded(w.get(), 10));
    auto* model = w->Table()->model();
    w->Table()->selectRow(1);
    const QImage image = w->Table()->viewport()->grab().toImage();
    // The samples are taken 3 px below the top of a row and 2 px inside column 8, to meet the
    // background and not the grid lines or the text.
    const int y = w->Table()->rowViewportPosition(1) + 3;
    EXPECT_EQ(QColor("#102848"), image.pixelColor(w->Table()->columnViewportPosition(8) + 2, y));
    const int below = w->Table()->rowViewportPosition(model->rowCount() - 1) + 40;
    // The area under the last row can be checked only when the grabbed image reaches that far; a
    // longer list fills the view.
    if (below < image.height()) {
      EXPECT_EQ(QColor("#1c1e22"), image.pixelColor(image.width() / 2, below));
    }
    EXPECT_EQ(QColor("#1c1e22"), image.pixelColor(w->Table()->columnViewportPosition(8) + 2,
                                                  w->Table()->rowViewportPosition(3) + 3));
    // The change column's text takes the colour of its sign.
    auto hasColour = [&](int row, const QColor& colour) {
      const QRect cell = w->Table()->visualRect(model->index(row, 5));
      for (int x = cell.left(); x <= cell.right(); ++x)
        for (int yy = cell.top(); yy <= cell.bottom(); ++yy)
          if (image.pixelColor(x, yy) == colour) return true;
      return false;
    };
    bool rise = false, fall = false;
    // Starts at row 2, past the selected row 1. Either sign is enough in the end, as the rows in
    // view may all rise or all fall.
    for (int r = 2; r < 10; ++r) {
      const QString change = CellText(model, r, 5);
      if (change.startsWith('-')) fall = fall || hasColour(r, QColor("#08f3b3"));
      else if (change != "0.00%" && change != "-") rise = rise || hasColour(r, QColor("#ff3758"));
    }
    EXPECT_TRUE(rise || fall);
  }
  qApp->setStyleSheet(QString());
}

// Under the skin (its table font), at full width: every value in view fits
// its column whole, the units included, so none is cut to "…".
TEST_F(MarketTable, ValuesInViewAreNeverCut) {
  // Declared first so that it outlives the widgets made below, which are then laid out and
  // measured under the skin for their whole life.
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // Sizes the client gives: a list page's table in the default 1000 x 600
  // window and in a 1920 px one; the overview's watch-list tile (type 0), a
  // third of the default window's grid.
  const QSize page(575, 470), wide(1920, 600), tile(298, 150);
  const struct {
    int type;
    QSize size;
  } cases[] = {{1, page}, {1, wide}, {2, page}, {2, wide}, {4, page}, {4, wide}, {0, tile}};
  for (const auto& c : cases) {
    const std::string at = std::to_string(c.type) + " at " + std::to_string(c.size.width());
    std::unique_ptr<StockMarketPlateTableWidget> w;
    if (c.type == 0) {
      w = std::make_unique<StockRankingTableWidget>(shell::DataServiceFactories(), nullptr);
    } else {
      w = Make(c.type, c.type == 1 ? stock::kShanghaiAShares : 0);
      if (c.type == 2) w->SetPlateType(stock::kIndustryPlate);
    }
    w->resize(c.size);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // The watch list and its tile hold just the account's two stocks, so waiting there for ten
    // rows would never end well.
    ASSERT_TRUE(Loaded(w.get(), c.type == 4 || c.type == 0 ? 2 : 10)) << at;
    CustomTableView* table = w->Table();
    const QAbstractItemModel* model = table->model();
    // The room the style gives a cell's text: the column less the grid line
    // and the text margins; a text a fraction wider is elided.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const int grid = table->showGrid() ? 1 : 0;
    // Collects the texts that are too wide instead of stopping at the first, so that a failure
    // names them. It is run repeatedly, because columns may still be widened after the rows have
    // loaded.
    auto cut = [&] {
      QStringList texts;
      const int rows = std::min(model->rowCount(), 10);
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
          if (table->isColumnHidden(column)) continue;
          const QModelIndex index = model->index(row, column);
          // A model may give a cell its own font. What that font leaves unset is taken from the
          // table's, and without a cell font the result is the table's font.
          const QFont font = index.data(Qt::FontRole).value<QFont>().resolve(table->font());
          const QString text = CellText(model, row, column);
          if (QFontMetricsF(font).horizontalAdvance(text) > table->columnWidth(column) - grid - margins) texts << text;
        }
      }
      return texts;
    };
    EXPECT_TRUE(QtWaitFor([&] { return cut().isEmpty(); })) << at << ": " << cut().join(" | ").toStdString();
    // Without a horizontal scroll bar every column must end in the view.
    if (table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
      QStringList widths;
      int right = 0;
      for (int column = 0; column < model->columnCount(); ++column) {
        if (table->isColumnHidden(column)) continue;
        right += table->columnWidth(column);
        widths << QString::number(table->columnWidth(column));
      }
      EXPECT_LE(right, table->viewport()->width()) << at << ": " << widths.join(" ").toStdString();
    }
    // Guards the check above against passing on short placeholders: at least one value in the
    // first ten rows has to carry a unit.
    bool units = false;
    for (int row = 0; row < std::min(model->rowCount(), 10); ++row) {
      for (int column = 0; column < model->columnCount(); ++column) {
        const QString text = CellText(model, row, column);
        units = units || text.endsWith(QString::fromUtf8("亿")) || text.endsWith(QString::fromUtf8("万")) ||
                text.endsWith(QString::fromUtf8("手"));
      }
    }
    if (c.type != 0) {
      EXPECT_TRUE(units) << at << ": values with units are shown";
    }
  }
}

// The empty watch-list tile shows all its headers in the tile's width.
TEST_F(MarketTable, AnEmptyWatchListTileSharesItsWidthAmongItsHeaders) {
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  ASSERT_TRUE(SetAccountList({}));
  StockRankingTableWidget w(shell::DataServiceFactories(), nullptr);
  w.resize(298, 150);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  CustomTableView* table = w.Table();
  const QAbstractItemModel* model = table->model();
  ASSERT_EQ(6, model->columnCount());
  // Sums all six columns. The total has to equal the viewport's width exactly: less would leave a
  // gap at the right, more would push the last header out of view.
  auto right = [&] {
    int sum = 0;
    for (int column = 0; column < model->columnCount(); ++column) sum += table->columnWidth(column);
    return sum;
  };
  EXPECT_TRUE(QtWaitFor([&] { return right() == table->viewport()->width(); }))
      << right() << " in " << table->viewport()->width();
  const QFontMetrics metrics(table->horizontalHeader()->font());
  // The right total alone would allow one column to take the room of another, so each is also held
  // to at least the width of its own label.
  for (int column = 0; column < model->columnCount(); ++column) {
    const QString label = model->headerData(column, Qt::Horizontal).toString();
    EXPECT_GE(table->columnWidth(column), metrics.horizontalAdvance(label)) << label.toStdString();
  }
}

// The watch-list tile in the default window: empty, its body says so in the
// middle; with stocks, only their rows show.
TEST_F(MarketTable, AnEmptyWatchListTileSaysSo) {
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  const struct {
    QStringList list;
    bool notice;
  } cases[] = {{{}, true}, {{"sh600000", "sh600001"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.size());
    ASSERT_TRUE(SetAccountList(c.list));
    StockRankingTableWidget w(shell::DataServiceFactories(), nullptr);
    w.resize(300, 150);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget* body = w.Table()->viewport();
    if (!c.notice) {
      ASSERT_TRUE(Loaded(&w, 2));
      // One more round of events after the rows are in, so that a notice shown late would still be
      // caught. A notice that was never created is as good as a hidden one.
      QCoreApplication::processEvents();
      EXPECT_FALSE(w.EmptyNotice() && w.EmptyNotice()->isVisible());
      continue;
    }
    // Drawn: the body holds lit pixels, and they sit around its middle.
    const QColor background("#000000");
    // Unites a 1 x 1 rectangle for each pixel that differs from the background, which gives the
    // bounding box of what is drawn. It stays empty as long as the body is plain, and the wait
    // below relies on that.
    auto lit = [&] {
      const QImage image = body->grab().toImage();
      QRect box;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
      return box;
    };
    ASSERT_TRUE(QtWaitFor([&] { return !lit().isEmpty(); }));
    const QRect box = lit();
    // Glyphs do not fill their advance evenly and both halvings round, so the drawn text may sit
    // up to 3 px off the middle.
    EXPECT_LE(std::abs(box.center().x() - body->width() / 2), 3) << box.x() << "," << box.width();
    EXPECT_LE(std::abs(box.center().y() - body->height() / 2), 3) << box.y() << "," << box.height();
    ASSERT_NE(w.EmptyNotice(), nullptr);
    EXPECT_EQ(w.EmptyNotice()->text(), QString::fromUtf8("暂无自选股"));
    // The notice could be centred and still be clipped, so its text is also measured against the
    // label's width.
    EXPECT_LE(QFontMetrics(w.EmptyNotice()->font()).horizontalAdvance(w.EmptyNotice()->text()),
              w.EmptyNotice()->width());
  }
}

// ---- rankings ----

class Ranking : public ::testing::Test {
 protected:
  // Resets the faults only. The account's watch list stays as the last test left it, so a test
  // here may not count on its contents.
  void SetUp() override { ServiceEnvironment::Service().ClearFaults(); }
};

TEST_F(Ranking, APlainRankingFillsItsTileAtTheFirstPaint) {
  // `visible` is how many rows the tile has room for, `rows` how many the model takes. They part
  // at 900 px, where 39 rows fit but the ranking stops at 20. At 10 and 0 px there is no room for
  // a row, and the model stays empty.
  const struct {
    int height;
    bool fiveMinute;
    int visible;
    int rows;
  } cases[] = {{200, false, 8, 8}, {200, true, 8, 8}, {900, true, 39, 20}, {10, false, 0, 0}, {0, false, 0, 0}};
  for (const auto& c : cases) {
    // A tile placed by hand, as a grid cell would be, whatever the table's own minimum.
    QWidget host;
    host.resize(500, 1000);
    auto* w = new StockRankingTableWidget(shell::DataServiceFactories(), stock::kShanghaiAShares, c.fiveMinute, false, &host);
    w->setGeometry(0, 0, 400, c.height);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // A tile too low for its header may get no paint from Qt: paint it here.
    QPaintEvent paint(QRect(0, 0, 1, 1));
    // sendEvent delivers before it returns, so an event on the stack will do, and the widget runs
    // its paint handling even where Qt would see nothing to paint.
    QApplication::sendEvent(w, &paint);
    ASSERT_TRUE(QtWaitFor([&] { return w->VisibleRows() == c.visible && w->Table()->model()->rowCount() == c.rows; }))
        << c.height << " " << c.fiveMinute;
    if (c.rows > 0) {
      // Rows can exist before their data; a code in the last one shows that the reply covered the
      // whole tile.
      EXPECT_TRUE(QtWaitFor([&] { return !w->StockRankingModel()->GetRowCode(c.rows - 1).isEmpty(); }));
    }
    // Later resizes keep it.
    w->setGeometry(0, 0, 400, c.height + 100);
    w->grab();
    // The view reports its visible rows once the resize has settled.
    auto* settle = w->Table()->findChild<QTimer*>("SectionSettleTimer");
    EXPECT_TRUE(QtWaitFor([&] { return !settle || !settle->isActive(); }));
    EXPECT_EQ(c.rows, w->Table()->model()->rowCount()) << c.height;
  }
}

// The columns stretch over a wide tile; a narrow one does not squeeze them.
TEST_F(Ranking, ColumnsKeepTheirWidthsInANarrowTile) {
  // The tile is 120 px wide, so two columns of 67 px (134 px) already overflow it. A plateType of
  // 0 stands for the stock ranking, and the others are cast to PlateType to pick the constructor
  // for plates.
  const struct {
    int plateType;
    int column;
    int width;
  } cases[] = {{0, 0, 67}, {0, 3, 67}, {stock::kIndustryPlate, 0, 67}, {stock::kIndustryPlate, 5, 67}};
  for (const auto& c : cases) {
    QWidget host;
    host.resize(300, 300);
    StockRankingTableWidget* w =
        c.plateType ? new StockRankingTableWidget(shell::DataServiceFactories(), static_cast<stock::PlateType>(c.plateType), false, false, &host)
                    : new StockRankingTableWidget(shell::DataServiceFactories(), stock::kShanghaiAShares, false, false, &host);
    w->setGeometry(0, 0, 120, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(c.width, w->Table()->columnWidth(c.column)) << c.plateType << " " << c.column;
  }
}

// The panorama's rankings in a third of the default window (the six
// columns are wider than the tile) scroll sideways to their last column;
// maximised, the columns fit and no bar shows.
TEST_F(Ranking, APanoramaTileReachesItsLastColumn) {
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  const QSize tile(300, 150), maximised(617, 300);
  const struct {
    const char* name;
    int plateType;
    bool fiveMinute;
    QSize size;
  } cases[] = {{"industry", stock::kIndustryPlate, false, tile},  {"concept", stock::kConceptPlate, false, tile},
               {"Shanghai", 0, false, tile},                        {"five-minute", 0, true, tile},
               {"industry maximised", stock::kIndustryPlate, false, maximised}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto services = shell::DataServiceFactories();
    std::unique_ptr<StockRankingTableWidget> w =
        c.plateType ? std::make_unique<StockRankingTableWidget>(services, static_cast<stock::PlateType>(c.plateType),
                                                                false, false, nullptr)
                    : std::make_unique<StockRankingTableWidget>(services, stock::kShanghaiAShares, c.fiveMinute,
                                                                false, nullptr);
    w->resize(c.size);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(Loaded(w.get(), 5));
    CustomTableView* table = w->Table();
    const int last = table->model()->columnCount() - 1;
    auto right = [&] {
      int sum = 0;
      for (int column = 0; column <= last; ++column) sum += table->columnWidth(column);
      return sum;
    };
    // The size alone tells the maximised case. There the columns have to fit and the sideways
    // check does not apply.
    if (c.size == maximised) {
      EXPECT_LE(right(), table->viewport()->width());
      EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
      continue;
    }
    // If the columns fitted the small tile, the last one would be in view without scrolling and
    // the checks below would pass for nothing.
    ASSERT_GT(right(), table->viewport()->width());
    ASSERT_TRUE(QtWaitFor([&] { return table->horizontalScrollBar()->isVisible(); }));
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    // Positions are relative to the viewport. At the far end of the scroll bar the last column
    // must end inside the view and also start inside it, so it can be read whole.
    EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last), table->viewport()->width());
    EXPECT_GE(table->columnViewportPosition(last), 0);
  }
}

TEST_F(Ranking, APoolRankingFollowsTheCurrentIndex) {
  GetCurrentStock()->SetCurrentStock(L"sh600000", 0);
  StockRankingTableWidget w(shell::DataServiceFactories(), 0, false, true, nullptr);
  w.resize(300, 130);
  w.show();
  HSStockRankingModel* model = w.StockRankingModel();
  QCoreApplication::processEvents();
  // The current symbol is a stock, not an index, so the ranking still has the segment 0 it was
  // created with.
  EXPECT_EQ(0, model->GetStockType());

  // The cases build on each other, since the segment stays until an index brings another. sh000001
  // and sz399001 switch it and cause a request. sh000016 keeps Shanghai and asks nothing, and so
  // does the symbol sz000001, although its prefix is Shenzhen's.
  const struct {
    const wchar_t* symbol;
    int segment;
    bool asks;
  } cases[] = {
      {L"sh000001", stock::kShanghaiAShares, true},
      {L"sz399001", stock::kShenzhenAShares, true},
      {L"sh000001", stock::kShanghaiAShares, true},
      {L"sh000016", stock::kShanghaiAShares, false},
      {L"sz000001", stock::kShanghaiAShares, false},
  };
  for (const auto& c : cases) {
    const int before = ServiceEnvironment::Service().RequestCount(kStockRank);
    // Indexes and stocks are made current through different calls. The prefix is part of the
    // decision: sh000001 and sz000001 share their digits.
    if (stock::CheckSymbol(c.symbol) == stock::kIndexSymbol)
      GetCurrentStock()->SetCurrentIndex(c.symbol, 0);
    else
      GetCurrentStock()->SetCurrentStock(c.symbol, 0);
    ASSERT_TRUE(QtWaitFor([&] { return GetCurrentStock()->GetCurrentItem().symbol == c.symbol; }));
    // When nothing is to be sent there is no event to wait for, so a few rounds of events let an
    // unwanted request show itself first.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(c.segment, model->GetStockType()) << QString::fromWCharArray(c.symbol).toStdString();
    if (c.asks) {
      EXPECT_TRUE(ServiceEnvironment::Service().WaitForRequests(kStockRank, before + 1));
      // The next case starts only when the fifth and last row has its data, so a late reply for
      // this segment cannot be taken for the next one's.
      ASSERT_TRUE(QtWaitFor([&] { return !model->GetRowCode(4).isEmpty(); }));
    } else {
      EXPECT_EQ(before, ServiceEnvironment::Service().RequestCount(kStockRank));
    }
  }
  EXPECT_EQ(5, model->rowCount());
}

TEST_F(Ranking, AClickClearsTheOtherTablesSelection) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* a = new StockRankingTableWidget(shell::DataServiceFactories(), stock::kShanghaiAShares, false, false, &host);
  auto* b = new StockRankingTableWidget(shell::DataServiceFactories(), stock::kShenzhenAShares, false, false, &host);
  layout->addWidget(a);
  layout->addWidget(b);
  host.resize(400, 400);
  host.show();
  // A click needs a row under it, so both tables have to reach row 2 before the first click.
  for (auto* t : {a, b})
    ASSERT_TRUE(QtWaitFor([&] { return !t->StockRankingModel()->GetRowCode(2).isEmpty(); }));
  QTest::mouseClick(a->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    a->Table()->visualRect(a->Table()->model()->index(1, 1)).center());
  // The selected table is one value shared by all rankings. A click in another table replaces it,
  // and the table that held it loses its selection.
  EXPECT_EQ(a, StockRankingTableWidget::GetSelectedTable());
  QTest::mouseClick(b->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    b->Table()->visualRect(b->Table()->model()->index(2, 1)).center());
  EXPECT_EQ(b, StockRankingTableWidget::GetSelectedTable());
  EXPECT_TRUE(a->Table()->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_FALSE(b->Table()->selectionModel()->selectedIndexes().isEmpty());
  // The shared pointer has to be cleared when its table goes; otherwise the next click would clear
  // the selection of a deleted widget.
  delete b;
  EXPECT_EQ(nullptr, StockRankingTableWidget::GetSelectedTable());
}

TEST_F(Ranking, APlateRowDoubleClickGivesThePlateThenTheSymbol) {
  StockRankingTableWidget w(shell::DataServiceFactories(), stock::kConceptPlate, false, false, nullptr);
  w.resize(500, 200);
  w.show();
  ASSERT_TRUE(QtWaitFor([&] { return !w.PlateRankingModel()->GetRowCode(0).isEmpty(); }));
  QStringList order;
  // Both handlers write to one list, so it records the order of the signals as well as their
  // contents. The 2 expected below is the number of the concept plate type.
  QObject::connect(&w, &StockMarketPlateTableWidget::DoublePlateInfo, [&](const QString& s, stock::PlateType t) {
    order << "plate:" + s + ":" + QString::number(t);
  });
  QObject::connect(&w, &StockMarketPlateTableWidget::DoubleClickStock, [&](const QString& s) { order << "stock:" + s; });
  const QString code = w.PlateRankingModel()->GetRowCode(0);
  emit w.Table()->DoubleCilckItem(w.Table()->model()->index(0, 0));
  EXPECT_EQ(QStringList({"plate:" + code + ":2", "stock:" + code}), order);
}

TEST_F(Ranking, HidingPausesItsOwnSubjectInstance) {
  StockRankingTableWidget pool(shell::DataServiceFactories(), stock::kShanghaiAShares, true, true, nullptr);
  StockRankingTableWidget plain(shell::DataServiceFactories(), stock::kShanghaiAShares, true, false, nullptr);
  for (StockRankingTableWidget* w : {&pool, &plain}) {
    // Segment, five-minute flag and pool flag together pick the subject. The two widgets differ in
    // the pool flag alone, so each has to pause the instance that belongs to it.
    IStockRanking* subject = GetStockRanking(stock::kShanghaiAShares, true, w == &pool);
    // The subject knows its observers by this interface, so the model is passed as that base and
    // not as the model class.
    auto* observer = static_cast<IUpdate1<StockMarketSummaries>*>(w->StockRankingModel());
    EXPECT_TRUE(subject->IsPaused(observer));
    w->show();
    EXPECT_FALSE(subject->IsPaused(observer));
    w->hide();
    EXPECT_TRUE(subject->IsPaused(observer));
  }
}

// ---- the right panels ----

class Panels : public MarketTable {};

// Derives from MarketTable for its SetUp: each panel test starts with a watch list of two stocks
// and no plate in it, which the Insert and Delete checks need.
TEST_F(Panels, TabsAndHeight) {
  IndexRightPanelWidget index(shell::DataServiceFactories());
  PlateStockRightPanelWidget plate(shell::DataServiceFactories(), true);
  EXPECT_EQ(157, index.height());
  EXPECT_EQ(157, plate.height());
  EXPECT_EQ("IndexRight", index.objectName());
  EXPECT_EQ("PanelWidget", plate.objectName());
  const struct {
    QWidget* panel;
    QStringList texts;
  } cases[] = {{&index, {"涨跌排行", "5分钟涨跌"}}, {&plate, {"板块涨幅榜"}}};
  for (const auto& c : cases) {
    QStringList texts;
    QString checked;
    // The search covers all levels below the panel. The texts are compared in the order found, and
    // the first tab has to be the checked one.
    for (ToolBarButton* b : c.panel->findChildren<ToolBarButton*>()) {
      texts << b->text();
      if (b->isChecked()) checked = b->text();
    }
    EXPECT_EQ(c.texts, texts);
    EXPECT_EQ(c.texts.first(), checked);
  }
  EXPECT_EQ("right", index.ChangeTable()->Table()->property("BackColor").toString());
}

TEST_F(Panels, KeysActOnThePlateTableOnlyWithTheFocusInIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* panel = new PlateStockRightPanelWidget(shell::DataServiceFactories(), true, &window);
  layout->addWidget(edit);
  layout->addWidget(panel);
  window.resize(320, 220);
  window.show();
  window.activateWindow();
  // Key events follow the focus, and a widget gets it only in an active window, so the test cannot
  // go on without one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  StockRankingTableWidget* table = panel->PlateTable();
  // An industry plate as the current symbol picks the industry ranking.
  table->SetCurrentSymbol(L"bk100001");
  ASSERT_TRUE(QtWaitFor([&] { return !table->PlateRankingModel()->GetRowCode(1).isEmpty(); }));
  EXPECT_EQ(stock::kIndustryPlate, table->PlateRankingModel()->GetPlateType());
  QSignalSpy opened(panel, &PlateStockRightPanelWidget::DoubleCilckStock);

  // A current row is set while the focus is elsewhere. Return and Insert in the edit would then
  // have a plate to act on, so nothing happening is due to the focus and not to a missing row.
  table->Table()->setCurrentIndex(table->Table()->model()->index(1, 0));
  const QString code = table->PlateRankingModel()->GetRowCode(1);
  const int before = Updates();
  edit->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(0, opened.count());
  EXPECT_EQ(before, Updates());

  table->Table()->setFocus();
  // The Enter key of the keypad and the main Return key have different key codes, so both are
  // tried; each has to open the plate once.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(1, opened.count());
  EXPECT_EQ(code, opened.first().at(0).toString());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(2, opened.count());

  // Insert adds the plate once; a second Insert sends nothing; Delete asks.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  EXPECT_TRUE(QtWaitFor([&] { return ServerList().contains(code); }));
  EXPECT_EQ(before + 1, Updates());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(before + 1, Updates());
  // As with the menu, the answer is set up before the key, since the prompt appears while the key
  // is being handled.
  AnswerPrompt("BtnOk");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_TRUE(QtWaitFor([&] { return !ServerList().contains(code); }));
  // Two requests in all since `before`: one for the first Insert and one for the confirmed Delete.
  EXPECT_EQ(before + 2, Updates());
}

TEST_F(Panels, BothIndexTabsForwardADoubleClick) {
  IndexRightPanelWidget panel(shell::DataServiceFactories());
  panel.show();
  // Both tabs follow the current index, so a Shenzhen index has to move both tables to the
  // Shenzhen segment, the one in the hidden tab too.
  GetCurrentStock()->SetCurrentIndex(L"sz399001", 0);
  QSignalSpy opened(&panel, &IndexRightPanelWidget::DoubleClickStock);
  for (StockRankingTableWidget* t : {panel.ChangeTable(), panel.FiveMinuteTable()}) {
    ASSERT_TRUE(QtWaitFor([&] { return t->StockRankingModel()->GetStockType() == stock::kShenzhenAShares; }));
    // The table in the tab not shown has its subject paused and would never get rows. Resuming the
    // subject by hand loads it without switching tabs.
    GetStockRanking(stock::kShenzhenAShares, t == panel.FiveMinuteTable(), true)
        ->Resume(static_cast<IUpdate1<StockMarketSummaries>*>(t->StockRankingModel()), true);
    ASSERT_TRUE(QtWaitFor([&] { return !t->StockRankingModel()->GetRowCode(0).isEmpty(); }));
    emit t->Table()->DoubleCilckItem(t->Table()->model()->index(0, 0));
    ASSERT_FALSE(opened.isEmpty());
    // Taking the entry out of the spy leaves the check for the second table to that table's own
    // signal.
    EXPECT_EQ(t->StockRankingModel()->GetRowCode(0), opened.takeLast().at(0).toString());
  }
}

}  // namespace
