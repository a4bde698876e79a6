// The market table models against the local service's market world.  Replies
// that must arrive at a chosen moment are handed to the model's observer on
// the GUI thread, as the subject would, with the models left paused so that
// the subjects send them nothing of their own.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/quotes/OptionStockModel.h"
#include "marketviews/quotes/PlateDetailsStockModel.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "marketviews/quotes/RankingModels.h"
#include "messages/UserMessages.h"
#include "base/Dispatcher.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"
#include "usercenter/UserCenter.h"

namespace {

// Friday 2024-01-05, 10:00 China time.
constexpr int64_t kFriday10 = 1704420000;

// Starts one local service for all tests of the program and takes it down after the last. The
// service and the program get the same clock, so time-dependent answers agree on both sides.
class QuotesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new testsupport::LocalService({"--now=" + std::to_string(kFriday10)}));
    ASSERT_TRUE(service_->Running());
    // Comes before Init, so that the stock data is asked of the local service and not of whatever
    // address was set before.
    service_->ApplyToEnvironment();
    common::SyncServerTime(kFriday10);
    // Atomic because the callback may run on another thread than this one, which keeps running
    // events until the flag is set. Tests need the loaded lists, since row counts come from them.
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return ready.load(); }));
  }
  // The markets and the user center go first, while the service they talk to is still running.
  void TearDown() override {
    DestroyStockMarket();
    DestroyUserCenter();
    service_.reset();
  }

 private:
  std::unique_ptr<testsupport::LocalService> service_;
};

QUORVANE_TEST_ENVIRONMENT(new QuotesEnvironment);

// Each test writes a program log of its own (in its own home folder).
class QuotesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLog(L"Hollorin", L"Quorvane", L"quotestest"); }
  void TearDown() override { CloseProgramLog(); }
};
// Empty on purpose: these classes only give the tests their suite names and share the log handling
// of QuotesTest.
class StockModelBase : public QuotesTest {};
class StockListModel : public QuotesTest {};
class Rankings : public QuotesTest {};
class WatchListModel : public QuotesTest {};
class Plates : public QuotesTest {};

