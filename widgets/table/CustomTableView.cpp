/*
 * Shows one model as a table whose leading columns can stay put while the rest scroll sideways.
 * The frozen part is a second view laid over the left edge; it shares the model and the selection,
 * and its clicks, keys, hover, resizes, sorts and scrolls are routed to the main view, which keeps
 * the two in step. Scrolling and resizing also tell the model, after a short delay, which rows are
 * in view. The model has to be set before the companion can be laid out, and header sorts reach it
 * only after the first show.
 */
#include "widgets/table/CustomTableView.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTimer>
#include <QVector>

#include "base/TimeScale.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableModel.h"

namespace {
// Milliseconds, before scaling, from the first scroll of a burst to the report of the rows in
// view.
constexpr int kSettleMs = 200;
// Pixels that one Left or Right key press scrolls the columns sideways.
constexpr int kSideStep = 64;
}  // namespace

// ---- CustomTableViewBase ----

CustomTableViewBase::CustomTableViewBase(QWidget* parent) : QTableView(parent) {
  // Without tracking, moves arrive only while a button is held, and CustomMouseHover would miss
  // plain hovering.
  setMouseTracking(true);
  m_header = new CustomHeaderView(Qt::Horizontal);
  m_header->SetCustomTableView(this);
  // The view becomes the header's parent here and deletes it along with itself.
  setHorizontalHeader(m_header);
  setSortingEnabled(true);
  setAutoScroll(false);
  m_header->setAutoScroll(false);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setFrameShape(QFrame::NoFrame);
}

CustomTableViewBase::~CustomTableViewBase() = default;

// Hides the QTableView function of the same name to return the header under its own type. That
// function is not virtual, so a call through a QTableView pointer still gives a plain QHeaderView
// pointer to the same object.
CustomHeaderView* CustomTableViewBase::horizontalHeader() const { return m_header; }

void CustomTableViewBase::mouseMoveEvent(QMouseEvent* event) {
  emit CustomMouseHover(indexAt(event->pos()));
  QTableView::mouseMoveEvent(event);
}

void CustomTableViewBase::leaveEvent(QEvent* event) {
  // An invalid index stands for no cell, which tells listeners that the pointer has left.
  emit CustomMouseHover(QModelIndex());
  QTableView::leaveEvent(event);
}

void CustomTableViewBase::scrollTo(const QModelIndex& index, ScrollHint hint) { QTableView::scrollTo(index, hint); }

// Qt asks for the next cell here before making it current, so the signals go out while the old
// cell is still current. Left and Right return the current cell unchanged: they only announce the
// key, and a table with a companion answers by scrolling sideways.
QModelIndex CustomTableViewBase::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  if (action == MoveLeft) {
    emit MoveLeftCursorItem(current);
    return current;
  }
  if (action == MoveRight) {
    emit MoveRightCursorItem(current);
    return current;
  }
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  switch (action) {
    case MoveUp:
    case MoveDown:
      emit MoveDownUpCursorItem(next);
      break;
    case MovePageUp:
      emit MovePageUpCursorItem(next);
      break;
    case MovePageDown:
      emit MovePageDownCursorItem(next);
      break;
    default:
      break;
  }
  return next;
}

// ---- CustomTableView ----

CustomTableView::CustomTableView(bool frozen, QWidget* parent) : CustomTableViewBase(parent) { InitializeUi(frozen); }

CustomTableView::~CustomTableView() {
  if (m_frozenView) m_frozenView->deleteLater();
}

