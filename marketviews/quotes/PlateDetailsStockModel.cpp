/*
 * Shows the stocks of the current plate, fetching just the window of rows in view. A current-stock
 * update picks the plate, and scrolling or sorting alters the window or order; all three lead to
 * Rekey, which sends the combined key to the plate subject. Replies carry the key they were read
 * with and are dropped if key_ has moved on. The first reply for a plate sets the row count, and
 * until then scrolling and sorting are only remembered.
 */
#include "marketviews/quotes/PlateDetailsStockModel.h"

#include <algorithm>

#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

PlateDetailsStockModel::PlateDetailsStockModel(const shell::Services& services, QObject* parent)
    : StockModel(services, parent) {
  SetHeaderLabels({"代码", "名称", "最新", "涨跌幅", "涨跌额", "换手率%"});
  SetColumnCount(6);
  const int keys[] = {1, 2, 3, 4, 5, 8};
  for (int c = 0; c < 6; ++c) AddSortKey(c, keys[c]);
  SetSortOrder(3, Qt::DescendingOrder);
  // The plate subject comes first, so this model is already attached there when a current-stock
  // update leads to SetKey.
  if (IPlateStockMarket* subject = m_services.plateStocks()) subject->Attach(this);
  if (ICurrentStock* current = m_services.currentStock()) {
    current->Attach(this);
    current->Init();
  }
}

PlateDetailsStockModel::~PlateDetailsStockModel() {
  if (IPlateStockMarket* subject = m_services.plateStocks()) subject->Detach(this);
  if (ICurrentStock* current = m_services.currentStock()) current->Detach(this);
}

void PlateDetailsStockModel::OnUpdate(const CurrentStockItem& item) {
  lumisk::PostToGui(Guard(), [this, symbol = item.symbol] { ApplyCurrent(symbol); });
}

void PlateDetailsStockModel::ApplyCurrent(const std::wstring& symbol) {
  // A symbol that is not a plate is ignored, so the table stays on the last plate.
  if (stock::CheckSymbol(symbol.c_str()) != stock::kPlateSymbol) return;
  if (symbol != plateCode_) {
    plateCode_ = symbol;
    SetFirstRow(0);
    // Reuses the height of the last window from the top: after rows 20 to 39 the span is 19, so
    // the new plate starts with rows 0 to 19.
    SetLastRow(windowSpan_);
    // Set before the reset, so that an UpdateSectionModel call made during it returns without
    // sending a key.
    awaitingFirstReply_ = true;
    beginResetModel();
    SetRowCount(0);
    rows_.clear();
    endResetModel();
  }
  Rekey();
}

void PlateDetailsStockModel::Rekey() {
  key_.plateCode = plateCode_;
  key_.sortKey = sortKey_;
  key_.sortType = GetSortType();
  key_.start = GetFirstRow();
  // Rows are inclusive in the model but the key's end is exclusive, hence the one added.
  key_.end = GetLastRow() + 1;
  hasKey_ = true;
  IPlateStockMarket* subject = m_services.plateStocks();
  if (!subject) return;
  subject->SetKey(this, key_);
  if (!subject->IsPaused(this)) subject->Refresh();
}

void PlateDetailsStockModel::UpdateSectionModel(int first, int last) {
  // Taken before clamping, so a short plate does not shrink the span used for the next one.
  windowSpan_ = last - first;
  first = std::max(first, 0);
  const int top = GetRowCount() - 1;
  if (top > 0 && last > top) last = top;
  if (plateCode_.empty() || awaitingFirstReply_) return;
  SetFirstRow(first);
  SetLastRow(last);
  Rekey();
}

void PlateDetailsStockModel::UpdateSortOrderModel(int column, Qt::SortOrder order) {
  SetSortType(order == Qt::DescendingOrder ? 2 : 1);
  sortKey_ = GetSortKey(column);
  if (!plateCode_.empty() && !awaitingFirstReply_) Rekey();
  resetClickRowPending_ = true;
}

void PlateDetailsStockModel::OnUpdate(const PlateStockMarketData& data) {
  IPlateStockMarket* subject = m_services.plateStocks();
  PlateStockRankingTarget key;
  // The key is read now, not when the closure runs, so ApplyReply can tell whether the request has
  // changed in between.
  if (!subject || !subject->GetKey(this, &key)) return;
  lumisk::PostToGui(Guard(), [this, key, copy = data] { ApplyReply(key, copy); });
}

void PlateDetailsStockModel::ApplyReply(const PlateStockRankingTarget& key, const PlateStockMarketData& data) {
  if (!hasKey_ || !(key == key_)) return;  // another plate, window or order
  const int first = GetFirstRow();
  const int last = GetLastRow();
  if (awaitingFirstReply_) {
    awaitingFirstReply_ = false;
    beginResetModel();
    if (static_cast<int>(data.items.size()) < windowSpan_) SetLastRow(static_cast<int>(data.items.size()) - 1);
    // The count is the plate's total, not the rows received: 20 items out of 350 give 350 rows,
    // and those not yet fetched show "-".
    SetRowCount(std::max(data.total_num, 0));
    endResetModel();
  }
  // Never stores past the window: for start 40 and end 60, 25 items still fill just rows 40 to 59.
  // A negative width must become 0 before it is converted to an unsigned size.
  const int count = static_cast<int>(std::min<std::size_t>(data.items.size(), std::max(key.end - key.start, 0)));
  for (int i = 0; i < count; ++i) rows_[key.start + i] = data.items[i];
  if (resetClickRowPending_) {
    resetClickRowPending_ = false;
    emit ResetClickRow();
  }
  // A row that GetRowSymbol could not find has arrived, so the click is asked for again. The flag
  // stays set until that row is read.
  if (pendingRowWanted_ && rows_.count(pendingRow_)) emit ResetClickRow();
  EmitRowsChanged(first, last);
}

QString PlateDetailsStockModel::GetRowSymbol(int row, int kind) {
  auto it = rows_.find(row);
  if (it == rows_.end()) {
    // Only the latest missing row is remembered; an earlier one is overwritten.
    pendingRowWanted_ = true;
    pendingRow_ = row;
    return QString();
  }
  if (row == pendingRow_) pendingRowWanted_ = false;
  if (kind == 0) return QString::fromStdWString(it->second.code);
  if (kind == 1) return QString::fromStdWString(it->second.name);
  return QString();
}

QString PlateDetailsStockModel::GetItemText(int row, int column) const {
  auto it = rows_.find(row);
  if (it == rows_.end()) return QStringLiteral("-");
  const StockMarketSummary& r = it->second;
  switch (column) {
    case 0: return stock::FormatCode(r.code, false);
    case 1: return stock::FormatName(r.name);
    case 2: return stock::FormatPrice(r.last.value);
    case 3: return stock::FormatChangeRatio(r.change.value);
    case 4: return stock::FormatChange(r.diff.value);
    case 5: return stock::FormatTurnoverRate(r.tr.value, false);
    default: return QStringLiteral("-");
  }
}

QColor PlateDetailsStockModel::GetItemColor(int row, int column) const {
  auto it = rows_.find(row);
  if (it == rows_.end()) return DefaultColor();
  switch (column) {
    case 1: return GetOptionalColor(it->second.code);
    case 2:
    case 3:
    case 4: return SignColor(it->second.change.value);
    default: return DefaultColor();
  }
}