// Runs what has been posted to the GUI thread, three rounds: what runs may post more.
void RunPostedRounds() {
  // A single round would miss work that is posted by the work just run. What a third round posts
  // stays in the queue.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

QString Text(const QAbstractItemModel& model, int row, int column) {
  return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// Gives "#rrggbb" in lower case. A cell without a colour yields an invalid QColor, whose name is
// "#000000", so it cannot pass for one of the greys used here.
QString Colour(const QAbstractItemModel& model, int row, int column) {
  return model.data(model.index(row, column), Qt::ForegroundRole).value<QColor>().name();
}

QStringList Headers(const QAbstractItemModel& model) {
  QStringList labels;
  for (int c = 0; c < model.columnCount(); ++c) labels << model.headerData(c, Qt::Horizontal).toString();
  return labels;
}

// Sets only the price, the ratio and the difference, and they agree: a change of 1 percent on 10
// is 0.1, or change / 10. The figures left unset let tests see the "-" placeholder.
StockMarketItem Quote(const std::wstring& symbol, double change) {
  StockMarketItem item;
  item.type = stock::kStockSymbol;
  item.symbol = symbol;
  item.name = L"名" + symbol;
  item.last.Set(10);
  item.change.Set(change);
  item.diff.Set(change / 10);
  return item;
}

// Row i gets the symbol sh60(1000 + from + i), and its change cycles through -1, 0 and 1. So row 0
// falls, row 1 is flat and row 2 rises. `from` gives replies different symbols, to tell whose rows
// arrived.
StockMarketItems Quotes(int count, int from = 0) {
  StockMarketItems items;
  for (int i = 0; i < count; ++i) items.push_back(Quote(L"sh60" + std::to_wstring(1000 + from + i), i % 3 - 1.0));
  return items;
}

// The (first, last) rows of every dataChanged.
std::vector<std::pair<int, int>> Changes(const QSignalSpy& spy) {
  std::vector<std::pair<int, int>> ranges;
  for (const QList<QVariant>& args : spy)
    ranges.emplace_back(args[0].toModelIndex().row(), args[1].toModelIndex().row());
  return ranges;
}

// Asks the market subject what it holds for this model, which is what the next request will be
// made from. Without a key the check fails and the default key is returned.
StockRangeRankingTarget StockKey(QuoteListModel* model) {
  StockRangeRankingTarget key;
  EXPECT_TRUE(GetStockMarket()->GetKey(model, &key));
  return key;
}

// ---------------------------------------------------------------------------
// The base, through a small model of its own.

class GridModel : public StockModel {
 public:
  GridModel(int rows, int columns) : StockModel(shell::DataServiceFactories()) {
    SetRowCount(rows);
    SetColumnCount(columns);
    SetHeaderLabels({"a", "b", "c"});
  }
  using StockModel::GetOptionalColor;
  // index() returns an invalid index for rows or columns out of range. createIndex does not check,
  // so a test can build an index with just one part at -1.
  QModelIndex createIndexForTest(int row, int column) const { return createIndex(row, column); }

 protected:
  QString GetItemText(int row, int column) const override { return QString("%1,%2").arg(row).arg(column); }
};

TEST_F(StockModelBase, RolesOfCellsAndHeaders) {
  GridModel model(4, 3);
  // The tester follows the model's signals and ends the program on the first breach of the item
  // model rules, so it guards each change made after this line.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QModelIndex cell = model.index(1, 2);
  EXPECT_EQ("1,2", model.data(cell, Qt::DisplayRole).toString());
  // 132 is Qt::AlignCenter: 4 for the horizontal and 128 for the vertical centre.
  EXPECT_EQ(132, model.data(cell, Qt::TextAlignmentRole).toInt());
  EXPECT_EQ("#cccccc", model.data(cell, Qt::ForegroundRole).value<QColor>().name());
  EXPECT_TRUE(model.data(cell, Qt::FontRole).canConvert<QFont>());

  // A row or a column of -1: no text, font or colour; alignment follows the column alone.
  struct Case {
    int row, column;
    bool alignment;
  };
  for (const Case& c : {Case{-1, 0, true}, Case{0, -1, false}, Case{-1, -1, false}}) {
    const QModelIndex index = model.createIndexForTest(c.row, c.column);
    for (int role : {Qt::DisplayRole, Qt::FontRole, Qt::ForegroundRole})
      EXPECT_FALSE(model.data(index, role).isValid()) << c.row << "," << c.column << " role " << role;
    EXPECT_EQ(c.alignment, model.data(index, Qt::TextAlignmentRole).isValid());
  }

  EXPECT_FALSE(model.data(model.index(2, 0), Qt::BackgroundRole).isValid());  // hover row -1
  model.SetHoverRow(2);
  // Only the hovered row gets a background; the rows around it must stay without one.
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(row == 2, model.data(model.index(row, 1), Qt::BackgroundRole).isValid()) << row;

  EXPECT_EQ("c", model.headerData(2, Qt::Horizontal).toString());
  EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
  // 0 is Qt::AscendingOrder. Section 7 lies beyond the three columns and still answers, unlike the
  // label, which is invalid there.
  for (int section : {0, 2, 7}) EXPECT_EQ(0, model.headerData(section, Qt::Horizontal, Qt::InitialSortOrderRole));
  EXPECT_EQ(132, model.headerData(1, Qt::Vertical, Qt::TextAlignmentRole).toInt());

  model.AddSortKey(1, 9);
  model.AddSortKey(1, 5);  // the first key stays
  EXPECT_EQ(9, model.GetSortKey(1));
  // A column without a sort key reads as 0.
  EXPECT_EQ(0, model.GetSortKey(0));
}

// Counts the watch-list messages the dispatcher hands out (they arrive
// through the GUI thread's queue).
class AnnouncedMessages {
 public:
  AnnouncedMessages() {
    base::DispatcherInstance().Register<OptionalStockMessage>([this](OptionalStockMessage*) { ++count_; }, this);
  }
  // The lambda uses this object, so the registration has to end with it. The same owner pointer is
  // passed as in the constructor, which is how the dispatcher finds the entry.
  ~AnnouncedMessages() { base::DispatcherInstance().Unregister(OptionalStockMessage::kType, this); }
  // Waiting runs the event queue, and the messages come through that queue, so the plain int is
  // enough.
  bool WaitFor(int n) {
    return testsupport::QtWaitFor([&] { return count_ >= n; });
  }

 private:
  int count_ = 0;
};

TEST_F(StockModelBase, AWatchListChangeRepaintsTheWindowInsideTheRows) {
  GetUserOptionalStock()->UpdateStockSymbols({L"sh600000"});
  EXPECT_EQ("#fdc328", GridModel(1, 1).GetOptionalColor(L"sh600000").name());
  EXPECT_EQ("#cccccc", GridModel(1, 1).GetOptionalColor(L"sh600001").name());

  struct Case {
    int rows, first, last;
    std::vector<std::pair<int, int>> repainted;
  };
  const Case cases[] = {
      {5, 0, 0, {{0, 0}}},
      {5, 2, 40, {{2, 4}}},  // a window past the end stops at the last row
      {0, 0, 30, {}},        // no rows: nothing
  };
  for (const Case& c : cases) {
    GridModel model(c.rows, 3);
    // Also covers the empty model: a repaint with rows that do not exist would be caught here.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The window is what the view shows. With five rows and a window of 2 .. 40, the repaint must
    // end at row 4.
    model.SetFirstRow(c.first);
    model.SetLastRow(c.last);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    AnnouncedMessages announced;
    GetUserOptionalStock()->AddStockSymbol(L"sz000001");
    // Taking the symbol out again restores the list for the next case and gives a second message.
    GetUserOptionalStock()->RemoveStockSymbol(L"sz000001");
    ASSERT_TRUE(announced.WaitFor(2));
    std::vector<std::pair<int, int>> expected;
    // Adding and removing are two changes, and each repaints the window once, so every range is
    // expected twice.
    for (const auto& range : c.repainted) expected.insert(expected.end(), 2, range);
    EXPECT_EQ(expected, Changes(changed)) << c.rows << " rows, window " << c.first << ".." << c.last;
    // A repaint spans all three columns, 0 to 2, whichever of them shows the watch-list colour.
    for (const QList<QVariant>& args : changed) {
      EXPECT_EQ(0, args[0].toModelIndex().column());
      EXPECT_EQ(2, args[1].toModelIndex().column());
    }
  }
  {
    // Made and destroyed within the block. The change announced afterwards would reach freed
    // memory if the model had not taken itself off the dispatcher.
    GridModel gone(5, 3);
  }
  AnnouncedMessages announced;
  GetUserOptionalStock()->AddStockSymbol(L"sz000002");  // a destroyed model hears nothing
  ASSERT_TRUE(announced.WaitFor(1));
  // The watch-list is shared by all tests of the program, so it is left empty for the next one.
  GetUserOptionalStock()->UpdateStockSymbols({});
}

// ---------------------------------------------------------------------------
// The stock list.

TEST_F(StockListModel, ColumnsAndSortKeys) {
  HSStockMarketModel model(shell::DataServiceFactories());
  EXPECT_EQ(QStringList({"序", "代码", "名称", "最新", "涨跌幅", "涨跌额", "换手率%", "成交额", "成交量", "买入价",
                         "卖出价", "市盈率", "最高价", "最低价", "开盘价", "昨收价", "振幅", "市值", "量比", "委比"}),
            Headers(model));
  int column = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  // The list starts sorted by the change ratio, largest first, before a user has clicked a header.
  // As sort types, 1 stands for ascending and 2 for descending.
  model.GetSortOrder(column, order);
  EXPECT_EQ(4, column);
  EXPECT_EQ(Qt::DescendingOrder, order);
  EXPECT_EQ(4, model.GetCurrentSortKey());
  EXPECT_EQ(2, model.GetSortType());

  // Without a segment the model asks for nothing, and there would be no key to read below.
  model.SetStockType(stock::kShanghaiAShares);
  // Pairs of column and server sort key. The two numberings differ: the last three columns 17, 18
  // and 19 map to 19, 17 and 18, so a column number must not be sent as it is.
  const std::pair<int, int> sorts[] = {{17, 19}, {18, 17}, {19, 18}, {9, 6}, {1, 1}, {6, 8}};
  for (const auto& s : sorts) {
    model.UpdateSortOrderModel(s.first, Qt::AscendingOrder);
    const StockRangeRankingTarget key = StockKey(&model);
    EXPECT_EQ(s.second, key.sortKey) << Headers(model)[s.first].toStdString();
    EXPECT_EQ(1, key.sortType);
  }
}

TEST_F(StockListModel, TheWindowIsClampedToTheSegmentAndNothingIsAskedWithoutOne) {
  HSStockMarketModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The window is remembered although no segment is set, and it takes effect with SetStockType
  // below.
  model.UpdateSectionModel(0, 30);
  StockRangeRankingTarget key;
  EXPECT_FALSE(GetStockMarket()->GetKey(&model, &key));  // no segment yet

  const int rows = static_cast<int>(GetStockCommon()->GetStocks(stock::kShanghaiAShares).size());
  // More than 40 rows, so that the windows 0 .. 30 and 10 .. 25 fit and any clamping seen comes
  // from the wide window alone.
  ASSERT_GT(rows, 40);
  model.SetStockType(stock::kShanghaiAShares);
  EXPECT_EQ(rows, model.rowCount());
  key = StockKey(&model);
  EXPECT_EQ(stock::kShanghaiAShares, key.stockType);
  EXPECT_EQ(0, key.start);
  // The window names its last row, the key one past it: rows 0 .. 30 become start 0 and end 31.
  EXPECT_EQ(31, key.end);
  EXPECT_EQ(1, testsupport::CountInLog(L"切换分类后股票列表请求行 0 至 31"));
  // Both ends are out of range: -5 becomes 0, and the far end stops at the last row, so the key's
  // end equals the row count.
  model.UpdateSectionModel(-5, rows + 1000);
  key = StockKey(&model);
  EXPECT_EQ(0, key.start);
  EXPECT_EQ(rows, key.end);
  EXPECT_EQ(1, testsupport::CountInLog(L"股票列表请求行 0 至 " + std::to_wstring(rows)));
  EXPECT_EQ(rows - 1, model.GetLastRow());

  // Scrolled down, then a new segment: the window keeps its height at the top.
  model.UpdateSectionModel(10, 25);
  model.SetStockType(stock::kShenzhenAShares);
  key = StockKey(&model);
  EXPECT_EQ(stock::kShenzhenAShares, key.stockType);
  EXPECT_EQ(0, key.start);
  // The window 10 .. 25 is 16 rows high. After the change it lies at 0 .. 15, which gives the end
  // 16.
  EXPECT_EQ(16, key.end);
}

TEST_F(StockListModel, AReplyFillsItsOwnWindowOnlyWithOneRepaint) {
  HSStockMarketModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetStockType(stock::kAllAShares);
  // The window ends at row 129, so more rows than that are needed or it would be clamped.
  ASSERT_GT(model.rowCount(), 130);
  model.UpdateSectionModel(100, 129);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The reply is only queued here. It reaches the cache when the posted events run.
  model.OnUpdate(Quotes(10));
  RunPostedRounds();
  // One repaint for the whole window, though only ten of its thirty rows came: the rows that stay
  // empty are part of it.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{100, 129}}), Changes(changed));
  EXPECT_EQ(10, model.CachedRows());
  EXPECT_EQ(1, testsupport::CountInLog(L"股票列表返回行 100 至 130"));
  EXPECT_EQ("601000", Text(model, 100, 1));
  EXPECT_EQ("601009", Text(model, 109, 1));
  // Rows not loaded: the running number, "-" elsewhere.
  for (int row : {99, 110, 129}) {
    // Row 99 lies before the window, 110 just after the ten rows received, and 129 at the window's
    // end. None may hold data.
    EXPECT_EQ(QString::number(row + 1), Text(model, row, 0));
    for (int column = 1; column < 20; ++column) EXPECT_EQ("-", Text(model, row, column)) << row << "," << column;
  }
  // Rise, fall and unchanged by the change ratio; the name by the watch-list.
  EXPECT_EQ("#08f3b3", Colour(model, 100, 3));
  // Quotes gives the second row a change of 0 and the third a change of 1, so row 101 is grey and
  // row 102 red. Column 6 of the rising row stays grey: the turnover rate takes no colour.
  EXPECT_EQ("#cccccc", Colour(model, 101, 4));
  EXPECT_EQ("#ff3758", Colour(model, 102, 5));
  EXPECT_EQ("#cccccc", Colour(model, 102, 6));
  // Symbol sh601002 is the third of the reply and therefore stands in row 102.
  GetUserOptionalStock()->UpdateStockSymbols({L"sh601002"});
  EXPECT_EQ("#fdc328", Colour(model, 102, 2));
  EXPECT_EQ("#cccccc", Colour(model, 103, 2));
  GetUserOptionalStock()->UpdateStockSymbols({});
}

TEST_F(StockListModel, AReplyQueuedForAnotherKeyIsDropped) {
  HSStockMarketModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // InitFirstRow tells the view that a new segment has its first rows, ResetClickRow that the
  // clicked row must be set again. Both have to wait for a reply that fits the current key.
  QSignalSpy first(&model, &StockModel::InitFirstRow);
  QSignalSpy reset(&model, &StockModel::ResetClickRow);
  model.SetStockType(stock::kShanghaiAShares);
  model.UpdateSectionModel(0, 29);

  // Each step changes the key after a reply was queued for the old one.
  const std::vector<std::function<void()>> moves = {
      [&] { model.UpdateSectionModel(40, 69); },
      [&] { model.UpdateSortOrderModel(3, Qt::AscendingOrder); },
      [&] { model.SetStockType(stock::kShenzhenAShares); },
  };
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // Each reply has symbols of its own and fits the key of this moment. The move then changes
    // window, order or segment before the queue runs, so the reply no longer matches and must
    // leave the cache empty.
    model.OnUpdate(Quotes(30, 100 * static_cast<int>(i)));
    moves[i]();
    RunPostedRounds();
    EXPECT_EQ(0, model.CachedRows()) << "move " << i;
  }
  EXPECT_EQ(0, first.count());  // only a reply of the new segment settles it
  EXPECT_EQ(0, reset.count());

  // Two fitting replies in a row: the first settles both signals, and the second must not send
  // them again.
  model.OnUpdate(Quotes(30));
  model.OnUpdate(Quotes(30));
  RunPostedRounds();
  EXPECT_EQ(30, model.CachedRows());
  EXPECT_EQ(1, first.count());
  EXPECT_EQ(1, reset.count());  // the sort change, once
  EXPECT_EQ("601000", Text(model, 0, 1));
}

TEST_F(StockListModel, MarksAndRowsAskedBeforeTheyArrive) {
  HSStockMarketModel model(shell::DataServiceFactories());
  model.SetStockType(stock::kShanghaiAShares);
  model.UpdateSectionModel(0, 9);
  QSignalSpy reset(&model, &StockModel::ResetClickRow);
  // A row that is not loaded gives an empty symbol. The model remembers that it was asked, and the
  // reply that brings the row sends ResetClickRow, so the view can ask again.
  EXPECT_EQ("", model.GetRowSymbol(4, 0).toStdString());
  StockMarketItems items = Quotes(10);
  // A trend marks how a figure moved, 1 for up and -1 for down. Column 3 reads the mark of the
  // last price, column 8 that of the volume.
  items[4].last.trend = 1;
  items[4].vol.trend = -1;
  items[4].b1p.trend = 1;  // the bid column never flashes
  model.OnUpdate(items);
  RunPostedRounds();
  EXPECT_EQ(1, reset.count());
  EXPECT_EQ("sh601004", model.GetRowSymbol(4, 0).toStdString());
  // The second argument chooses what is returned: 0 the symbol, 1 the name.
  EXPECT_EQ(QString::fromStdWString(items[4].name), model.GetRowSymbol(4, 1));
  EXPECT_EQ(1, model.GetItmeChangeColor(4, 3));
  // Reading a mark clears it, so a cell flashes once for each reply however often it is painted.
  EXPECT_EQ(0, model.GetItmeChangeColor(4, 3));  // reported once
  EXPECT_EQ(-1, model.GetItmeChangeColor(4, 8));
  EXPECT_EQ(0, model.GetItmeChangeColor(4, 9));
  EXPECT_EQ(0, model.GetItmeChangeColor(5, 3));
  model.OnUpdate(items);
  RunPostedRounds();
  EXPECT_EQ(1, reset.count());  // the row was read: not owed again
  EXPECT_EQ(1, model.GetItmeChangeColor(4, 3));  // a new reply, a new mark
}

TEST_F(StockListModel, LiveRowsFromTheService) {
  HSStockMarketModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy first(&model, &StockModel::InitFirstRow);
  model.SetStockType(stock::kAllAShares);
  // The far window below ends at row 219, so it must fit without clamping.
  ASSERT_GT(model.rowCount(), 240);
  model.UpdateSectionModel(0, 19);
  // The other tests hand replies in themselves. Here the subject is resumed and fetches the rows
  // from the service.
  GetStockMarket()->Resume(&model, true);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model.CachedRows() == 20; }));
  EXPECT_EQ(1, first.count());
  EXPECT_NE("-", Text(model, 0, 1));
  EXPECT_NE("-", Text(model, 19, 2));
  // Row 20 is the first one past the window 0 .. 19 and was not asked for.
  EXPECT_EQ("-", Text(model, 20, 1));
  // The change ratio is the server's order.
  model.UpdateSortOrderModel(4, Qt::DescendingOrder);
  // A far window; rows in between stay unloaded.
  model.UpdateSectionModel(200, 219);
  // The count reaches 40 only if the twenty rows of the first window are kept beside the twenty of
  // the far one. Sorting by column 4, descending, is the order the list started with, so it need
  // not empty the cache.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model.CachedRows() == 40; }));
  EXPECT_EQ("-", Text(model, 100, 1));
  EXPECT_NE("-", Text(model, 219, 1));
  // Stops the feed before the model goes out of scope.
  GetStockMarket()->Pause(&model);
}

