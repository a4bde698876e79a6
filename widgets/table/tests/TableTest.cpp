// The table model base, the view with its frozen companion and section
// report, the header and the flashing delegate.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

#include <set>
#include <vector>

#include "testsupport/QtWait.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableModel.h"
#include "widgets/table/CustomTableView.h"

namespace {

using namespace std::chrono_literals;

// A concrete model that records what the framework tells it.
class RecordingModel : public CustomTableModel {
 public:
  RecordingModel(int rows, int columns) : m_rows(rows), m_columns(columns) {}

  // A cell has no children, so a valid parent gets 0 rows and 0 columns. The model testers check
  // the structure under parents, so a flat table must answer this way.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : m_columns;
  }
  // The display text carries the model's own row and column, so "r9c4" read through a sorting
  // proxy still tells which source cell is shown.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    switch (role) {
      case Qt::DisplayRole:
        return QString("r%1c%2").arg(index.row()).arg(index.column());
      case Qt::TextAlignmentRole:
        return GetColumAilgnment(index.column());
      case Qt::ForegroundRole:
        return m_foreground;
      case Qt::BackgroundRole:
        // A background is given just for the row the base class holds as hovered. Other rows
        // return an empty QVariant, which leaves the view's own background in place.
        if (index.row() == GetHoverRow()) return GetHoverColor();
        return {};
      default:
        return {};
    }
  }

  // The call is recorded without sorting anything, so a changed row order in a test has to come
  // from a proxy.
  void UpdateSortOrderModel(int column, Qt::SortOrder order) override { sorts.push_back({column, order}); }
  // Records the range as the view passed it, then hands it to the base class, whose dataChanged
  // signal must still go out. Tests can therefore check both the view's arguments and the signal.
  void UpdateSectionModel(int first, int last) override {
    sections.push_back({first, last});
    CustomTableModel::UpdateSectionModel(first, last);
  }
  int GetItmeChangeColor(int row, int column) override {
    ++flashReads;
    // A one-shot entry is used up by the first read: that read returns 1, and the next returns 0
    // unless the cell is also in flashAlways. Whichever paint comes first takes the flash, so an
    // extra grab before the one being checked would swallow it.
    if (flashOnce.count({row, column})) {
      flashOnce.erase({row, column});
      return 1;
    }
    return flashAlways.count({row, column}) ? 1 : 0;
  }

  int m_rows;
  int m_columns;
  QColor m_foreground{Qt::red};
  std::vector<std::pair<int, int>> sections;
  std::vector<std::pair<int, Qt::SortOrder>> sorts;
  std::set<std::pair<int, int>> flashOnce;
  std::set<std::pair<int, int>> flashAlways;
  int flashReads = 0;

  // Drops the rows from the given one to the end; it must be an existing row. With 10 rows and
  // from = 5, rows 5 to 9 go and 5 remain. The count has to change between the begin and end
  // calls, because views and proxies read the old structure at the first and the new one at the
  // second.
  void RemoveTail(int from) {
    beginRemoveRows(QModelIndex(), from, m_rows - 1);
    m_rows = from;
    endRemoveRows();
  }
};

// The point is in viewport coordinates, and no button is held, so this is a plain hover move.
// sendEvent delivers at once, which lets a caller check the hover row on the next line without
// running the event loop.
void MoveMouse(QAbstractItemView& view, QPoint point) {
  QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
}

// dataChanged signals of single cells (the flash repaints), not of ranges.
int CellChanges(const QSignalSpy& spy) {
  int count = 0;
  // Arguments 0 and 1 of dataChanged are the top left and bottom right index; they are equal
  // exactly when the range is one cell.
  for (const auto& args : spy)
    if (args[0].value<QModelIndex>() == args[1].value<QModelIndex>()) ++count;
  return count;
}

// Flash repaints of one cell.
int ChangesOf(const QSignalSpy& spy, int row, int column) {
  int count = 0;
  for (const auto& args : spy) {
    const auto index = args[0].value<QModelIndex>();
    // Both corners must be this cell. A section report that merely covers it, or starts at it,
    // does not count.
    if (index == args[1].value<QModelIndex>() && index.row() == row && index.column() == column) ++count;
  }
  return count;
}