void CustomTableView::InitializeUi(bool frozen) {
  horizontalHeader()->setStretchLastSection(true);
  if (frozen) {
    // Most of the companion's signals go to the same slots as this view's own further down, so
    // users of the table hear one set of signals whichever part was touched.
    m_frozenView = new CustomTableViewBase(this);
    CustomTableViewBase* f = m_frozenView;
    connect(f, &QWidget::customContextMenuRequested, this, &CustomTableView::ClickedRightMenu);
    connect(f, &QAbstractItemView::clicked, this, &CustomTableView::CilckItemSlots);
    connect(f, &QAbstractItemView::doubleClicked, this, &CustomTableView::DoubleCilckItemSlots);
    connect(f->horizontalHeader(), &CustomHeaderView::CustomSectionResized, this,
            &CustomTableView::UpdateFrozenSectionWidth);
    connect(f->verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomTableView::FrozenScrollBarChangeSlots);
    connect(f->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &CustomTableView::ClickHorizontalHeaderViewSlots);
    connect(f, &CustomTableViewBase::CustomMouseHover, this, &CustomTableView::CustomMouseHoverSlots);
    connect(f, &CustomTableViewBase::MoveDownUpCursorItem, this, &CustomTableView::ClickItem);
    connect(f, &CustomTableViewBase::MoveLeftCursorItem, this, &CustomTableView::FrozenMoveLeftCursorSlots);
    connect(f, &CustomTableViewBase::MoveRightCursorItem, this, &CustomTableView::FrozenMoveRightCursorSlots);
    connect(f, &CustomTableViewBase::MovePageUpCursorItem, this, &CustomTableView::MovePageUpCursorItemSlots);
    connect(f, &CustomTableViewBase::MovePageDownCursorItem, this, &CustomTableView::MovePageDownCursorItemSlots);
  }
  connect(this, &QWidget::customContextMenuRequested, this, &CustomTableView::ClickedRightMenu);
  connect(this, &QAbstractItemView::clicked, this, &CustomTableView::CilckItemSlots);
  connect(this, &QAbstractItemView::doubleClicked, this, &CustomTableView::DoubleCilckItemSlots);
  connect(horizontalHeader(), &CustomHeaderView::CustomSectionResized, this, &CustomTableView::UpdateSectionWidth);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomTableView::VerticalScrollBarChangeSlots);
  connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
          &CustomTableView::ClickHorizontalHeaderViewSlots);
  connect(this, &CustomTableViewBase::CustomMouseHover, this, &CustomTableView::CustomMouseHoverSlots);
  // Joined signal to signal: moving up or down with the keys counts as a click on the new cell.
  connect(this, &CustomTableViewBase::MoveDownUpCursorItem, this, &CustomTableView::ClickItem);
  connect(this, &CustomTableViewBase::MovePageUpCursorItem, this, &CustomTableView::MovePageUpCursorItemSlots);
  connect(this, &CustomTableViewBase::MovePageDownCursorItem, this, &CustomTableView::MovePageDownCursorItemSlots);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
}

// The order of steps matters: setModel gives this view a new selection model, so connecting to
// selectionChanged and sharing the selection with the companion have to come after it. The
// companion shows the proxy when there is one, so row numbers agree between the two views.
void CustomTableView::SetCustomModel(CustomTableModel* model, QSortFilterProxyModel* proxy, int frozenColumns) {
  if (!model) return;
  m_model = model;
  int column = 0;
  Qt::SortOrder order = Qt::AscendingOrder;
  model->GetSortOrder(column, order);
  m_frozenCount = frozenColumns;
  horizontalHeader()->SetFrozenColumn(frozenColumns);
  QAbstractItemModel* shown = model;
  if (proxy) {
    proxy->setSourceModel(model);
    shown = proxy;
    setModel(proxy);
  } else {
    setModel(model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CustomTableView::SelectionSlots,
            Qt::UniqueConnection);
  }
  // The first show is still pending, so this sort never reaches the model's hook.
  if (m_sortingOn) sortByColumn(column, order);
  if (m_frozenCount > 0 && m_frozenView) {
    m_frozenView->setModel(shown);
    m_frozenView->horizontalHeader()->SetFrozenColumn(frozenColumns);
    if (m_sortingOn) m_frozenView->sortByColumn(column, order);
    InitFrozenTableView();
  }
}

// Both views must already show the same model, or they could not share a selection model. With 10
// columns and 2 frozen, the companion hides columns 2 to 9 and copies the widths of 0 and 1.
void CustomTableView::InitFrozenTableView() {
  viewport()->stackUnder(m_frozenView);
  m_frozenView->verticalHeader()->hide();
  m_frozenView->setSelectionModel(selectionModel());
  const int columns = model() ? model()->columnCount() : 0;
  for (int c = m_frozenCount; c < columns; ++c) m_frozenView->setColumnHidden(c, true);
  for (int c = 0; c < m_frozenCount; ++c) m_frozenView->setColumnWidth(c, columnWidth(c));
  m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_frozenView->setVerticalScrollMode(ScrollPerPixel);
  m_frozenView->show();
  UpdateFrozenTableGeometry();
}

