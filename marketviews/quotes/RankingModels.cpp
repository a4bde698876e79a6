/*
 * Backs two tables of ranked market data, one for stocks and one for plates, each in a full form
 * and a narrower pool form. A model attaches to the ranking subject picked by its type, sends it a
 * sort key, direction and row count through Rekey, and receives rows in OnUpdate, which stores
 * them on the GUI thread. Nothing is sorted here: a new order is a new request. The subject is
 * looked up from the current type on each use, so a model has to detach before its type changes.
 */
#include "marketviews/quotes/RankingModels.h"

#include <algorithm>

#include "marketviews/Format.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

namespace {

// The five-minute ranking's full form shows at most this many rows.
constexpr int kFiveMinuteRows = 20;

RankingTarget Target(int sortKey, int sortType, int num) {
  RankingTarget t;
  t.sortKey = sortKey;
  t.sortType = sortType;
  t.num = num;
  return t;
}

QFont PixelFont(bool bold) {
  QFont font;
  font.setPixelSize(12);
  font.setBold(bold);
  return font;
}

}  // namespace

HSStockRankingModel::HSStockRankingModel(const shell::Services& services, int stockType, bool fiveMinuteChange,
                                         bool pool, QObject* parent)
    : StockModel(services, parent), stockType_(stockType), fiveMinuteChange_(fiveMinuteChange), pool_(pool) {
  if (pool_) {
    SetHeaderLabels({"名称", "最新", "涨跌额", "涨跌幅"});
    SetColumnCount(4);
    // Pool column c shows what full column c + 1 shows, so these are the full form's keys without
    // the code column: column 3 here and column 4 there both carry key 4, the initial descending
    // sort.
    const int keys[] = {2, 3, 5, 4};
    for (int c = 0; c < 4; ++c) AddSortKey(c, keys[c]);
    SetSortOrder(3, Qt::DescendingOrder);
    SetDefaultColor(QColor("#8fa2ad"));
  } else {
    QStringList labels{"代码", "名称", "最新", "涨跌额", "涨跌幅", "换手率"};
    if (fiveMinuteChange_) labels.removeLast();
    SetHeaderLabels(labels);
    SetColumnCount(labels.size());
    const int keys[] = {1, 2, 3, 5, 4, 8};
    for (int c = 0; c < 6; ++c) AddSortKey(c, keys[c]);
    SetSortOrder(4, Qt::DescendingOrder);
  }
  if (IStockRanking* subject = Subject()) subject->Attach(this);
}

HSStockRankingModel::~HSStockRankingModel() {
  if (IStockRanking* subject = Subject()) subject->Detach(this);
}

// Type 0 means no ranking is chosen, and callers must also expect null for it. The model then
// stays unattached until SetStockType gives it another type.
IStockRanking* HSStockRankingModel::Subject() const {
  return stockType_ == 0 ? nullptr : m_services.stockRanking(stockType_, fiveMinuteChange_, pool_);
}

// A count of 30 becomes 20 in the full five-minute form and stays 30 in the other forms.
int HSStockRankingModel::Capped(int count) const {
  return fiveMinuteChange_ && !pool_ ? std::min(count, kFiveMinuteRows) : count;
}

// Once a count has been set here, UpdateSectionModel no longer derives one from the visible
// section. No request goes out; the count travels with the next Rekey.
void HSStockRankingModel::SetShowCount(int count) {
  showCountSet_ = true;
  beginResetModel();
  count = Capped(count);
  SetRowCount(count);
  SetLastRow(count);
  endResetModel();
}

void HSStockRankingModel::SetStockType(int stockType) {
  if (stockType != stockType_) {
    // Detach has to run while stockType_ still holds the old value, because Subject() would return
    // the new ranking afterwards.
    if (IStockRanking* old = Subject()) old->Detach(this);
    stockType_ = stockType;
    if (IStockRanking* subject = Subject()) {
      subject->Attach(this);
      subject->Resume(this, false);
    }
  }
  if (stockType_ == 0) return;
  beginResetModel();
  // The rows go even when the type is unchanged, so cells show "-" until OnUpdate delivers the
  // next list.
  rows_.clear();
  Rekey();
  endResetModel();
}

// Sends the current key, direction and row count as one request. A paused subject still gets the
// new key, but the refresh is left out.
void HSStockRankingModel::Rekey() {
  IStockRanking* subject = Subject();
  if (!subject) return;
  subject->SetKey(this, Target(sortKey_, GetSortType(), GetRowCount()));
  if (!subject->IsPaused(this)) subject->Refresh();
}