// The grab paints the widget, so a call can consume a one-shot flash and start its repaint period.
// The point is relative to the widget itself, so a point in a view's viewport has to be mapped
// first.
QColor PixelAt(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

// ---- model ----

TEST(CustomTableModelTest, FreshModelState) {
  RecordingModel model(10, 4);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.GetHoverRow(), -1);
  // Both variables start with values other than the expected ones, so a GetSortOrder that left
  // them untouched would fail.
  int column = -1;
  Qt::SortOrder order = Qt::DescendingOrder;
  model.GetSortOrder(column, order);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(order, Qt::AscendingOrder);
  EXPECT_EQ(model.GetHoverColor(), QColor(20, 22, 23, 255));
  // 132 is Qt::AlignCenter, 4 for the horizontal centre plus 128 for the vertical. Column 99 does
  // not exist in the model and still gets the default.
  for (int c : {0, 3, 99}) EXPECT_EQ(model.GetColumAilgnment(c), 132) << c;

  EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
  const Qt::ItemFlags valid = model.flags(model.index(2, 1));
  for (Qt::ItemFlag flag : {Qt::ItemIsSelectable, Qt::ItemIsEnabled, Qt::ItemNeverHasChildren, Qt::ItemIsDragEnabled,
                            Qt::ItemIsDropEnabled})
    EXPECT_TRUE(valid.testFlag(flag)) << flag;
}

TEST(CustomTableModelTest, AlignmentsPerColumnAndDefault) {
  RecordingModel model(1, 3);
  // The second call for column 1 replaces the first. The default is set last to show that it does
  // not override a column with its own alignment: columns 0 and 2 get 1 + 128 = 129, column 1
  // keeps 2 + 128 = 130.
  model.SetColumAlignment(1, Qt::AlignLeft);
  model.SetColumAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  model.SetDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  struct Case {
    int column;
    int alignment;
  } cases[] = {{0, 129}, {1, Qt::AlignRight | Qt::AlignVCenter}, {2, 129}};
  for (const Case& c : cases) EXPECT_EQ(model.GetColumAilgnment(c.column), c.alignment) << c.column;
  // Storing a sort order changes nothing by itself.
  model.SetSortOrder(2, Qt::DescendingOrder);
  EXPECT_TRUE(model.sorts.empty());
}

TEST(CustomTableModelTest, SectionReportIsClampedToTheRows) {
  struct Case {
    int rows, first, last;
    bool emitted;
    int top, bottom;
  } cases[] = {
      {10, 0, 40, true, 0, 9},   // a viewport reaching past the last row
      {10, -3, 4, true, 0, 4},   // a negative first row
      {10, 12, 40, true, 9, 9},  // wholly beyond the rows
      {0, 0, 40, false, 0, 0},   // an empty model hears nothing
  };
  for (const Case& c : cases) {
    RecordingModel model(c.rows, 3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The proxy maps each reported range back to its own rows, so an index outside the source
    // model would surface here as well as in the spy.
    CustomSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    model.UpdateSectionModel(c.first, c.last);
    ASSERT_EQ(spy.count(), c.emitted ? 1 : 0) << c.rows << " " << c.first;
    // With no signal recorded there is no spy[0] to read.
    if (!c.emitted) continue;
    const auto topLeft = spy[0][0].value<QModelIndex>();
    const auto bottomRight = spy[0][1].value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), c.top);
    // Both ends are clamped separately. For 10 rows, 12 to 40 becomes 9 to 9, so a range wholly
    // past the end still reports the last row.
    EXPECT_EQ(bottomRight.row(), c.bottom);
    EXPECT_EQ(bottomRight.column(), 2);
    // An empty role list means, by Qt's convention, that any role may have changed.
    EXPECT_TRUE(spy[0][2].value<QVector<int>>().isEmpty());
  }
}

TEST(CustomTableModelTest, HoverStateRepaintsTheWholeRowOnly) {
  RecordingModel model(5, 3);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
  // SetHoverRow stores the row and emits nothing; SetHoverState is the call that signals the
  // repaint, from the first to the last column of the row.
  model.SetHoverRow(2);
  EXPECT_EQ(spy.count(), 0);
  model.SetHoverState(2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<QModelIndex>(), model.index(2, 0));
  EXPECT_EQ(spy[0][1].value<QModelIndex>(), model.index(2, 2));
  // With 5 rows the valid ones are 0 to 4, so -1 and 5 lie just outside on either side. Like the
  // invalid index after them, they must leave the count at 1.
  model.SetHoverState(-1);
  model.SetHoverState(5);
  model.UpdateDateChange(QModelIndex());
  EXPECT_EQ(spy.count(), 1);
  model.UpdateDateChange(model.index(1, 1));
  EXPECT_EQ(spy.count(), 2);
}