TEST_F(StockListModel, AnUpdateQueuedForADestroyedModelNeverRuns) {
  auto model = std::make_unique<HSStockMarketModel>(shell::DataServiceFactories());
  model->SetStockType(stock::kShanghaiAShares);
  model->OnUpdate(Quotes(30));
  // The model dies while its reply is still queued. The next one may get the same address and has
  // the same segment, so neither address nor key tells the two apart. The queued call has to be
  // tied to the life of the model it was made for.
  model.reset();
  auto next = std::make_unique<HSStockMarketModel>(shell::DataServiceFactories());  // may take the same address
  next->SetStockType(stock::kShanghaiAShares);
  RunPostedRounds();
  EXPECT_EQ(0, next->CachedRows());
}

// ---------------------------------------------------------------------------
// Rankings.

RankingTarget RankingKey(IStockRanking* subject, IUpdate1<StockMarketSummaries>* model) {
  // Returns what the ranking subject holds for the model. The check fails when the model is not
  // registered with this very subject.
  RankingTarget key;
  EXPECT_TRUE(subject->GetKey(model, &key));
  return key;
}

StockMarketSummaries Summaries(int count) {
  StockMarketSummaries rows;
  for (int i = 0; i < count; ++i) {
    StockMarketSummary s;
    const std::wstring number = std::to_wstring(i + 1);
    // Pads the number to six digits: i = 0 gives sz000001, i = 11 gives sz000012. The subtraction
    // relies on numbers of at most six digits.
    s.code = L"sz" + std::wstring(6 - number.size(), L'0') + number;
    s.name = L"股" + std::to_wstring(i);
    s.last.Set(5 + i);
    // Row 0 falls, row 1 is flat, row 2 and those after it rise. All rows carry an up mark on the
    // price and a down mark on the turnover rate.
    s.change.Set(i - 1.0);
    s.tr.Set(1.5);
    s.last.trend = 1;
    s.tr.trend = -1;
    rows.push_back(s);
  }
  return rows;
}

