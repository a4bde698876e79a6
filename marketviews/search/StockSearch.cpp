/*
 * Provides the parts of a stock search: a result table, a filter over its rows, a delegate and an
 * input field. AppendSearchRows fills the source model and AttachSearchModel links source, filter,
 * delegate and table. The table colours whole rows by setting item backgrounds in the source,
 * while the row numbers it keeps are those of the filtered view. The delegate reports the row
 * under the mouse while painting, and m_pointerDriven decides whether such a report counts, so
 * that mouse and arrow keys don't fight over the hover row.
 */
#include "marketviews/search/StockSearch.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QWheelEvent>

#include "stockmarket/MarketTypes.h"

StockTableView::StockTableView(QStandardItemModel* source, QWidget* parent)
    : QTableView(parent),
      m_normalColour(28, 30, 34),
      m_hoverColour(16, 40, 72),
      m_markedColour(16, 40, 72),
      m_source(source) {
  setMouseTracking(true);
  setObjectName("StockTableView");
}

// Turns a row of the view into the source items behind it. Sorting and filtering make the two
// numberings differ, so each index is mapped back; a model that is no filter is used directly. A
// row outside the model gives an empty list.
QList<QStandardItem*> StockTableView::RowItems(int row) const {
  QList<QStandardItem*> items;
  QAbstractItemModel* proxy = model();
  auto* filter = qobject_cast<QSortFilterProxyModel*>(proxy);
  if (!proxy || !m_source) return items;
  for (int column = 0; column < proxy->columnCount(); ++column) {
    QModelIndex index = proxy->index(row, column);
    if (!index.isValid()) continue;
    if (filter) index = filter->mapToSource(index);
    if (QStandardItem* item = m_source->itemFromIndex(index)) items << item;
  }
  return items;
}

// A null string means there is no such row; ActivateCurrentRow tests for that.
QString StockTableView::RowCode(int row) const {
  const QList<QStandardItem*> items = RowItems(row);
  if (items.isEmpty() || items.first()->column() != 0) return QString();
  return items.first()->text();
}

void StockTableView::PaintRow(int row, const QColor& colour) {
  if (!model() || row >= model()->rowCount() || row < 0) return;
  for (QStandardItem* item : RowItems(row)) {
    item->setBackground(QBrush(colour));
    // The items are remembered besides the row number, because after filtering or sorting the same
    // number may lead to other items and the coloured ones would be missed on reset.
    m_hoverItems << item;
    if (m_markMode) m_markedItems << item;
  }
}

bool StockTableView::IsRowColor(int row, const QColor& colour) const {
  const QList<QStandardItem*> items = RowItems(row);
  return !items.isEmpty() && items.first()->column() == 0 && items.first()->background() == QBrush(colour);
}

void StockTableView::ResetHoverRow(int row) {
  for (QStandardItem* item : RowItems(row)) item->setBackground(QBrush(m_normalColour));
  for (QStandardItem* item : m_hoverItems)
    if (item->background() == QBrush(m_hoverColour)) item->setBackground(QBrush(m_normalColour));
  m_hoverItems.clear();
}

void StockTableView::ResetMarkedRow(int row) {
  // A row that loses its mark while the pointer is on it goes back to the hover colour, not to the
  // plain one.
  const QColor colour = (row == m_hoverRow && m_inside) ? m_hoverColour : m_normalColour;
  for (QStandardItem* item : RowItems(row)) item->setBackground(QBrush(colour));
  for (QStandardItem* item : m_markedItems)
    if (item->background() == QBrush(m_markedColour)) item->setBackground(QBrush(m_normalColour));
  m_markedItems.clear();
}

void StockTableView::SetMarkedRow(int row) {
  if (m_markedRow != -1) ResetMarkedRow(m_markedRow);
  // With -1 the old colours are cleared but m_markedRow keeps its value, so a caller that wants no
  // marked row resets it, as event() does.
  if (row == -1) return;
  PaintRow(row, m_markedColour);
  m_markedRow = row;
}

void StockTableView::SetHoverRow(int row, bool force) {
  // Without force, a report counts only while m_pointerDriven is set. The delegate calls this on
  // each paint under the mouse, and the test for the same row keeps that from repainting without
  // end.
  if (!force && (row == m_hoverRow || !m_pointerDriven)) return;
  if ((m_hoverRow != -1 && m_hoverRow != m_markedRow) || IsRowColor(m_hoverRow, m_hoverColour) || row == -1)
    ResetHoverRow(m_hoverRow);
  if (row == -1) return;
  if (row != m_markedRow) PaintRow(row, m_hoverColour);
  m_hoverRow = row;
}