// ---- view ----

struct ViewFixture : ::testing::Test {
  // Creates a model with 8 columns and a view on it without showing it, so a test can act before
  // the first show. Eight columns of 100 pixels in a width of 400 leave room to scroll sideways,
  // and the height is meant for ten rows of 30 under the header. A test may call it again to start
  // over with a fresh pair.
  void Build(int rows, bool frozen, int frozenColumns, QSortFilterProxyModel* proxy = nullptr) {
    model = std::make_unique<RecordingModel>(rows, 8);
    view = std::make_unique<CustomTableView>(frozen);
    view->SetDefaultRowHeight(30);
    view->SetDefaultColumWidth(100);
    // Without a proxy the tests pass the model's own indexes to the view; with one, the view's
    // indexes are the proxy's.
    view->SetCustomModel(model.get(), proxy, frozenColumns);
    view->resize(400, 30 * 10 + view->GetTableHeaderHegiht());
  }
  void Show() {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // No section report waiting: the view's settle timer is idle once the
  // events queued so far (resizes, scroll ranges) have run.
  bool Settled() const {
    // Posted events run first because a queued resize could still start the timer; asking before
    // that could report idle too early.
    QCoreApplication::sendPostedEvents();
    auto* timer = view->findChild<QTimer*>("SectionSettleTimer");
    // No timer by that name counts as settled. The name must match the object name the view gives
    // its timer, or this would always be true.
    return timer == nullptr || !timer->isActive();
  }
  // Declared before the view so that it is destroyed after it; members go in reverse order.
  std::unique_ptr<RecordingModel> model;
  std::unique_ptr<CustomTableView> view;
};

TEST_F(ViewFixture, ScrollingReportsTheSectionOnceAfterThePause) {
  Build(100, true, 3);
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Show();
  // Let the first-show report and the resize report settle.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model->sections.size() >= 2 && Settled(); }));
  // Drops the reports from showing and resizing, so what is counted below comes from the
  // scrolling.
  model->sections.clear();
  // Read from the live viewport rather than assumed to be 10, since a horizontal scroll bar can
  // take part of the height.
  const int visible = view->viewport()->height() / 30;
  ASSERT_GT(visible, 0);

  QElapsedTimer clock;
  clock.start();
  for (int step = 1; step <= 3; ++step) {
    view->verticalScrollBar()->setValue(step * 30);
    // The companion follows every step, not only after the report.
    EXPECT_EQ(view->FrozenView()->verticalScrollBar()->value(), step * 30);
  }
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !model->sections.empty(); }));
  // The pause is 200 ms, 20 ms under the test's time scale (a coarse timer
  // may fire 5 % early; the clock counts whole milliseconds).
  EXPECT_GE(clock.elapsed(), 20 - 1 - 2);
  // The first report ends the wait above; settling again gives a second, unwanted one time to
  // arrive before the count is checked.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Settled(); }));
  ASSERT_EQ(model->sections.size(), 1u);
  // Scroll values are pixels: three steps end at 90, and 90 / 30 makes row 3 the first visible
  // one. The end of the range is that row plus the rows that fit.
  EXPECT_EQ(model->sections[0], std::make_pair(3, 3 + visible));
}

TEST_F(ViewFixture, ReportsStayInsideTheRowsOnResize) {
  Build(5, false, 0);
  Show();
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // A height of 900 has room for far more than the 5 rows, so an unclamped report would run past
  // row 4.
  view->resize(400, 900);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model->sections.size() >= 2 && Settled(); }));
  for (const auto& [first, last] : model->sections) {
    EXPECT_GE(first, 0);
    EXPECT_LE(last, 4);
    EXPECT_LE(first, last);
  }

  // An empty model hears nothing at all.
  Build(0, true, 3);
  Show();
  view->resize(400, 500);
  // No report is expected, so there is nothing to wait for but the idle timer.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Settled(); }));
  EXPECT_TRUE(model->sections.empty());
}