TEST_F(Rankings, FullAndCompactStockForms) {
  {
    HSStockRankingModel five(shell::DataServiceFactories(), stock::kAllAShares, true, false);
    QAbstractItemModelTester tester(&five, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(QStringList({"代码", "名称", "最新", "涨跌额", "涨跌幅"}), Headers(five));
    // Rankings read the second number as a count, unlike the stock list, which takes it as the
    // last row. This form is capped at 20, so 30 gives 20 rows, and the key asks for just as many.
    five.UpdateSectionModel(0, 30);
    EXPECT_EQ(20, five.rowCount());
    EXPECT_EQ(20, RankingKey(GetStockRanking(stock::kAllAShares, true, false), &five).num);
    five.OnUpdate(Summaries(3));
    RunPostedRounds();
    // The reply does carry marks, but this form reports none in any column.
    for (int column = 0; column < 5; ++column) EXPECT_EQ(0, five.GetItmeChangeColor(0, column));
  }
  {
    HSStockRankingModel full(shell::DataServiceFactories(), stock::kAllAShares, false, false);
    QAbstractItemModelTester tester(&full, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(QStringList({"代码", "名称", "最新", "涨跌额", "涨跌幅", "换手率"}), Headers(full));
    full.UpdateSectionModel(0, 10);
    full.OnUpdate(Summaries(3));
    RunPostedRounds();
    // The row count comes from the window and not from the reply: three rows arrived, ten are
    // shown, and the other seven hold "-".
    EXPECT_EQ(10, full.rowCount());
    EXPECT_EQ("000001", Text(full, 0, 0));
    EXPECT_EQ("1.50%", Text(full, 0, 5));
    for (int row = 3; row < 10; ++row)
      for (int column = 0; column < 6; ++column) EXPECT_EQ("-", Text(full, row, column));
    EXPECT_EQ(1, full.GetItmeChangeColor(1, 2));
    // The mark was taken by the read before it.
    EXPECT_EQ(0, full.GetItmeChangeColor(1, 2));
    EXPECT_EQ(-1, full.GetItmeChangeColor(1, 5));
    EXPECT_EQ("#08f3b3", Colour(full, 0, 4));
    EXPECT_EQ("#ff3758", Colour(full, 2, 2));
    EXPECT_EQ("sz000002", full.GetRowCode(1).toStdString());
    // Row 3 exists in the table but has no data, so its code is empty.
    EXPECT_EQ("", full.GetRowCode(3).toStdString());
    full.UpdateSortOrderModel(5, Qt::AscendingOrder);
    const RankingTarget key = RankingKey(GetStockRanking(stock::kAllAShares, false, false), &full);
    // Column 5 sorts by key 8. Changing the order keeps the requested number of rows at 10.
    EXPECT_EQ(8, key.sortKey);
    EXPECT_EQ(1, key.sortType);
    EXPECT_EQ(10, key.num);
  }
  {
    HSStockRankingModel compact(shell::DataServiceFactories(), stock::kAllAShares, false, true);
    QAbstractItemModelTester tester(&compact, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(QStringList({"名称", "最新", "涨跌额", "涨跌幅"}), Headers(compact));
    // The show count limits the window: 12 rows are offered, 5 are kept, and the key asks for 5.
    compact.SetShowCount(5);
    compact.UpdateSectionModel(0, 12);
    EXPECT_EQ(5, compact.rowCount());
    EXPECT_EQ(5, RankingKey(GetStockRanking(stock::kAllAShares, false, true), &compact).num);
    compact.OnUpdate(Summaries(2));
    RunPostedRounds();
    EXPECT_EQ("股0", Text(compact, 0, 0));
    // The compact form has a grey of its own for a flat row, not the #cccccc of the other tables.
    EXPECT_EQ("#8fa2ad", Colour(compact, 1, 1));
    EXPECT_EQ(0, compact.GetItmeChangeColor(0, 1));
    EXPECT_FALSE(compact.data(compact.index(0, 0), Qt::FontRole).value<QFont>().bold());
    // Only the price is checked to be bold here, at 12 pixels; the name keeps the normal weight.
    EXPECT_TRUE(compact.data(compact.index(0, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(12, compact.data(compact.index(0, 1), Qt::FontRole).value<QFont>().pixelSize());
  }
}

TEST_F(Rankings, PlateFiguresAndOneSubjectAtATime) {
  PlateStockRankingModel model(shell::DataServiceFactories(), stock::kIndustryPlate, false);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(QStringList({"名称", "涨跌幅", "主力净流入", "连涨", "领涨股", "涨跌幅"}), Headers(model));
  model.UpdateSectionModel(0, 4);
  PlateMarketSummaries rows(2);
  rows[0].code = L"bk0001";
  // Amounts are shown in units of 亿 (1e8) or 万 (1e4) with two decimals: 234567890 becomes 2.35亿
  // and -54321 becomes -5.43万. The sign chooses the colour.
  rows[0].bpin = 234567890;
  rows[0].cud = 3;
  rows[0].lead_change = -1;
  rows[1].bpin = -54321;
  model.OnUpdate(rows);
  RunPostedRounds();
  struct Case {
    int row, column;
    const char* text;
    const char* colour;
  };
  for (const Case& c : {Case{0, 2, "2.35亿", "#ff3758"}, Case{1, 2, "-5.43万", "#08f3b3"}, Case{0, 3, "3天", "#ff3758"},
                        Case{0, 5, "-1.00%", "#08f3b3"}, Case{2, 2, "-", "#cccccc"}}) {
    EXPECT_EQ(c.text, Text(model, c.row, c.column).toStdString()) << c.row << "," << c.column;
    EXPECT_EQ(c.colour, Colour(model, c.row, c.column).toStdString()) << c.row << "," << c.column;
  }

  IPlateRanking* industry = GetPlateRanking(stock::kIndustryPlate, false);
  IPlateRanking* concept = GetPlateRanking(stock::kConceptPlate, false);
  RankingTarget key;
  // The two plate types are served by two subjects. A switch has to leave the old one, or replies
  // of both would write into the same list.
  model.SetPlateType(stock::kConceptPlate);
  EXPECT_FALSE(industry->GetKey(&model, &key));
  EXPECT_TRUE(concept->GetKey(&model, &key));
  // The model was not resumed by the test: SetPlateType itself starts the feed on the new subject.
  // That is why live rows arrive below without a call to Resume.
  EXPECT_FALSE(concept->IsPaused(&model));
  model.SetPlateType(stock::kIndustryPlate);
  EXPECT_FALSE(concept->GetKey(&model, &key));
  EXPECT_TRUE(industry->GetKey(&model, &key));
  // The requested number of rows moves along from subject to subject.
  EXPECT_EQ(4, key.num);
  // Live: the service's ranking replaces the list.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model.GetRowCode(3) != ""; }));
  // The reply made by hand had two rows, so a code in row 3 can only have come from the service.
  EXPECT_NE("-", Text(model, 0, 0));
  industry->Pause(&model);
}

// ---------------------------------------------------------------------------
// The watch-list quotes.

OptionalMarketItems WatchRows(int count) {
  // One digit completes the symbol, so up to ten rows get proper six-digit codes. Only the price
  // is set, which leaves the change ratio and the industry to show "-".
  OptionalMarketItems rows;
  for (int i = 0; i < count; ++i) {
    OptionalMarketItem row;
    row.symbol = L"sh60000" + std::to_wstring(i);
    row.name = L"自选" + std::to_wstring(i);
    row.last.Set(3);
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> Clicks(const QSignalSpy& spy) {
  std::vector<int> rows;
  for (const QList<QVariant>& args : spy) rows.push_back(args[0].toInt());
  return rows;
}

// The selection keeps its row number, not its stock. If row 4 of five is lost, the new last row 3
// is clicked; if row 2 still exists after a removal it is clicked again, as another stock may
// stand there now. An unchanged length needs no click, and an empty list reports -1.
TEST_F(WatchListModel, TheRowToSelectAfterTheListChanged) {
  struct Case {
    const char* name;
    int before, selected, after;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"last row selected, one removed", 5, 4, 4, {3}},
      {"middle row selected, one removed", 5, 2, 4, {2}},
      {"same length", 5, 4, 5, {}},
      {"last one removed", 1, 0, 0, {-1}},
  };
  for (const Case& c : cases) {
    OptionStockModel model(shell::DataServiceFactories(), 1);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.OnUpdate(WatchRows(c.before));
    RunPostedRounds();
    model.SetCurrentRow(c.selected);
    // The spies are set up after the first list, so they record only what the second one causes.
    // InitFirstRow belongs to the first list and must not come again.
    QSignalSpy clicks(&model, &OptionStockModel::ClickStock);
    QSignalSpy first(&model, &StockModel::InitFirstRow);
    model.OnUpdate(WatchRows(c.after));
    RunPostedRounds();
    EXPECT_EQ(c.clicks, Clicks(clicks)) << c.name;
    EXPECT_EQ(0, first.count()) << c.name;
    EXPECT_EQ(c.after, model.rowCount()) << c.name;
  }
}

TEST_F(WatchListModel, AnEmptyStartAndTheColumns) {
  OptionStockModel model(shell::DataServiceFactories(), 1);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy clicks(&model, &OptionStockModel::ClickStock);
  QSignalSpy first(&model, &StockModel::InitFirstRow);
  model.OnUpdate({});
  RunPostedRounds();
  // An empty first list clicks -1, which tells the view that there is nothing to show. It does not
  // count as the first rows: InitFirstRow waits for a list that has some.
  EXPECT_EQ(std::vector<int>{-1}, Clicks(clicks));
  EXPECT_EQ(0, first.count());
  OptionalMarketItems rows = WatchRows(2);
  rows[1].plate = L"银行";
  rows[1].change.Set(-2);
  model.OnUpdate(rows);
  // Sent twice to show that InitFirstRow comes with the first filled list only.
  model.OnUpdate(rows);
  RunPostedRounds();
  EXPECT_EQ(1, first.count());
  EXPECT_EQ("-", Text(model, 0, 7));  // no industry
  EXPECT_EQ("银行", Text(model, 1, 7));
  EXPECT_EQ("-", Text(model, 0, 5));  // no change ratio in the quote
  EXPECT_EQ("1", Text(model, 0, 0));
  EXPECT_EQ("#08f3b3", Colour(model, 1, 3));
  EXPECT_EQ("#cccccc", Colour(model, 1, 2));  // every name is on the watch-list: none marked
  EXPECT_EQ("sh600001", model.GetRowSymbol(1, 0).toStdString());
  // The list has two rows, so row 2 is past its end and gives an empty symbol.
  EXPECT_EQ("", model.GetRowSymbol(2, 0).toStdString());

  IOptionalStockMarket* subject = GetOptionalStockMarket();
  SortingTarget key;
  model.UpdateSortOrderModel(0, Qt::AscendingOrder);  // 序: nothing
  // The column of running numbers has no sort key, so the click leaves the model without any key
  // at the subject.
  EXPECT_FALSE(subject->GetKey(&model, &key));
  QSignalSpy reset(&model, &StockModel::ResetClickRow);
  model.UpdateSortOrderModel(7, Qt::AscendingOrder);
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(24, key.sortKey);
  EXPECT_EQ(1, key.sortType);
  model.OnUpdate(rows);
  RunPostedRounds();
  // After a change of order the rows stand elsewhere. The next reply therefore asks the view once
  // to set the clicked row again.
  EXPECT_EQ(1, reset.count());

  // The second argument chooses the form. In this short one, column 5 is the turnover rate with
  // sort key 8, so the mapping from column to key depends on the form.
  OptionStockModel shortForm(shell::DataServiceFactories(), 2);
  EXPECT_EQ(QStringList({"代码", "名称", "最新", "涨跌额", "涨跌幅", "换手率"}), Headers(shortForm));
  shortForm.UpdateSortOrderModel(5, Qt::DescendingOrder);
  ASSERT_TRUE(subject->GetKey(&shortForm, &key));
  EXPECT_EQ(8, key.sortKey);
}

TEST_F(WatchListModel, LiveQuotesOfTheWatchList) {
  GetUserOptionalStock()->UpdateStockSymbols({L"sh600000", L"sz000001", L"sh000001"});
  OptionStockModel model(shell::DataServiceFactories(), 1);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy first(&model, &StockModel::InitFirstRow);
  GetOptionalStockMarket()->Resume(&model, true);
  // Three symbols are on the watch-list, so the table is complete at three rows. No order was
  // asked for, and row 0 is the symbol that was put in first.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model.rowCount() == 3; }));
  EXPECT_EQ(1, first.count());
  EXPECT_EQ("600000", Text(model, 0, 1));
  EXPECT_NE("-", Text(model, 0, 3));
  GetOptionalStockMarket()->Pause(&model);
  GetUserOptionalStock()->UpdateStockSymbols({});
}

// ---------------------------------------------------------------------------
// Plates.

TEST_F(Plates, ThePlateList) {
  PlateStockMarketModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(18, model.columnCount());
  EXPECT_EQ("总市值", Headers(model)[15]);
  model.SetPlateType(stock::kIndustryPlate);
  // The rows are there before any reply, since their number comes from the plate list loaded at
  // the start.
  EXPECT_EQ(static_cast<int>(GetStockCommon()->GetPlates(stock::kIndustryPlate).size()), model.rowCount());
  model.UpdateSectionModel(0, 9);
  model.UpdateSortOrderModel(15, Qt::DescendingOrder);
  PlateRangeRankingTarget key;
  ASSERT_TRUE(GetPlateMarket()->GetKey(&model, &key));
  // Column 15 sorts by 19, the same key the stock list uses for its market value column.
  EXPECT_EQ(19, key.sortKey);
  EXPECT_EQ(stock::kIndustryPlate, key.plateType);
  EXPECT_EQ(10, key.end);
  // The first line shows the window before the view has set one: a single row, 0 to 1. As in the
  // key, the second number is one past the last row.
  for (const wchar_t* line : {L"板块列表切换分类后请求行 0 至 1", L"板块列表请求行 0 至 10", L"板块列表排序后请求行 0 至 10"})
    EXPECT_EQ(1, testsupport::CountInLog(line)) << QString::fromWCharArray(line).toStdString();
  StockMarketItems items = Quotes(3);
  // Given in lower case; the table prints plate codes in capitals.
  items[0].symbol = L"bk0475";
  items[0].type = stock::kPlateSymbol;
  // Setting 0 differs from not setting it: this row shows "0.00", while row 0, where nothing was
  // set, shows "-".
  items[1].pe.Set(0);
  items[1].mc.Set(250000000);
  model.OnUpdate(items);
  model.UpdateSortOrderModel(16, Qt::DescendingOrder);  // the queued reply was for 总市值
  RunPostedRounds();
  EXPECT_EQ(0, model.CachedRows());
  model.OnUpdate(items);
  RunPostedRounds();
  EXPECT_EQ("BK0475", Text(model, 0, 1));
  // Two replies were handed in but only one is logged, since the one queued for the old order was
  // dropped.
  EXPECT_EQ(1, testsupport::CountInLog(L"板块列表返回行 0 至 10"));
  EXPECT_EQ("-", Text(model, 3, 1));
  // A figure the reply did not give shows "-"; one it gave, even 0, shows.
  EXPECT_EQ("-", Text(model, 0, 9));
  EXPECT_EQ("-", Text(model, 0, 15));
  EXPECT_EQ("0.00", Text(model, 1, 9));
  EXPECT_EQ("2.50亿", Text(model, 1, 15));

  GetPlateMarket()->Resume(&model, true);
  // Both conditions are needed: row 9 was empty in the hand-made reply, and row 0 must have lost
  // its hand-made code. Together they show that the service's rows have replaced the whole window.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Text(model, 9, 1) != "-" && Text(model, 0, 1) != "BK0475"; }));
  EXPECT_TRUE(Text(model, 0, 1).startsWith("BK"));
  // The service's plate rows carry no price-earnings ratio and no market value.
  EXPECT_NE("-", Text(model, 0, 3));
  EXPECT_EQ("-", Text(model, 0, 9));
  EXPECT_EQ("-", Text(model, 0, 15));
  GetPlateMarket()->Pause(&model);
}

// `total` is the size of the whole plate and `count` the number of rows in this reply, so a reply
// may bring only part of the members.
PlateStockMarketData Members(int total, int count) {
  PlateStockMarketData data;
  data.total_num = total;
  for (const StockMarketSummary& s : Summaries(count)) data.items.push_back(s);
  return data;
}

TEST_F(Plates, TheMembersFollowTheCurrentPlate) {
  const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
  ASSERT_GE(plates.size(), 2u);
  const std::wstring plateA = plates[0].code, plateB = plates[1].code;
  ICurrentStock* current = GetCurrentStock();
  // The current stock is shared by the whole program. Setting a stock first makes sure that no
  // plate is current when the model is made.
  current->SetCurrentStock(L"sh600000", 0);

  PlateDetailsStockModel model(shell::DataServiceFactories());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  IPlateStockMarket* subject = GetPlateStockMarket();
  model.UpdateSectionModel(0, 25);
  RunPostedRounds();
  PlateStockRankingTarget key;
  EXPECT_FALSE(subject->GetKey(&model, &key));  // a stock: no plate yet

  current->SetCurrentPlate(plateA, stock::kIndustryPlate);
  RunPostedRounds();
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(plateA, key.plateCode);
  EXPECT_EQ(0, key.start);
  EXPECT_EQ(26, key.end);
  // The number of members is known only from the total in a reply, so the table stays empty until
  // one comes, although the key is set.
  EXPECT_EQ(0, model.rowCount());
  model.UpdateSectionModel(5, 30);  // no paging before the first reply
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(0, key.start);

  // B is chosen while a reply for A is on its way: A's rows never reach B's list.
  current->SetCurrentPlate(plateB, stock::kIndustryPlate);
  // The change to plate B also travels through the GUI queue, so at this moment neither the model
  // nor the subject has heard of it and the reply looks valid. When the queue has run, none of its
  // 40 rows may be left.
  model.OnUpdate(Members(40, 26));  // the subject still holds A's key
  RunPostedRounds();
  EXPECT_EQ(0, model.rowCount());
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(plateB, key.plateCode);

  model.OnUpdate(Members(12, 12));
  RunPostedRounds();
  EXPECT_EQ(12, model.rowCount());
  // The window was 0 .. 25, but the plate has only 12 members, so the last row becomes 11.
  EXPECT_EQ(11, model.GetLastRow());
  EXPECT_EQ("000001", Text(model, 0, 0));
  EXPECT_EQ("000012", Text(model, 11, 0));

  // An index changes nothing; the same plate re-keys without a reset.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  current->SetCurrentIndex(L"sh000001", 1);
  RunPostedRounds();
  EXPECT_EQ(12, model.rowCount());
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(plateB, key.plateCode);
  // The order is changed first, so that the key read further down shows whether choosing the same
  // plate again keeps it: column 2 has sort key 3, and 1 means ascending.
  model.UpdateSortOrderModel(2, Qt::AscendingOrder);
  current->SetCurrentPlate(plateB, stock::kIndustryPlate);
  RunPostedRounds();
  // A reset would clear the view's selection and scroll position, so choosing the plate already
  // shown must not cause one.
  EXPECT_EQ(0, resets.count());
  ASSERT_TRUE(subject->GetKey(&model, &key));
  EXPECT_EQ(3, key.sortKey);
  EXPECT_EQ(1, key.sortType);

  // Live members of A from the service.
  current->SetCurrentPlate(plateA, stock::kIndustryPlate);
  RunPostedRounds();
  subject->Resume(&model, true);
  // Rows alone are not enough, as they may still hold "-"; the wait ends when the first cell has a
  // code.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model.rowCount() > 0 && Text(model, 0, 0) != "-"; }));
  subject->Pause(&model);
}

}  // namespace
