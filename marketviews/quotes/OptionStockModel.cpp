/*
 * Keeps a table of quotes for the rows of the watch-list subject, in a full form of 21 columns or
 * a short one of six. The model attaches to the subject for its whole life and hands it a sort key
 * when the user sorts. Replies come in through OnUpdate, are posted to the GUI and replace all
 * rows at once, so rows_ holds the whole list and not a window. Cell text and colour go through
 * FullColumn, so both forms share one column numbering.
 */
#include "marketviews/quotes/OptionStockModel.h"

#include "marketviews/Format.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

namespace {

// Sort keys of the full form's columns (序 has none).
const int kFullKeys[] = {0, 1, 2, 3, 5, 4, 8, 24, 9, 10, 6, 7, 11, 12, 13, 14, 15, 16, 19, 17, 18};

// The cast lets integer and floating fields share one formatter signature. Turnover rate and
// volume take a second argument, so GetItemText tests their valid flag itself.
template <class Field>
QString Present(const Field& field, QString (*format)(double)) {
  return field.valid ? format(static_cast<double>(field.value)) : QStringLiteral("-");
}

QString OrDash(const std::wstring& text) { return text.empty() ? QStringLiteral("-") : QString::fromStdWString(text); }

}  // namespace

// Any mode other than 2 falls back to 1, so mode_ is 1 or 2 from here on.
OptionStockModel::OptionStockModel(const shell::Services& services, int mode, QObject* parent)
    : StockModel(services, parent), mode_(mode == 2 ? 2 : 1) {
  QStringList labels{"序",     "代码",   "名称",   "最新",   "涨跌额", "涨跌幅", "换手率",
                     "所属行业", "成交额", "成交量", "买入价", "卖出价", "市盈率", "最高价",
                     "最低价", "开盘价", "昨收价", "振幅",   "市值",   "量比",   "委比"};
  // Drops 序 and keeps the six labels from 代码 to 换手率.
  if (mode_ == 2) labels = labels.mid(1, 6);
  SetHeaderLabels(labels);
  SetColumnCount(labels.size());
  for (int c = 0; c < labels.size(); ++c) {
    const int key = kFullKeys[FullColumn(c)];
    if (key != 0) AddSortKey(c, key);
  }
  // A column that does not exist: no arrow until the user sorts.
  SetSortOrder(mode_ == 1 ? 22 : 6, Qt::DescendingOrder);
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Attach(this);
}

OptionStockModel::~OptionStockModel() {
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Detach(this);
}

void OptionStockModel::UpdateSortOrderModel(int column, Qt::SortOrder order) {
  const int key = GetSortKey(column);
  // 序 is never registered because its key is 0, so a click on it must not overwrite sortKey_.
  if (key == 0) return;  // the subject keeps its earlier order
  sortKey_ = key;
  SetSortType(order == Qt::AscendingOrder ? 1 : 2);
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) {
    SortingTarget target;
    target.sortKey = sortKey_;
    target.sortType = GetSortType();
    subject->SetKey(this, target);
    // While paused the new key is stored with the subject but no refresh is asked for.
    if (!subject->IsPaused(this)) subject->Refresh();
  }
  resetClickRowPending_ = true;
}

void OptionStockModel::OnUpdate(const OptionalMarketItems& items) {
  // The closure owns a copy of the items, so it does not depend on the caller's reference once
  // OnUpdate returns.
  lumisk::PostToGui(Guard(), [this, copy = items] { ApplyReply(copy); });
}

void OptionStockModel::ApplyReply(const OptionalMarketItems& items) {
  const int n = static_cast<int>(items.size());
  const bool resized = n != GetRowCount();
  // A reset is needed only when the row count changes; otherwise the rows are swapped in place and
  // reported as changed. The swap must stay between begin and end of the reset.
  if (resized) beginResetModel();
  rows_ = items;
  if (resized) {
    SetRowCount(n);
    endResetModel();
    if (n == 0) {
      emit ClickStock(-1);
      return;
    }
    // Keeps the current row if it still exists, else moves to the last one: with row 7 current and
    // 5 rows left, row 4 is sent.
    emit ClickStock(currentRow_ < n ? currentRow_ : n - 1);
  }
  // The first-row signal waits for a reply that has rows; an empty reply leaves it pending.
  if (!initFirstRowPending_ || n > 0) {
    if (initFirstRowPending_) {
      initFirstRowPending_ = false;
      emit InitFirstRow();
    }
    if (resetClickRowPending_) {
      resetClickRowPending_ = false;
      emit ResetClickRow();
    }
    EmitRowsChanged(0, GetRowCount() - 1);
  } else {
    emit ClickStock(-1);
  }
}

QString OptionStockModel::GetRowSymbol(int row, int kind) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
  if (kind == 0) return QString::fromStdWString(rows_[row].symbol);
  if (kind == 1) return QString::fromStdWString(rows_[row].name);
  return QString();
}

QString OptionStockModel::GetItemText(int row, int column) const {
  if (row >= static_cast<int>(rows_.size()) || column >= GetColumnCount()) return QStringLiteral("-");
  const OptionalMarketItem& r = rows_[row];
  switch (FullColumn(column)) {
    case 0: return QString::number(row + 1);
    case 1: return r.symbol.empty() ? QStringLiteral("-") : stock::FormatCode(r.symbol, false);
    case 2: return r.name.empty() ? QStringLiteral("-") : stock::FormatName(r.name);
    case 3: return Present(r.last, stock::FormatPrice);
    case 4: return Present(r.diff, stock::FormatChange);
    case 5: return Present(r.change, stock::FormatChangeRatio);
    case 6: return r.tr.valid ? stock::FormatTurnoverRate(r.tr.value, true) : QStringLiteral("-");
    case 7: return OrDash(r.plate);
    case 8: return Present(r.amt, stock::FormatAmount);
    case 9: return r.vol.valid ? stock::FormatVolume(static_cast<double>(r.vol.value), true) : QStringLiteral("-");
    case 10: return Present(r.b1p, stock::FormatBuyPrice);
    case 11: return Present(r.s1p, stock::FormatSellPrice);
    case 12: return Present(r.pe, stock::FormatPERatio);
    case 13: return Present(r.high, stock::FormatHighPrice);
    case 14: return Present(r.low, stock::FormatLowPrice);
    case 15: return Present(r.open, stock::FormatOpenPrice);
    case 16: return Present(r.preclose, stock::FormatPreClosePrice);
    case 17: return Present(r.amp, stock::FormatAmplitude);
    case 18: return Present(r.mc, stock::FormatMarketValue);
    case 19: return Present(r.qrr, stock::FormatVolumeRatio);
    case 20: return Present(r.cr, stock::FormatCommissionRatio);
    default: return QStringLiteral("-");
  }
}

QColor OptionStockModel::GetItemColor(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column >= GetColumnCount()) return DefaultColor();
  switch (FullColumn(column)) {
    // Price, difference and ratio all take the sign of the change ratio, so the three cells of a
    // row agree in colour.
    case 3:
    case 4:
    case 5: return SignColor(rows_[row].change.value);
    default: return DefaultColor();
  }
}