TEST_F(ViewFixture, HeaderClicksBeforeTheFirstShowNeverReachTheModel) {
  Build(20, true, 3);
  view->horizontalHeader()->setSortIndicator(5, Qt::DescendingOrder);
  EXPECT_TRUE(model->sorts.empty());
  int column = -1;
  Qt::SortOrder order = Qt::DescendingOrder;
  model->GetSortOrder(column, order);
  EXPECT_EQ(column, 0);
  Show();
  // The order differs from the one set before the show, so the indicator really changes and the
  // header signals it.
  view->horizontalHeader()->setSortIndicator(5, Qt::AscendingOrder);
  ASSERT_EQ(model->sorts.size(), 1u);
  EXPECT_EQ(model->sorts[0], std::make_pair(5, Qt::AscendingOrder));
  model->GetSortOrder(column, order);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(order, Qt::AscendingOrder);
}

TEST_F(ViewFixture, FrozenColumnSortIndicatorShowsOnTheCompanionOnly) {
  Build(20, true, 3);
  Show();
  CustomHeaderView* frozen = view->FrozenView()->horizontalHeader();
  // With three frozen columns, 0 to 2 belong to the companion. Sorting by column 1 there must hide
  // the main header's indicator, and sorting by column 6 on the main header later moves it back.
  frozen->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_TRUE(frozen->isSortIndicatorShown());
  EXPECT_FALSE(view->horizontalHeader()->isSortIndicatorShown());
  ASSERT_EQ(model->sorts.size(), 1u);
  // The same pair again calls nothing.
  emit frozen->sortIndicatorChanged(1, Qt::DescendingOrder);
  EXPECT_EQ(model->sorts.size(), 1u);

  view->horizontalHeader()->setSortIndicator(6, Qt::AscendingOrder);
  EXPECT_FALSE(frozen->isSortIndicatorShown());
  EXPECT_TRUE(view->horizontalHeader()->isSortIndicatorShown());
  EXPECT_EQ(model->sorts.back(), std::make_pair(6, Qt::AscendingOrder));
}

TEST_F(ViewFixture, WithoutCompanionFrozenColumnsStillHideTheIndicator) {
  Build(20, false, 3);
  Show();
  EXPECT_EQ(view->FrozenView(), nullptr);
  // Column 1 is below the frozen count of 3, so the main header hides its indicator even with no
  // companion to show one. The sort itself still reaches the model.
  view->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_FALSE(view->horizontalHeader()->isSortIndicatorShown());
  EXPECT_EQ(model->sorts.size(), 1u);
}

TEST_F(ViewFixture, LeftAndRightScrollSixtyFourPixels) {
  Build(20, true, 3);
  Show();
  // A current cell away from the edges would visibly move if the arrow keys were handled as
  // ordinary cell navigation; the loop checks that it stays put.
  view->setCurrentIndex(model->index(2, 4));
  QScrollBar* bar = view->horizontalScrollBar();
  // Two steps of 64 need this much range, otherwise the bar would stop short of 128.
  ASSERT_GT(bar->maximum(), 128);
  struct Case {
    int key, expected;
  } cases[] = {{Qt::Key_Right, 64}, {Qt::Key_Right, 128}, {Qt::Key_Left, 64}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}};
  // The state carries over from case to case: 0, 64, 128, 64, 0, and the last Left stays at 0
  // because the bar is already at its minimum.
  for (const Case& c : cases) {
    QTest::keyClick(view.get(), static_cast<Qt::Key>(c.key));
    EXPECT_EQ(bar->value(), c.expected);
    EXPECT_EQ(view->currentIndex(), model->index(2, 4));
  }
}

TEST_F(ViewFixture, PagingWrapsAroundTheEnds) {
  Build(40, true, 3);
  Show();
  QSignalSpy clicks(view.get(), &CustomTableView::ClickItem);
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  // Page Down at the bottom: back to the top, row 0 selected on the next turn.
  view->setFocus();
  // The current index is set before the bar, since changing it can scroll the view by itself. The
  // clicks are cleared last, so nothing from this preparation is counted.
  view->setCurrentIndex(model->index(39, 0));
  bar->setValue(bar->maximum());
  clicks.clear();
  QTest::keyClick(view.get(), Qt::Key_PageDown);
  // The scroll happens within the key press, while the selection and its ClickItem come from the
  // event loop. Hence the empty check before the wait.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(clicks.isEmpty());
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !clicks.isEmpty(); }));
  EXPECT_EQ(clicks.last()[0].value<QModelIndex>(), model->index(0, 0));
  EXPECT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));

  // Page Up at the top: to the bottom, the last row's first cell reported.
  view->setCurrentIndex(model->index(0, 0));
  // The mirrored start: already at the top, so Page Up has nowhere to go but round to the end.
  bar->setValue(0);
  clicks.clear();
  QTest::keyClick(view.get(), Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), bar->maximum());
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !clicks.isEmpty(); }));
  EXPECT_EQ(clicks.last()[0].value<QModelIndex>(), model->index(39, 0));
}