void HSStockRankingModel::UpdateSectionModel(int first, int last) {
  beginResetModel();
  if (!pool_ && !showCountSet_ && last != GetRowCount()) {
    // The section is half open: first 0 and last 15 give 15 rows, while last 30 gives 20 in the
    // five-minute form.
    const int count = Capped(last - first);
    SetRowCount(count);
    SetLastRow(count);
  }
  endResetModel();
  // The request is repeated even if the count stayed the same; it needs both a ranking type and a
  // sort key other than 0.
  if (stockType_ != 0 && sortKey_ != 0) Rekey();
}

// Sort type 2 stands for descending and 1 for ascending. Both values are stored before the early
// return, so a later SetStockType sends the order chosen while no ranking was set.
void HSStockRankingModel::UpdateSortOrderModel(int column, Qt::SortOrder order) {
  SetSortType(order == Qt::DescendingOrder ? 2 : 1);
  sortKey_ = GetSortKey(column);
  if (stockType_ == 0 || sortKey_ == 0) return;
  Rekey();
}

void HSStockRankingModel::OnUpdate(const StockMarketSummaries& items) {
  // The closure owns a copy of the list, since it may run after the caller's reference has ended.
  // Assigning rows_ on the GUI thread keeps it from changing while the view reads cells.
  lumisk::PostToGui(Guard(), [this, copy = items] {
    rows_ = copy;
    EmitRowsChanged(0, GetRowCount() - 1);
  });
}

QString HSStockRankingModel::GetRowCode(int row) const {
  // The table can have more rows than rows_ has entries, for example before the first update, so a
  // visible row may have no code.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
  return QString::fromStdWString(rows_[row].code);
}

QString HSStockRankingModel::GetItemText(int row, int column) const {
  if (row >= static_cast<int>(rows_.size())) return QStringLiteral("-");
  if (pool_) {
    // Shifts a pool column onto the full form's numbering: pool column 0 becomes 1, the name, and
    // pool column 3 becomes 4, the change ratio.
    ++column;
    if (column > 5) return QString();
  }
  const StockMarketSummary& r = rows_[row];
  switch (column) {
    case 0: return stock::FormatCode(r.code, false);
    case 1: return stock::FormatName(r.name);
    case 2: return stock::FormatPrice(r.last.value);
    case 3: return stock::FormatChange(r.diff.value);
    case 4: return stock::FormatChangeRatio(r.change.value);
    case 5: return fiveMinuteChange_ ? QStringLiteral("-") : stock::FormatTurnoverRate(r.tr.value, true);
    default: return QStringLiteral("-");
  }
}

QFont HSStockRankingModel::GetItemFont(int, int column) const { return PixelFont(pool_ && column != 0); }

QColor HSStockRankingModel::GetItemColor(int row, int column) const {
  if (row >= static_cast<int>(rows_.size())) return DefaultColor();
  if (pool_) ++column;
  const StockMarketSummary& r = rows_[row];
  switch (column) {
    case 1: return GetOptionalColor(r.code);
    case 2:
    case 3:
    // Price, change amount and change ratio all take the sign of the ratio, so the three cells of
    // a row share one colour.
    case 4: return SignColor(r.change.value);
    default: return DefaultColor();
  }
}

// Hands out a cell's trend mark once: the mark is cleared as it is read, so a second call returns
// 0 until OnUpdate replaces the rows. Pool and five-minute forms, rows without data and the code
// and name columns give 0.
int HSStockRankingModel::GetItmeChangeColor(int row, int column) {
  if (pool_ || fiveMinuteChange_ || row < 0 || row >= static_cast<int>(rows_.size())) return 0;
  StockMarketSummary& r = rows_[row];
  std::int16_t* mark = nullptr;
  switch (column) {
    case 2: mark = &r.last.trend; break;
    case 3: mark = &r.diff.trend; break;
    case 4: mark = &r.change.trend; break;
    case 5: mark = &r.tr.trend; break;
    default: return 0;
  }
  const int read = *mark;
  *mark = 0;
  return read;
}

// ---------------------------------------------------------------------------

PlateStockRankingModel::PlateStockRankingModel(const shell::Services& services, int plateType, bool pool,
                                               QObject* parent)
    : StockModel(services, parent), plateType_(plateType), pool_(pool) {
  if (pool_) {
    SetHeaderLabels({"名称", "涨跌幅", "领涨股", "涨跌幅"});
    SetColumnCount(4);
    // These are the full form's keys without 22 and 23, the net inflow and rise days columns. Key
    // 4 sits on column 1 in both forms, so one initial sort serves both.
    const int keys[] = {2, 4, 20, 21};
    for (int c = 0; c < 4; ++c) AddSortKey(c, keys[c]);
    SetDefaultColor(QColor("#8fa2ad"));
  } else {
    SetHeaderLabels({"名称", "涨跌幅", "主力净流入", "连涨", "领涨股", "涨跌幅"});
    SetColumnCount(6);
    const int keys[] = {2, 4, 22, 23, 20, 21};
    for (int c = 0; c < 6; ++c) AddSortKey(c, keys[c]);
  }
  SetSortOrder(1, Qt::DescendingOrder);
  if (IPlateRanking* subject = Subject()) subject->Attach(this);
}

