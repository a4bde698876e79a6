/*
 * Gives the quote tables their common model: sizes, header labels, sort keys, colours and the
 * answers to Qt's role queries. Derived models supply the cell contents through GetItemText,
 * GetItemFont and GetItemColor, which data calls by role. The setters only store values, so a
 * caller that changes the row or column count must wrap the change in a model reset. A change of
 * the watch list arrives as a message and repaints the stored row range.
 */
#include "marketviews/quotes/StockModel.h"

#include <algorithm>


#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "usercenter/UserOptionalStock.h"

StockModel::StockModel(const shell::Services& services, QObject* parent)
    : CustomTableModel(parent), m_services(services), guard_(this) {
  base::DispatcherInstance().Register<OptionalStockMessage>(
      [this](OptionalStockMessage* message) { OnOptionalStockMessage(message); }, this);
}

// The dispatcher's handler captures this, so it must be gone before the object is.
StockModel::~StockModel() { base::DispatcherInstance().Unregister(OptionalStockMessage::kType, this); }

// A valid parent is a cell, and cells have no children in a flat table.
int StockModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int StockModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant StockModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  const int column = index.column();
  // Only negative indexes are ruled out here; a row beyond the loaded data reaches the overrides,
  // which must handle it.
  const bool cell = row >= 0 && column >= 0;
  switch (role) {
    case Qt::DisplayRole:
      if (cell) return GetItemText(row, column);
      break;
    case Qt::FontRole:
      if (cell) return GetItemFont(row, column);
      break;
    case Qt::TextAlignmentRole:
      if (column >= 0) return GetColumAilgnment(column);
      break;
    case Qt::BackgroundRole:
      if (row >= 0 && row == GetHoverRow()) return GetHoverColor();
      break;
    case Qt::ForegroundRole:
      if (cell) return GetItemColor(row, column);
      break;
    default:
      break;
  }
  return QVariant();
}

QVariant StockModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole && section >= 0) return GetColumAilgnment(section);
  // Zero is Qt::AscendingOrder, which a header view uses on the first click on a column.
  if (role == Qt::InitialSortOrderRole) return 0;
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < headerLabels_.size())
    return headerLabels_[section];
  return QVariant();
}

void StockModel::SetHeaderLabels(const QStringList& labels) { headerLabels_ = labels; }
void StockModel::SetRowCount(int count) { rowCount_ = count; }
int StockModel::GetRowCount() const { return rowCount_; }
void StockModel::SetColumnCount(int count) { columnCount_ = count; }
int StockModel::GetColumnCount() const { return columnCount_; }
void StockModel::SetSortType(int sortType) { sortType_ = sortType; }
int StockModel::GetSortType() const { return sortType_; }
void StockModel::SetFirstRow(int row) { firstRow_ = row; }
int StockModel::GetFirstRow() const { return firstRow_; }
void StockModel::SetLastRow(int row) { lastRow_ = row; }
int StockModel::GetLastRow() const { return lastRow_; }

// The first key given for a column stays, because emplace ignores a duplicate. Key 0 is reserved:
// GetSortKey returns it for a column without a key.
void StockModel::AddSortKey(int column, int key) { sortKeys_.emplace(column, key); }

int StockModel::GetSortKey(int column) const {
  auto it = sortKeys_.find(column);
  return it == sortKeys_.end() ? 0 : it->second;
}

void StockModel::SetDefaultColor(const QColor& color) { defaultColor_ = color; }
QColor StockModel::GetRiseColor() const { return riseColor_; }
QColor StockModel::GetFallColor() const { return fallColor_; }

QColor StockModel::GetOptionalColor(const std::wstring& symbol) const {
  IUserOptionalStock* watch = m_services.watchList();
  if (watch && watch->IsOptionalStock(symbol)) return QColor("#fdc328");
  return defaultColor_;
}

// The highlight from GetOptionalColor depends on the watch list, so the rows need repainting
// although their data is unchanged.
void StockModel::OnOptionalStockMessage(OptionalStockMessage*) { EmitRowsChanged(firstRow_, lastRow_); }

QFont StockModel::GetItemFont(int, int) const { return QFont(); }

QColor StockModel::GetItemColor(int, int) const { return defaultColor_; }

QColor StockModel::SignColor(double value) const {
  if (value > 0) return riseColor_;
  if (value < 0) return fallColor_;
  return defaultColor_;
}

// Clamps the range to existing rows, so a last row equal to the count is accepted: 0 to 20 with 20
// rows signals 0 to 19. An empty table gives last -1 and signals nothing.
void StockModel::EmitRowsChanged(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, rowCount_ - 1);
  if (first > last || columnCount_ <= 0) return;
  emit dataChanged(index(first, 0), index(last, columnCount_ - 1));
}