TEST_F(ViewFixture, PagingAnEmptyModelDoesNothing) {
  Build(0, true, 3);
  Show();
  QSignalSpy clicks(view.get(), &CustomTableView::ClickItem);
  view->setFocus();
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown}) QTest::keyClick(view.get(), key);
  // The selection is deferred by a zero timer: two rounds of events run it.
  for (int round = 0; round < 2; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(ViewFixture, ProxyStaysCleanAndSortsAtOnce) {
  CustomSortFilterProxyModel proxy;
  // The proxy goes between model and view, so the ranges and sorts the view causes pass through it
  // under the tester's checks.
  Build(30, true, 3, &proxy);
  QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Show();
  view->resize(500, 600);
  view->verticalScrollBar()->setValue(90);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return model->sections.size() >= 2; }));
  view->horizontalHeader()->setSortIndicator(4, Qt::DescendingOrder);
  EXPECT_EQ(proxy.index(0, 4).data().toString(), "r9c4");  // text order: "r9" > "r29"
  // visualRect needs an index of the view's own model, here the proxy. The hover row is read from
  // the source model, so the check asks just for some row, not a particular one.
  MoveMouse(*view, view->visualRect(proxy.index(2, 5)).center());
  EXPECT_GE(model->GetHoverRow(), 0);
}

TEST_F(ViewFixture, HoverFollowsTheMouseAndLeaves) {
  Build(20, true, 3);
  Show();
  MoveMouse(*view, view->visualRect(model->index(4, 5)).center());
  EXPECT_EQ(model->GetHoverRow(), 4);
  // The leave event goes to the view itself, whereas the moves go to its viewport.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.get(), &leave);
  EXPECT_EQ(model->GetHoverRow(), -1);

  // Item-wise selection without a hover column: the hover row never changes.
  view->SetSelectionBehavior(QAbstractItemView::SelectItems);
  MoveMouse(*view, view->visualRect(model->index(6, 5)).center());
  EXPECT_EQ(model->GetHoverRow(), -1);
  // Naming a hover column turns row hover back on in item-wise selection, when the mouse is over
  // that column.
  view->SetHoverFixedColumn(5);
  MoveMouse(*view, view->visualRect(model->index(7, 5)).center() + QPoint(1, 0));
  EXPECT_EQ(model->GetHoverRow(), 7);
}

// ---- header ----

// Records which view painted which cell where.
class PaintLog : public QStyledItemDelegate {
 public:
  struct Paint {
    // The address is kept for comparison, so paints by the main view, the companion and the plain
    // view can be told apart in one log.
    const QWidget* view;
    int column;
    // In viewport coordinates of the view that painted, not in those of the grabbed image.
    QRect rect;
  };
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    paints.push_back({option.widget, index.column(), option.rect});
    QStyledItemDelegate::paint(painter, option, index);
  }
  // paint() is const in the delegate interface, yet it has to append here.
  mutable std::vector<Paint> paints;
};