void StockTableView::PointerHover(const QPoint& pos) {
  m_pointerDriven = true;
  const int row = rowAt(pos.y());
  // Empty space below the last row.
  if (row < 0) return;
  // Colours the row at once but leaves m_hoverRow to the delegate's report at the next paint.
  if (row != m_markedRow || IsRowColor(row, m_normalColour)) PaintRow(row, m_hoverColour);
}

void StockTableView::mouseMoveEvent(QMouseEvent* event) {
  PointerHover(event->pos());
  QTableView::mouseMoveEvent(event);
}

void StockTableView::wheelEvent(QWheelEvent* event) {
  PointerHover(event->position().toPoint());
  QTableView::wheelEvent(event);
}

void StockTableView::enterEvent(QEvent* event) {
  m_inside = true;
  QTableView::enterEvent(event);
}

void StockTableView::leaveEvent(QEvent* event) {
  m_inside = false;
  if (m_markedRow != m_hoverRow) {
    m_pointerDriven = true;
    ResetHoverRow(m_hoverRow);
    m_hoverRow = -1;
    // Paints that follow can't bring the hover row back; the next mouse move or wheel turn allows
    // it again.
    m_pointerDriven = false;
  }
  QTableView::leaveEvent(event);
}

bool StockTableView::event(QEvent* event) {
  // Both row numbers go back to -1, so after the next showing the first Down starts at row 0.
  if (event->type() == QEvent::Hide) {
    if (m_hoverRow != -1) {
      SetHoverRow(-1, false);
      m_hoverRow = -1;
    }
    if (m_markedRow != -1) {
      SetMarkedRow(-1);
      m_markedRow = -1;
    }
  }
  return QTableView::event(event);
}

void StockTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int row = rowAt(event->pos().y());
    if (row >= 0) {
      if (m_markMode)
        SetMarkedRow(row);
      else
        emit RowClicked(RowCode(row));
    }
  }
  QTableView::mousePressEvent(event);
}

void StockTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int row = rowAt(event->pos().y());
    // Qt sends a normal press before the double-click, so outside mark mode RowClicked comes
    // first.
    if (row >= 0) emit RowDbClicked(RowCode(row));
  }
  // Never the double-click handling: no cell editor opens.
  QTableView::mousePressEvent(event);
}

void StockTableView::keyPressEvent(QKeyEvent* event) { QTableView::keyPressEvent(event); }

void StockTableView::MoveUpRow() {
  if (m_markMode) {
    SetMarkedRow(m_markedRow < 1 ? 0 : m_markedRow - 1);
  } else {
    m_pointerDriven = true;
    SetHoverRow(m_hoverRow < 1 ? 0 : m_hoverRow - 1, false);
    // Switched off before scrolling: the rows then move under a resting mouse, and the delegate's
    // reports would otherwise take the hover row from the keyboard.
    m_pointerDriven = false;
  }
  ScrollToCurrentRow();
}

void StockTableView::MoveDownRow() {
  if (!model()) return;
  const int rows = model()->rowCount();
  if (m_markMode) {
    // Stops at the last row: with ten rows, row 9 stays 9. An empty model gives -1.
    SetMarkedRow(m_markedRow + 1 < rows ? m_markedRow + 1 : rows - 1);
  } else {
    m_pointerDriven = true;
    SetHoverRow(m_hoverRow + 1 < rows ? m_hoverRow + 1 : rows - 1, false);
    m_pointerDriven = false;
  }
  ScrollToCurrentRow();
}

void StockTableView::ScrollToCurrentRow() {
  if (!model()) return;
  const QModelIndex index = model()->index(m_markMode ? m_markedRow : m_hoverRow, 0);
  if (index.isValid()) scrollTo(index, QAbstractItemView::EnsureVisible);
}

void StockTableView::ActivateCurrentRow() {
  if (!model()) return;
  if (m_markMode) {
    // Enter sends the signal the mouse would: the double-click one in mark mode, the click one
    // otherwise.
    if (model()->index(m_markedRow, 0).isValid() && !RowCode(m_markedRow).isNull()) emit RowDbClicked(RowCode(m_markedRow));
  } else if (model()->index(m_hoverRow, 0).isValid() && !RowCode(m_hoverRow).isNull()) {
    emit RowClicked(RowCode(m_hoverRow));
    ResetHoverRow(m_hoverRow);
  }
}