PlateStockRankingModel::~PlateStockRankingModel() {
  if (IPlateRanking* subject = Subject()) subject->Detach(this);
}

IPlateRanking* PlateStockRankingModel::Subject() const {
  return plateType_ == 0 ? nullptr : m_services.plateRanking(plateType_, pool_);
}

// Maps a shown column to the full form's number. The pool form leaves out full columns 2 and 3, so
// its columns 2 and 3 become 4 and 5, the leading stock and its change ratio.
int PlateStockRankingModel::FullColumn(int column) const {
  return pool_ && (column == 2 || column == 3) ? column + 2 : column;
}

void PlateStockRankingModel::SetShowCount(int count) {
  showCountSet_ = true;
  beginResetModel();
  SetRowCount(count);
  SetLastRow(count);
  endResetModel();
}

void PlateStockRankingModel::SetPlateType(int plateType) {
  if (plateType != plateType_) {
    // As in the stock model, the old subject can only be found before plateType_ changes.
    if (IPlateRanking* old = Subject()) old->Detach(this);
    plateType_ = plateType;
    if (IPlateRanking* subject = Subject()) {
      subject->Attach(this);
      subject->Resume(this, false);
    }
  }
  if (plateType_ == 0) return;
  beginResetModel();
  rows_.clear();
  Rekey();
  endResetModel();
}

void PlateStockRankingModel::Rekey() {
  IPlateRanking* subject = Subject();
  if (!subject) return;
  subject->SetKey(this, Target(sortKey_, GetSortType(), GetRowCount()));
  if (!subject->IsPaused(this)) subject->Refresh();
}

void PlateStockRankingModel::UpdateSectionModel(int first, int last) {
  // Pool tables and tables with a fixed count keep their size; the request below still goes out
  // for them.
  if (!pool_ && !showCountSet_ && last != GetRowCount()) {
    beginResetModel();
    SetRowCount(last - first);
    SetLastRow(last - first);
    endResetModel();
  }
  if (plateType_ != 0 && sortKey_ != 0) Rekey();
}

void PlateStockRankingModel::UpdateSortOrderModel(int column, Qt::SortOrder order) {
  SetSortType(order == Qt::DescendingOrder ? 2 : 1);
  sortKey_ = GetSortKey(column);
  if (plateType_ == 0 || sortKey_ == 0) return;
  Rekey();
}

void PlateStockRankingModel::OnUpdate(const PlateMarketSummaries& items) {
  lumisk::PostToGui(Guard(), [this, copy = items] {
    rows_ = copy;
    EmitRowsChanged(0, GetRowCount() - 1);
  });
}

QString PlateStockRankingModel::GetRowCode(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
  return QString::fromStdWString(rows_[row].code);
}

QString PlateStockRankingModel::GetItemText(int row, int column) const {
  if (row >= static_cast<int>(rows_.size())) return QStringLiteral("-");
  const PlateMarketSummary& r = rows_[row];
  switch (FullColumn(column)) {
    case 0: return stock::FormatName(r.name);
    case 1: return stock::FormatChangeRatio(r.change);
    case 2: return stock::FormatNetInflow(r.bpin);
    case 3: return stock::FormatRiseDays(r.cud);
    case 4: return stock::FormatName(r.lead);
    case 5: return stock::FormatChangeRatio(r.lead_change);
    default: return QStringLiteral("-");
  }
}

QFont PlateStockRankingModel::GetItemFont(int, int column) const {
  const int full = FullColumn(column);
  // Bold falls on the two change ratios of the pool form, which are its columns 1 and 3.
  return PixelFont(pool_ && (full == 1 || full == 5));
}

QColor PlateStockRankingModel::GetItemColor(int row, int column) const {
  if (row >= static_cast<int>(rows_.size())) return DefaultColor();
  const PlateMarketSummary& r = rows_[row];
  switch (FullColumn(column)) {
    case 0: return GetOptionalColor(r.code);
    case 1: return SignColor(r.change);
    case 2: return SignColor(r.bpin);
    case 3: return SignColor(r.cud);
    case 5: return SignColor(r.lead_change);
    default: return DefaultColor();
  }
}