// What shows is the companion's painting over the frozen columns and the
// main view's elsewhere, as without a companion, however both are scrolled;
// the main view paints no cell that lies wholly under the companion.
TEST(CustomTableViewTest, FrozenColumnsShowTheCompanionAndTheMainViewSkipsThem) {
  RecordingModel model(100, 8);
  // The model and the log come before the views that point to them, so they outlive both.
  PaintLog log;
  auto make = [&](bool frozen) {
    auto view = std::make_unique<CustomTableView>(frozen);
    view->SetDefaultRowHeight(30);
    view->SetDefaultColumWidth(100);
    view->SetItemDelegate(&log);
    view->SetCustomModel(&model, nullptr, 3);
    view->resize(450, 30 * 8 + view->GetTableHeaderHegiht());
    view->show();
    return view;
  };
  const auto view = make(true);
  const auto plain = make(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.get()));
  // The start position; then one that cuts through cells both ways, as 95 is three rows and 5
  // pixels; then the far end, where 3000 is the height of all the rows, more than the bar can
  // reach, so it clamps to its maximum.
  const struct {
    int across, down;
  } cases[] = {{0, 0}, {64, 95}, {400, 30 * 100}};
  for (const auto& c : cases) {
    for (CustomTableView* v : {view.get(), plain.get()}) {
      v->horizontalScrollBar()->setValue(c.across);
      v->verticalScrollBar()->setValue(c.down);
    }
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(view->FrozenView()->verticalScrollBar()->value(), view->verticalScrollBar()->value()) << c.down;
    const QRect frozen = view->FrozenView()->geometry();
    const QRect viewport = view->viewport()->geometry();
    ASSERT_EQ(viewport, plain->viewport()->geometry());
    ASSERT_GT(frozen.width(), 0);

    // Cleared right before the grab, so paints from showing and scrolling are not judged against
    // the current position.
    log.paints.clear();
    const QImage image = view->grab().toImage();
    // The companion's own grab keeps an alpha channel; it is opaque.
    EXPECT_EQ(image.copy(frozen), view->FrozenView()->grab().toImage().convertToFormat(image.format()))
        << c.across << "," << c.down;
    // The rest of the viewport starts one pixel right of the companion. There the image must match
    // the view that has no companion at the same scroll position.
    QRect rest = viewport;
    rest.setLeft(frozen.right() + 1);
    EXPECT_EQ(image.copy(rest), plain->grab().toImage().copy(rest)) << c.across << "," << c.down;

    // The companion's right edge, brought into the main viewport's coordinates, where the logged
    // rectangles are. If it is 299, column 2 unscrolled ends at 299 and must be skipped. Scrolled
    // by 64, column 3 spans 236 to 335 and must be painted, since part of it shows.
    const int covered = view->viewport()->mapFrom(view.get(), frozen.topRight()).x();
    int mainPaints = 0;
    for (const PaintLog::Paint& p : log.paints) {
      if (p.view != view.get()) continue;
      ++mainPaints;
      EXPECT_GT(p.rect.right(), covered) << "column " << p.column << " at " << c.across << "," << c.down;
    }
    // Without this the loop would also pass if the main view had painted nothing.
    EXPECT_GT(mainPaints, 0);
  }
}

TEST(CustomHeaderViewTest, ForbiddenColumnsAndTheirList) {
  CustomHeaderView header(Qt::Horizontal);
  header.SetForbidSort(2, true);
  header.SetForbidSort(2, true);
  header.SetForbidSort(4, true);
  // Forbidding a column twice stores it twice, but allowing it once removes both entries, so the
  // calls need not be paired.
  EXPECT_EQ(header.GetForbidSortList(), (QList<int>{2, 2, 4}));
  header.SetForbidSort(2, false);
  EXPECT_EQ(header.GetForbidSortList(), (QList<int>{4}));
}

TEST_F(ViewFixture, ForbiddenColumnClickLeavesTheIndicator) {
  Build(10, false, 0);
  // Column 2 is forbidden twice and allowed once, which leaves it sortable through the view as
  // well; column 3 stays forbidden. Both are clicked below.
  view->SetForbidColumnSort(2, true);
  view->SetForbidColumnSort(2, true);
  view->SetForbidColumnSort(2, false);
  view->SetForbidColumnSort(3, true);
  Show();
  CustomHeaderView* header = view->horizontalHeader();
  // Clicks the middle of a section: 50 is half the column width of 100. The position is in the
  // header's viewport, which also receives the event.
  auto click = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 50, header->height() / 2));
  };
  click(3);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  // A refused click must not leave the header unclickable, or the following click on column 2
  // would do nothing.
  EXPECT_TRUE(header->sectionsClickable());
  EXPECT_TRUE(model->sorts.empty());
  click(2);
  EXPECT_EQ(header->sortIndicatorSection(), 2);
  EXPECT_EQ(model->sorts.size(), 1u);
}

TEST(CustomHeaderViewTest, WidthLimits) {
  RecordingModel model(3, 4);
  // Without frozen columns a resize below the minimum snaps back, silently.
  {
    CustomTableViewBase view;
    view.setModel(&model);
    CustomHeaderView* header = view.horizontalHeader();
    header->SetMinColumWidth(1, 60);
    QSignalSpy spy(header, &CustomHeaderView::CustomSectionResized);
    header->resizeSection(1, 30);
    EXPECT_EQ(header->sectionSize(1), 60);
    EXPECT_EQ(spy.count(), 0);
  }
  // With frozen columns the minimum is reported and the section stays.
  {
    CustomTableViewBase view;
    view.setModel(&model);
    CustomHeaderView* header = view.horizontalHeader();
    header->SetFrozenColumn(3);
    header->SetMinColumWidth(0, 60);
    header->SetMaxColumWidth(0, 150);
    QSignalSpy spy(header, &CustomHeaderView::CustomSectionResized);
    // 70 lies between the limits of 60 and 150 and is reported as it is; 200 is above the maximum
    // and is cut to 150.
    header->resizeSection(0, 70);
    header->resizeSection(0, 200);
    // Two resizes give two signals, so cutting 200 back to 150 adds no report of its own. Argument
    // 2 is the new width.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][2].toInt(), 150);
    EXPECT_EQ(header->sectionSize(0), 150);
  }
}