void CustomTableView::UpdateFrozenTableGeometry() {
  if (!m_frozenView) return;
  // The companion covers the frozen columns and their header: widths of 80 and 120, a header 30
  // high and a viewport 300 high make it 200 wide and 330 high.
  int width = 0;
  for (int c = 0; c < m_frozenCount; ++c) width += columnWidth(c);
  m_frozenView->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                            viewport()->height() + horizontalHeader()->height());
  viewport()->update();
  m_frozenView->viewport()->update();
}

// ---- setters ----

int CustomTableView::GetTableHeaderHegiht() { return horizontalHeader()->height(); }

void CustomTableView::SetTableHeaderHegiht(int height) {
  horizontalHeader()->setFixedHeight(height);
  if (m_frozenView) m_frozenView->horizontalHeader()->setFixedHeight(height);
}

int CustomTableView::GetDefaultRowHeight() { return m_rowHeight; }

void CustomTableView::SetDefaultRowHeight(int height) {
  verticalHeader()->setDefaultSectionSize(height);
  if (m_frozenView) m_frozenView->verticalHeader()->setDefaultSectionSize(height);
  // Scroll positions are divided by this height to find a row, so zero or a negative height is not
  // kept.
  if (height > 0) m_rowHeight = height;
}

void CustomTableView::SetDefaultColumWidth(int width) {
  horizontalHeader()->setDefaultSectionSize(width);
  if (m_frozenView) m_frozenView->horizontalHeader()->setDefaultSectionSize(width);
}

void CustomTableView::SetColumWidth(int column, int width) {
  setColumnWidth(column, width);
  if (m_frozenView) m_frozenView->setColumnWidth(column, width);
}

void CustomTableView::SetColumnsFillWidth(bool fill) {
  m_fillWidth = fill;
  // Fixed sections keep the user from dragging widths that the next fill would overwrite.
  if (fill) SetHorizontalResizeMode(QHeaderView::Fixed);
  GrowColumnsToContents();
}

int CustomTableView::HeaderNeed(int column) const {
  QHeaderView* header = QTableView::horizontalHeader();
  if (!m_fillWidth) return header->sectionSizeHint(column);
  // Filling a narrow view, the label counts without the room kept for a
  // sort arrow, which only a sorted column shows.
  const QString label = model()->headerData(column, Qt::Horizontal).toString();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  // A label 50 pixels wide with a margin of 4 needs 58.
  return header->fontMetrics().horizontalAdvance(label) + 2 * margin;
}