void StockTableView::HandleSearchKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ActivateCurrentRow();
      break;
    case Qt::Key_Up:
      MoveUpRow();
      break;
    case Qt::Key_Down:
      MoveDownRow();
      break;
    default:
      break;
  }
}

StockSortFilterProxyModel::StockSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setFilterKeyColumn(0);
  setDynamicSortFilter(true);
}

void StockSortFilterProxyModel::SetFilterContent(const QString& content) {
  // Read here once, not for each row. The source must have its columns by now; with none, a
  // non-empty text would reject all rows.
  m_filterColumns = columnCount();
  m_content = content;
  invalidateFilter();
}

void StockSortFilterProxyModel::sort(int column, Qt::SortOrder order) { QSortFilterProxyModel::sort(column, order); }

bool StockSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (m_content.isEmpty()) return true;
  const QAbstractItemModel* source = sourceModel();
  // Every column counts, also those the view hides (the letters).
  for (int column = 0; column < m_filterColumns; ++column) {
    const QString text = source->data(source->index(sourceRow, column, sourceParent), Qt::DisplayRole).toString();
    // A match anywhere in any column is enough, whatever the case: "ba" finds a code with BA as
    // well as a name with it.
    if (text.contains(m_content, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool StockSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return QSortFilterProxyModel::lessThan(left, right);
}

StockItemDelegate::StockItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void StockItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem copy(option);
  initStyleOption(&copy, index);
  copy.state &= ~QStyle::State_HasFocus;
  // Qt sets this state for the single cell under the mouse. It is passed on as a row and then
  // removed, so the highlight comes from the row's item backgrounds alone.
  if (copy.state & QStyle::State_MouseOver) {
    if (m_view) m_view->SetHoverRow(index.row(), false);
    copy.state &= ~QStyle::State_MouseOver;
  }
  QStyledItemDelegate::paint(painter, copy, index);
}

SearchEdit::SearchEdit(QWidget* parent) : QLineEdit(parent) {}

void SearchEdit::CreateMenu() {
  // The parent widget's child, or the edit's when it has none, so it never leaks.
  m_menu = new QMenu(parentWidget() ? parentWidget() : this);
  m_menu->setObjectName("SearchMenu");
  m_menu->setFixedWidth(72);
  connect(m_menu->addAction("复制"), &QAction::triggered, this, &QLineEdit::copy);
  connect(m_menu->addAction("粘贴"), &QAction::triggered, this, &QLineEdit::paste);
  connect(m_menu->addAction("剪贴"), &QAction::triggered, this, &QLineEdit::cut);
  connect(m_menu->addAction("全选"), &QAction::triggered, this, &QLineEdit::selectAll);
}

void SearchEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_menu) CreateMenu();
  m_menu->exec(mapToGlobal(event->pos()));
}

bool SearchEdit::event(QEvent* event) {
  // Accepting the override makes Qt deliver Escape as a key press, which keyPressEvent uses to
  // clear the text, instead of firing a shortcut. With an empty field Escape keeps its usual
  // effect.
  if (event->type() == QEvent::ShortcutOverride && !text().isEmpty() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void SearchEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
    clear();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void AppendSearchRows(QStandardItemModel* source, const std::vector<BaseInfoItem>& items) {
  // Must equal the table's m_normalColour, which resetting a row puts back.
  static const QColor kRowBackground(28, 30, 34);
  static const QColor kRowText(204, 204, 204);
  for (const BaseInfoItem& info : items) {
    QList<QStandardItem*> row;
    // The order fixes the columns: 0 is the code that RowCode reads, 2 the letters that
    // AttachSearchModel hides.
    for (const QString& text : {QString::fromStdWString(info.code).toUpper(), QString::fromStdWString(info.name),
                                QString::fromStdWString(info.pinyin)}) {
      auto* item = new QStandardItem(text);
      item->setBackground(kRowBackground);
      item->setForeground(kRowText);
      // Without selection the view paints no highlight of its own over the row colours.
      item->setSelectable(false);
      item->setEditable(false);
      row << item;
    }
    source->appendRow(row);
  }
}

void AttachSearchModel(StockTableView* table, QStandardItemModel* source, StockSortFilterProxyModel* proxy) {
  // The view doesn't take ownership of a delegate, so the table is made its parent.
  auto* delegate = new StockItemDelegate(table);
  delegate->SetHoverView(table);
  table->setItemDelegate(delegate);
  proxy->setSourceModel(source);
  table->setModel(proxy);
  // Needs the model in place. The column is hidden from view only; filterAcceptsRow still searches
  // it.
  table->setColumnHidden(2, true);
  table->setSortingEnabled(true);
}
