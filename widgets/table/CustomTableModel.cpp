/*
 * Keeps display state beside a table's data: the hover row and color, the sort order and the
 * column alignments. The setters only store; a repaint is asked for separately through
 * dataChanged, which goes out only for cells the model has. The sort hook does nothing here and
 * the change-color hook returns zero.
 */
#include "widgets/table/CustomTableModel.h"

#include <algorithm>

CustomTableModel::CustomTableModel(QObject* parent) : QAbstractTableModel(parent) {}

CustomTableModel::~CustomTableModel() = default;

int CustomTableModel::GetHoverRow() const { return m_hoverRow; }

// No signal goes out; the table view repaints the rows itself and passes -1 when nothing is
// hovered.
void CustomTableModel::SetHoverRow(int row) { m_hoverRow = row; }

void CustomTableModel::SetHoverColor(const QColor& color) { m_hoverColor = color; }

QColor CustomTableModel::GetHoverColor() const { return m_hoverColor; }

void CustomTableModel::SetHoverState(int row) {
  // A row the model does not have has nothing to repaint; an invalid range
  // would confuse proxies and views.
  if (row < 0 || row >= rowCount() || columnCount() <= 0) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1), {});
}

void CustomTableModel::GetSortOrder(int& column, Qt::SortOrder& order) {
  column = m_sortColumn;
  order = m_sortOrder;
}

void CustomTableModel::SetSortOrder(int column, Qt::SortOrder order) {
  m_sortColumn = column;
  m_sortOrder = order;
}

int CustomTableModel::GetColumAilgnment(int column) const {
  return m_columnAlignments.value(column, m_defaultAlignment);
}

void CustomTableModel::SetDefaultAlignment(int alignment) { m_defaultAlignment = alignment; }

void CustomTableModel::SetColumAlignment(int column, int alignment) { m_columnAlignments.insert(column, alignment); }

void CustomTableModel::UpdateDateChange(const QModelIndex& index) {
  // A proxy's index belongs to another model, and dataChanged may carry only this model's own.
  if (!index.isValid() || index.model() != this) return;
  emit dataChanged(index, index, {});
}

Qt::ItemFlags CustomTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void CustomTableModel::UpdateSortOrderModel(int, Qt::SortOrder) {}

void CustomTableModel::UpdateSectionModel(int first, int last) {
  // Views report whole viewports, which can reach past the last row; only
  // rows that exist may appear in dataChanged.
  const int rows = rowCount();
  const int columns = columnCount();
  if (rows <= 0 || columns <= 0) return;
  // With 10 rows, 5 to 30 becomes 5 to 9. The check above keeps the upper bound from falling below
  // 0, which std::clamp does not allow.
  first = std::clamp(first, 0, rows - 1);
  last = std::clamp(last, 0, rows - 1);
  if (last < first) std::swap(first, last);
  emit dataChanged(index(first, 0), index(last, columns - 1), {});
}

// Zero means no flash: CustmoTableDelegate tints a cell and starts its timer only for other
// values.
int CustomTableModel::GetItmeChangeColor(int, int) { return 0; }