void CustomTableView::GrowColumnsToContents() {
  QAbstractItemModel* shown = model();
  // An empty table filling its width still shares it among its headers.
  if (!shown || (shown->rowCount() == 0 && !m_fillWidth)) return;
  // Only the rows in view: the tables refresh every few seconds.
  int top = rowAt(0);
  // rowAt gives -1 where there is no row, as when a short table ends above the bottom edge; the
  // range then runs to the last row. With no rows at all, bottom stays -1 and the loop over cells
  // does not run.
  int bottom = rowAt(viewport()->height() - 1);
  if (top < 0) top = 0;
  if (bottom < 0) bottom = shown->rowCount() - 1;
  const QStyleOptionViewItem option = viewOptions();
  QHeaderView* header = QTableView::horizontalHeader();
  // A need of -1 marks a hidden column, which takes no share of the width.
  QVector<int> needs(shown->columnCount(), -1);
  int total = 0, columns = 0;
  for (int column = 0; column < shown->columnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    int cells = 0;
    for (int row = top; row <= bottom; ++row) {
      const QModelIndex index = shown->index(row, column);
      if (QAbstractItemDelegate* delegate = itemDelegate(index)) {
        cells = std::max(cells, delegate->sizeHint(option, index).width());
      }
    }
    // A cell is painted one pixel narrower than its column, for the grid line.
    if (showGrid() && cells > 0) ++cells;
    // While the header is not visible, its labels claim no width.
    needs[column] = std::max(header->isVisible() ? HeaderNeed(column) : 0, cells);
    total += needs[column];
    ++columns;
  }
  if (!m_fillWidth) {
    // Columns only grow here, so they do not shrink back when rows with shorter texts come into
    // view. A hidden column's -1 never exceeds its width of 0.
    for (int column = 0; column < needs.size(); ++column)
      if (needs[column] > columnWidth(column)) SetColumWidth(column, needs[column]);
    return;
  }
  // Each column what it needs, and the room left shared out evenly.
  const int spare = columns > 0 ? std::max(0, viewport()->width() - total) : 0;
  // Shares are whole pixels, and the last visible column takes the remainder. Needs of 100, 120
  // and 80 in a viewport of 400 leave 100 to spare: the shares are 33, 33 and 34, the widths 133,
  // 153 and 114. When the needs exceed the viewport nothing is spare, and each column still gets
  // its full need.
  int given = 0, seen = 0;
  for (int column = 0; column < needs.size(); ++column) {
    if (needs[column] < 0) continue;
    ++seen;
    const int share = seen == columns ? spare - given : spare / columns;
    given += share;
    if (columnWidth(column) != needs[column] + share) SetColumWidth(column, needs[column] + share);
  }
}

void CustomTableView::SetVerticalHeadVisible(bool visible) { verticalHeader()->setVisible(visible); }

void CustomTableView::SetHorizontalHeaderVisible(bool visible) {
  horizontalHeader()->setVisible(visible);
  if (m_frozenView) m_frozenView->horizontalHeader()->setVisible(visible);
}