TEST(CustomHeaderViewTest, ColumnLineAfterEveryColumnButTheLast) {
  RecordingModel model(3, 3);
  CustomTableViewBase view;
  view.setModel(&model);
  CustomHeaderView* header = view.horizontalHeader();
  // A plain white section without a border, so that magenta at a section's edge can come from the
  // column line alone.
  header->setStyleSheet("QHeaderView::section{background:#ffffff;border:none;}");
  header->SetColumnLine(QColor(255, 0, 255));
  // Sections 80 wide have their last pixel at offset 79, which is where the line is probed.
  // Together they take 240 of the 400 pixels, so the last column has empty header beside it and
  // still gets no line.
  for (int c = 0; c < 3; ++c) header->resizeSection(c, 80);
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage image = header->grab().toImage();
  const int y = header->height() / 2;
  const QColor magenta(255, 0, 255);
  EXPECT_EQ(image.pixelColor(header->sectionViewportPosition(0) + 79, y), magenta);
  EXPECT_EQ(image.pixelColor(header->sectionViewportPosition(1) + 79, y), magenta);
  EXPECT_NE(image.pixelColor(header->sectionViewportPosition(2) + 79, y), magenta);
  EXPECT_NE(image.pixelColor(header->sectionViewportPosition(0) + 40, y), magenta);
}

// ---- delegate ----

struct DelegateFixture : ViewFixture {
  // Prepares the view but leaves showing it to each test, because a flash meant for the first
  // paint has to be in the model before that. White cells without grid lines make the pixel
  // colours predictable.
  void SetUp() override {
    Build(10, false, 0);
    view->setStyleSheet("QTableView{background:#ffffff;}");
    view->SetItemDelegate(&delegate);
    view->SetShowGrid(false);
  }
  // Two pixels in from the cell's corner, clear of the text, and mapped from the viewport to the
  // whole view because that is what PixelAt grabs.
  QPoint EmptyPoint(int row, int column) {
    const QRect rect = view->visualRect(model->index(row, column));
    return view->viewport()->mapTo(view.get(), rect.topLeft() + QPoint(2, 2));
  }
  // Lets two flash periods pass, measured by the delegate's own timer: a
  // cell flashed now is repainted one period later, twice in a row, so any
  // repaint due from before has come by then.  The probe is cell (0, 0).
  void PassTwoFlashPeriods(const QSignalSpy& changes) {
    for (int round = 0; round < 2; ++round) {
      // The count is taken before the flash and compared with "greater than", so earlier repaints
      // of the probe do not end the wait. repaint() paints at once, so the delegate reads the
      // flash before the wait begins.
      const int before = ChangesOf(changes, 0, 0);
      model->flashOnce.insert({0, 0});
      view->viewport()->repaint();
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return ChangesOf(changes, 0, 0) > before; }));
    }
  }
  CustmoTableDelegate delegate;
};

TEST_F(DelegateFixture, FlashedCellIsFilledThenPlainAfterASecond) {
  Show();
  // Past the first section report.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !model->sections.empty() && Settled(); }));
  // Created after the first section report has settled, so the cell changes counted here are those
  // of the flash.
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  model->flashOnce.insert({3, 2});
  const QColor white(255, 255, 255);
  QElapsedTimer clock;
  clock.start();
  // rgba(21, 182, 244, 38) over white.
  auto blend = [](int c) { return (c * 38 + 255 * (255 - 38) + 127) / 255; };
  // This grab is the paint that consumes the flash. The clock started before it, so the measured
  // time covers at least the whole period.
  const QColor flashed = PixelAt(*view, EmptyPoint(3, 2));
  // Over white the blend gives 220, 244 and 253; for red, (21 * 38 + 255 * 217 + 127) / 255 = 220.
  // The tolerance of 2 leaves room for the painter's own rounding.
  EXPECT_NEAR(flashed.red(), blend(21), 2);
  EXPECT_NEAR(flashed.green(), blend(182), 2);
  EXPECT_NEAR(flashed.blue(), blend(244), 2);
  EXPECT_EQ(PixelAt(*view, EmptyPoint(3, 1)), white);
  // The same cell repainted a second later (100 ms under the test's time
  // scale), and plain from then on.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return CellChanges(changes) == 1; }));
  // 5 % of 100 ms for the coarse timer and 2 ms for the clock's whole milliseconds leave a bound
  // of 93.
  EXPECT_GE(clock.elapsed(), 100 - 100 / 20 - 2);
  EXPECT_EQ(PixelAt(*view, EmptyPoint(3, 2)), white);
}