void CustomTableView::SetHorizontalBar(bool on) {
  horizontalScrollBar()->setVisible(on);
  horizontalScrollBar()->setEnabled(on);
  setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void CustomTableView::SetVerticalBar(bool on) {
  verticalScrollBar()->setVisible(on);
  verticalScrollBar()->setEnabled(on);
  setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void CustomTableView::SetHorizontalResizeMode(QHeaderView::ResizeMode mode) {
  horizontalHeader()->setSectionResizeMode(mode);
  if (m_frozenView) m_frozenView->horizontalHeader()->setSectionResizeMode(mode);
}

void CustomTableView::SetForbidColumnSort(int column, bool forbid) {
  // Both headers need the rule, since either may take the click.
  if (m_frozenView) m_frozenView->horizontalHeader()->SetForbidSort(column, forbid);
  horizontalHeader()->SetForbidSort(column, forbid);
}

void CustomTableView::SetMinColumnWidth(int column, int width) {
  if (m_frozenView) m_frozenView->horizontalHeader()->SetMinColumWidth(column, width);
  horizontalHeader()->SetMinColumWidth(column, width);
}

void CustomTableView::SetShowGrid(bool show) {
  setShowGrid(show);
  if (m_frozenView) m_frozenView->setShowGrid(show);
}

void CustomTableView::SetItemDelegate(QAbstractItemDelegate* delegate) {
  // Qt does not take ownership of a delegate, so the caller has to keep it alive for as long as
  // the views use it.
  setItemDelegate(delegate);
  if (m_frozenView) m_frozenView->setItemDelegate(delegate);
}

void CustomTableView::SetSelectionBehavior(QAbstractItemView::SelectionBehavior behavior) {
  setSelectionBehavior(behavior);
  if (m_frozenView) m_frozenView->setSelectionBehavior(behavior);
}

void CustomTableView::SetSelectionMode(QAbstractItemView::SelectionMode mode) {
  setSelectionMode(mode);
  if (m_frozenView) m_frozenView->setSelectionMode(mode);
}

void CustomTableView::SetInitSelectRow(int row) {
  // Stored before selectRow, because the selection change can call SelectionSlots at once, which
  // reads it.
  m_initSelectRow = row;
  selectRow(row);
  setFocus();
}

void CustomTableView::SetHoverFixedColumn(int column) { m_hoverColumn = column; }

void CustomTableView::SetSortIndicatorShow(bool show) {
  // SetCustomModel and the header's sort slot read this flag too, and neither sorts while it is
  // off.
  m_sortingOn = show;
  setSortingEnabled(show);
  if (m_frozenView) m_frozenView->setSortingEnabled(show);
}

void CustomTableView::ResetView() {
  verticalScrollBar()->setValue(0);
  if (m_frozenView) m_frozenView->verticalScrollBar()->setValue(0);
  // The section goes back to the top at once instead of after the settle delay.
  m_sectionFirst = 0;
  m_sectionLast = m_visibleRows;
}

// ---- slots ----

void CustomTableView::UpdateSectionWidth(int logicalIndex, int, int newSize) {
  // Other columns have no visible twin to adjust. For a frozen one, the companion's resize comes
  // back through UpdateFrozenSectionWidth, and the round ends because setting a width the column
  // already has raises no signal.
  if (logicalIndex >= m_frozenCount) return;
  if (m_frozenView) m_frozenView->setColumnWidth(logicalIndex, newSize);
  UpdateFrozenTableGeometry();
}

void CustomTableView::UpdateFrozenSectionWidth(int logicalIndex, int, int newSize) {
  if (logicalIndex >= m_frozenCount) return;
  // This view's own resize signal then leads to UpdateSectionWidth, which fits the companion's
  // frame to the new total width.
  setColumnWidth(logicalIndex, newSize);
}

void CustomTableView::DoubleCilckItemSlots(const QModelIndex& index) { emit DoubleCilckItem(index); }

void CustomTableView::CilckItemSlots(const QModelIndex& index) { emit ClickItem(index); }

void CustomTableView::ClickedRightMenu(const QPoint& pos) { emit RightMenu(pos); }

void CustomTableView::VerticalScrollBarChangeSlots(int) {
  // The first row comes from the scroll bar in pixels, whichever path called
  // (a resize passes a row count), and the companion follows at once, also
  // while the report is waiting.
  const int value = verticalScrollBar()->value();
  if (m_frozenCount > 0 && m_frozenView) m_frozenView->verticalScrollBar()->setValue(value);
  // At 40 pixels a row, a scroll value of 250 makes row 6 the first.
  m_firstRow = m_rowHeight > 0 ? value / m_rowHeight : 0;
  if (!m_settleTimer) {
    m_settleTimer = new QTimer(this);
    m_settleTimer->setObjectName("SectionSettleTimer");
    connect(m_settleTimer, &QTimer::timeout, this, &CustomTableView::UpdateSectionView);
  }
  // A running timer is not restarted, so a long scroll is reported at intervals and not just at
  // its end. The first row is refreshed on each call, so a report uses the newest position.
  if (!m_settleTimer->isActive()) m_settleTimer->start(base::ScaledMs(kSettleMs));
}

void CustomTableView::FrozenScrollBarChangeSlots(int value) {
  // Scrolling over the companion moves its own hidden bar; passing the value on keeps the rows
  // level. The echo sets the value the companion already has, which ends the round.
  if (m_frozenCount > 0) verticalScrollBar()->setValue(value);
}

void CustomTableView::UpdateSectionView() {
  // A QTimer repeats by default, so stopping it here gives one report for each start.
  m_settleTimer->stop();
  m_sectionFirst = m_firstRow;
  // Adding the number of whole rows includes one row more, which covers rows cut at the edges:
  // from row 6 with 7 whole rows in view, the section is 6 to 13.
  m_sectionLast = m_sectionFirst + m_visibleRows;
  ReportSection();
  m_resizing = false;
}

void CustomTableView::ReportSection() {
  if (!m_model) return;
  const int rows = m_model->rowCount();
  if (rows <= 0) return;
  const int first = std::clamp(m_sectionFirst, 0, rows - 1);
  // Using first as the lower bound keeps the range in order: with 10 rows, 6 to 13 becomes 6 to 9.
  const int last = std::clamp(m_sectionLast, first, rows - 1);
  m_model->UpdateSectionModel(first, last);
}

void CustomTableView::SelectionSlots(const QItemSelection& selected, const QItemSelection&) {
  // A negative value means that no initial row is waiting to be reported.
  if (m_initSelectRow < 0 || !model() || m_initSelectRow >= model()->rowCount()) return;
  const QModelIndexList indexes = selected.indexes();
  if (indexes.size() > m_initSelectRow) {
    emit ClickItem(indexes.at(m_initSelectRow));
    m_initSelectRow = -1;
  }
}

void CustomTableView::FrozenSelectionSlots(const QItemSelection&, const QItemSelection&) {}

void CustomTableView::ClickHorizontalHeaderViewSlots(int logicalIndex, Qt::SortOrder order) {
  if (!m_sortingOn || m_firstShowPending) return;
  if (logicalIndex == m_lastSortColumn && order == m_lastSortOrder) return;
  // Remembered before sorting: sortByColumn on the other view moves that header's indicator and
  // calls this slot again with the same column and order, which the test above then ends.
  m_lastSortColumn = logicalIndex;
  m_lastSortOrder = order;
  // The view whose header changed sorts itself, so only the other one is told. The arrow is shown
  // on the header where the column can be seen.
  if (logicalIndex < m_frozenCount) {
    if (m_frozenView) m_frozenView->horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicatorShown(false);
    sortByColumn(logicalIndex, order);
  } else {
    if (m_frozenView) m_frozenView->horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSortIndicatorShown(true);
    if (m_frozenView) m_frozenView->sortByColumn(logicalIndex, order);
  }
  if (m_model) {
    m_model->SetSortOrder(logicalIndex, order);
    m_model->UpdateSortOrderModel(logicalIndex, order);
  }
}

// Takes a row number of the view, not of the source model. A row that no longer exists gives
// invalid indexes, which update ignores.
void CustomTableView::RepaintRow(int row) {
  if (row < 0 || !model()) return;
  for (int c = model()->columnCount() - 1; c >= 0; --c) {
    const QModelIndex cell = model()->index(row, c);
    update(cell);
    if (m_frozenCount > 0 && m_frozenView) m_frozenView->update(cell);
  }
}

void CustomTableView::CustomMouseHoverSlots(const QModelIndex& index) {
  if (!m_model || !model()) return;
  // Unless whole rows are selected, hover counts only in the column given to SetHoverFixedColumn.
  if (selectionBehavior() != SelectRows && !(m_hoverColumn >= 0 && index.column() == m_hoverColumn)) return;
  const int row = index.isValid() ? index.row() : -1;
  if (row == -1) {
    m_model->SetHoverRow(-1);
    RepaintRow(m_hoverRow);
    m_hoverRow = -1;
    return;
  }
  // Without this, each mouse move within a row would repaint it.
  if (row == m_hoverRow) return;
  // The model's own row numbers: with a proxy the rows differ from the view's.
  const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(model());
  // If sorting puts source row 7 at the top, hovering view row 0 tells the model 7. The view keeps
  // 0 for itself, since RepaintRow works with view rows.
  const int modelRow = proxy ? proxy->mapToSource(index).row() : row;
  m_model->SetHoverRow(modelRow);
  RepaintRow(m_hoverRow);
  RepaintRow(row);
  m_hoverRow = row;
}

void CustomTableView::ScrollHorizontallyBy(int pixels) {
  QScrollBar* bar = horizontalScrollBar();
  // Scrolling left by 64 from 40 stops at 0.
  bar->setValue(std::clamp(bar->value() + pixels, 0, std::max(0, bar->maximum())));
}

void CustomTableView::FrozenMoveLeftCursorSlots(const QModelIndex&) { ScrollHorizontallyBy(-kSideStep); }

void CustomTableView::FrozenMoveRightCursorSlots(const QModelIndex& index) {
  // The views share one current cell, so it may lie in a column that is not frozen; Right in the
  // companion then scrolls nothing.
  if (index.column() < m_frozenCount) ScrollHorizontallyBy(kSideStep);
}

void CustomTableView::MovePageDownCursorItemSlots(const QModelIndex& index) {
  if (!model() || model()->rowCount() == 0) return;
  QScrollBar* bar = verticalScrollBar();
  // This also holds when all rows fit, since the bar's range is then 0 to 0, so Page Down goes to
  // the first row each time.
  if (bar->value() == bar->maximum()) {
    bar->setValue(0);
    // Put off until the key event is done: Qt makes the cell returned by moveCursor current after
    // this slot returns, which would replace a selection made now.
    QTimer::singleShot(0, this, [this] { SetInitSelectRow(0); });
  } else {
    emit ClickItem(index);
  }
}

void CustomTableView::MovePageUpCursorItemSlots(const QModelIndex& index) {
  // An empty list has no last row to wrap to.
  if (!model() || model()->rowCount() == 0) return;
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == bar->minimum()) {
    bar->setValue(bar->maximum());
    QTimer::singleShot(0, this, [this] {
      if (!m_model) return;
      // Counted when the timer fires, since the rows may have changed after the key press.
      const int rows = m_model->rowCount();
      if (rows <= 0) return;
      SetInitSelectRow(rows - 1);
      emit ClickItem(m_model->index(rows - 1, 0));
    });
  } else {
    emit ClickItem(index);
  }
}

// ---- overrides ----

void CustomTableView::resizeEvent(QResizeEvent* event) {
  m_resizing = true;
  CustomTableViewBase::resizeEvent(event);
  UpdateFrozenTableGeometry();
  // Counts whole rows only: 300 pixels at 40 a row give 7.
  m_visibleRows = m_rowHeight > 0 ? viewport()->height() / m_rowHeight : 0;
  // The slot ignores its argument; the call refreshes the first row and schedules a report for the
  // new height.
  VerticalScrollBarChangeSlots(m_visibleRows);
  if (m_fillWidth) GrowColumnsToContents();
}

QModelIndex CustomTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex next = CustomTableViewBase::moveCursor(action, modifiers);
  if (m_frozenView) {
    // The base class left the current cell where it was, so these keys only move the columns.
    if (action == MoveLeft) ScrollHorizontallyBy(-kSideStep);
    if (action == MoveRight) ScrollHorizontallyBy(kSideStep);
  }
  return next;
}

void CustomTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // A frozen column is in view at any sideways position, so showing one of its cells must not
  // scroll the others. Vertical scrolling done by the companion arrives through
  // FrozenScrollBarChangeSlots.
  if (index.column() >= m_frozenCount) CustomTableViewBase::scrollTo(index, hint);
}

void CustomTableView::changeEvent(QEvent* event) { QFrame::changeEvent(event); }

void CustomTableView::wheelEvent(QWheelEvent* event) {
  CustomTableViewBase::wheelEvent(event);
  // Rows move under a resting pointer without a mouse move event, so the hovered cell is looked up
  // again.
  CustomMouseHoverSlots(indexAt(event->position().toPoint()));
}

void CustomTableView::showEvent(QShowEvent* event) {
  if (m_firstShowPending) {
    m_firstShowPending = false;
    if (m_model) {
      // The first section is reported at once, without the settle delay, so the model knows the
      // rows in view from the start.
      m_sectionLast = m_sectionFirst + m_visibleRows;
      ReportSection();
    }
  }
  CustomTableViewBase::showEvent(event);
}

void CustomTableView::paintEvent(QPaintEvent* event) {
  if (!m_frozenView || m_frozenCount <= 0 || !m_frozenView->isVisible()) {
    CustomTableViewBase::paintEvent(event);
    return;
  }
  // The companion is opaque and sits over the viewport's left edge: cells
  // there (the frozen columns, or any scrolled under them) never show.
  const QRect covered(viewport()->mapFrom(this, m_frozenView->pos()), m_frozenView->size());
  // Both areas are in viewport coordinates. The companion also covers the header, so its top is
  // negative there: -30 for a header 30 high and no frame.
  const QRegion rest = event->region() - covered;
  if (rest.isEmpty()) return;
  if (rest == event->region()) {
    CustomTableViewBase::paintEvent(event);
    return;
  }
  // The base class paints the cells that touch the event's region, so a trimmed region leaves out
  // those wholly under the companion.
  QPaintEvent uncovered(rest);
  CustomTableViewBase::paintEvent(&uncovered);
}