TEST_F(DelegateFixture, OnePendingRepaintPerCellHowOftenItIsPainted) {
  // A standing entry makes each paint of the cell ask for a flash, so the five grabs below would
  // queue a repaint apiece if requests were not merged per cell.
  model->flashAlways.insert({1, 1});
  Show();
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  for (int i = 0; i < 5; ++i) view->grab();
  // No new flash from here: what comes is what those paints asked for.
  model->flashAlways.clear();
  PassTwoFlashPeriods(changes);
  // Every paint before the repaint asked the model, yet one repaint came.
  EXPECT_EQ(ChangesOf(changes, 1, 1), 1);
}

TEST_F(DelegateFixture, RemovedRowsCancelTheirRepaint) {
  // Cell (9, 0) flashes in the first paint, and its repaint is still due when rows 5 to 9 are
  // removed. The probe in row 0 survives the removal.
  model->flashOnce.insert({9, 0});
  Show();
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  model->RemoveTail(5);
  PassTwoFlashPeriods(changes);
  // Equal counts mean that each single-cell change belongs to the probe and none to a removed
  // cell.
  EXPECT_EQ(CellChanges(changes), ChangesOf(changes, 0, 0));
}

TEST_F(DelegateFixture, SelectedTextKeepsItsForeground) {
  model->m_foreground = QColor(0, 200, 0);
  // Black behind the selected row, so that green pixels there can only be text drawn in the
  // model's foreground colour.
  view->setStyleSheet("QTableView{background:#ffffff; selection-background-color:#000000;}");
  Show();
  view->selectRow(2);
  const QImage image = view->grab().toImage();
  // Moved by the viewport's position, since the image shows the whole view with its headers.
  const QRect cell = view->visualRect(model->index(2, 1)).translated(view->viewport()->pos());
  bool greenText = false;
  for (int y = cell.top(); y <= cell.bottom() && !greenText; ++y)
    for (int x = cell.left(); x <= cell.right() && !greenText; ++x) {
      const QColor p = image.pixelColor(x, y);
      // Edge pixels of the glyphs blend green with the black behind them, so one clearly green
      // pixel is enough. White fails on its red and blue parts.
      greenText = p.green() > 120 && p.red() < 60 && p.blue() < 60;
    }
  EXPECT_TRUE(greenText);
}

TEST(CustomLineDelegateTest, GridLinesUnderRowsAndAfterTheColumn) {
  RecordingModel model(3, 3);
  CustomTableView view(false);
  view.SetDefaultRowHeight(30);
  view.SetShowGrid(false);
  // Declared after the view, its parent, so it is destroyed first and leaves the parent's child
  // list. In the other order the view would try to delete an object on the stack.
  CustomLineDelegate delegate(&view);
  delegate.SetGridColor(QColor(255, 0, 255));
  delegate.SetColumnGrid(0);
  view.SetItemDelegate(&delegate);
  view.setStyleSheet("QTableView{background:#ffffff;}");
  view.SetCustomModel(&model, nullptr, 0);
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage image = view.grab().toImage();
  const QRect cell = view.visualRect(model.index(1, 0)).translated(view.viewport()->pos());
  const QColor magenta(255, 0, 255);
  EXPECT_EQ(image.pixelColor(cell.left() + 5, cell.bottom()), magenta);
  EXPECT_EQ(image.pixelColor(cell.right(), cell.top() + 5), magenta);
  const QRect other = view.visualRect(model.index(1, 1)).translated(view.viewport()->pos());
  // Column 1 was not named in SetColumnGrid, so its right edge stays free of the line.
  EXPECT_NE(image.pixelColor(other.right(), other.top() + 5), magenta);
}

}  // namespace
