/*
 * Drives the stock and plate tables, which can be long, by fetching only the rows in view and
 * caching them by row number. QuoteListModel holds the shared logic: switching list, scrolling and
 * sorting build a ListKey in Rekey, and the reply is applied only if its key still equals key_.
 * The two classes at the end supply the columns, the list size and the access to their own
 * subject, translating ListKey to that subject's target type. They also attach and detach, since
 * the base does not know the subject. A list type of 0 means none is chosen, and no key is sent
 * until one is.
 */
#include "marketviews/quotes/QuoteListModels.h"

#include <algorithm>

#include "base/ProgramLog.h"
#include "marketviews/Format.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

namespace {

// The change mark of a cell's value, if the column has one.
std::int16_t* MarkOf(StockMarketItem& item, QuoteColumn column) {
  // Returns a pointer into the cached item, not a copy, because GetItmeChangeColor clears the mark
  // through it.
  switch (column) {
    case QuoteColumn::kLast: return &item.last.trend;
    case QuoteColumn::kChange: return &item.change.trend;
    case QuoteColumn::kDiff: return &item.diff.trend;
    case QuoteColumn::kTr: return &item.tr.trend;
    case QuoteColumn::kAmt: return &item.amt.trend;
    case QuoteColumn::kVol: return &item.vol.trend;
    default: return nullptr;
  }
}

// A field the reply did not give shows "-", as in the quote panel, never the
// zero it was left at (a plate's list row has no price-earnings ratio and no
// market value).
template <class Field, class Format>
QString Given(const Field& field, Format format) {
  return field.valid ? format(field.value) : QStringLiteral("-");
}

QString QuoteText(const StockMarketItem& item, QuoteColumn column) {
  switch (column) {
    case QuoteColumn::kCode: return stock::FormatCode(item.symbol, false);
    case QuoteColumn::kPlateCode: return stock::FormatPlateCode(item.symbol);
    case QuoteColumn::kName: return stock::FormatName(item.name);
    case QuoteColumn::kLast: return Given(item.last, stock::FormatPrice);
    case QuoteColumn::kChange: return Given(item.change, stock::FormatChangeRatio);
    case QuoteColumn::kDiff: return Given(item.diff, stock::FormatChange);
    // The lambda fixes the second argument, as Given calls a formatter with the value alone.
    case QuoteColumn::kTr: return Given(item.tr, [](double v) { return stock::FormatTurnoverRate(v, false); });
    case QuoteColumn::kAmt: return Given(item.amt, stock::FormatAmount);
    case QuoteColumn::kVol:
      return Given(item.vol, [](std::uint64_t v) { return stock::FormatVolume(static_cast<double>(v), true); });
    case QuoteColumn::kBuy: return Given(item.b1p, stock::FormatBuyPrice);
    case QuoteColumn::kSell: return Given(item.s1p, stock::FormatSellPrice);
    case QuoteColumn::kPe: return Given(item.pe, stock::FormatPERatio);
    case QuoteColumn::kHigh: return Given(item.high, stock::FormatHighPrice);
    case QuoteColumn::kLow: return Given(item.low, stock::FormatLowPrice);
    case QuoteColumn::kOpen: return Given(item.open, stock::FormatOpenPrice);
    case QuoteColumn::kPreClose: return Given(item.preclose, stock::FormatPreClosePrice);
    case QuoteColumn::kAmp: return Given(item.amp, stock::FormatAmplitude);
    case QuoteColumn::kMarketValue: return Given(item.mc, stock::FormatMarketValue);
    case QuoteColumn::kVolumeRatio: return Given(item.qrr, stock::FormatVolumeRatio);
    case QuoteColumn::kCommissionRatio: return Given(item.cr, stock::FormatCommissionRatio);
    default: return QStringLiteral("-");
  }
}

// Server sort keys: the stock and the plate lists number these fields alike.
int SortKeyOf(QuoteColumn column) {
  switch (column) {
    case QuoteColumn::kCode:
    case QuoteColumn::kPlateCode: return 1;
    case QuoteColumn::kName: return 2;
    case QuoteColumn::kLast: return 3;
    case QuoteColumn::kChange: return 4;
    case QuoteColumn::kDiff: return 5;
    case QuoteColumn::kBuy: return 6;
    case QuoteColumn::kSell: return 7;
    case QuoteColumn::kTr: return 8;
    case QuoteColumn::kAmt: return 9;
    case QuoteColumn::kVol: return 10;
    case QuoteColumn::kPe: return 11;
    case QuoteColumn::kHigh: return 12;
    case QuoteColumn::kLow: return 13;
    case QuoteColumn::kOpen: return 14;
    case QuoteColumn::kPreClose: return 15;
    case QuoteColumn::kAmp: return 16;
    case QuoteColumn::kVolumeRatio: return 17;
    case QuoteColumn::kCommissionRatio: return 18;
    case QuoteColumn::kMarketValue: return 19;
    // Covers the running number; the constructor takes 0 as "not sortable" and registers nothing.
    default: return 0;
  }
}

void LogRange(const wchar_t* text, int first, int end) {
  // The text becomes part of the format string, so a percent sign in it would be read as a
  // conversion. The second number is the exclusive end of the range.
  WriteProgramLogNoMask((std::wstring(text) + L" %d 至 %d").c_str(), first, end);
}

}  // namespace

// Splits the pairs into header labels and columns_, which keep the same order, so a view column
// indexes columns_ directly. Attaching is left to the derived constructors.
QuoteListModel::QuoteListModel(const shell::Services& services, std::vector<std::pair<QString, QuoteColumn>> columns,
                               LogTexts texts, bool refreshWhenPaused, QObject* parent)
    : StockModel(services, parent), texts_(texts), refreshWhenPaused_(refreshWhenPaused) {
  QStringList labels;
  for (const auto& column : columns) {
    labels << column.first;
    columns_.push_back(column.second);
  }
  SetHeaderLabels(labels);
  SetColumnCount(labels.size());
  SetSortOrder(4, Qt::DescendingOrder);
  // Keyed by the column minus one: the running number has no key.
  for (std::size_t c = 1; c < columns_.size(); ++c) {
    // For example 涨跌幅 is column 4 and is registered under 3 with key 4; UpdateSortOrderModel
    // subtracts the same one when it looks the key up.
    const int key = SortKeyOf(columns_[c]);
    if (key != 0) AddSortKey(static_cast<int>(c) - 1, key);
  }
}

QuoteListModel::~QuoteListModel() = default;

void QuoteListModel::SetListType(int type) {
  if (type == 0) return;
  beginResetModel();
  type_ = type;
  // The row count comes from the known list, not from a reply, so the table has its full length at
  // once and unfetched rows show "-".
  SetRowCount(ListSize(type));
  // Rows are cached by number alone, so those of the old list would otherwise appear under the new
  // one.
  rows_.clear();
  // Must run before the first row is set to 0, as it needs the old one: rows 40 to 59 become 0 to
  // 19.
  SetLastRow(GetLastRow() - GetFirstRow());
  SetFirstRow(0);
  Rekey(0, GetLastRow() + 1, texts_.switched, !refreshWhenPaused_);
  endResetModel();
  // The next accepted reply emits InitFirstRow, once its rows are in the cache.
  initFirstRowPending_ = true;
}

void QuoteListModel::UpdateSectionModel(int first, int last) {
  first = std::max(first, 0);
  const int top = GetRowCount() - 1;
  // Clamps to the last row when there are at least two rows; with none or one, last is left as it
  // came.
  if (top > 0 && last > top) last = top;
  SetFirstRow(first);
  SetLastRow(last);
  // With no list chosen the window is stored and logged but not sent; SetListType later takes its
  // height from it.
  if (type_ == 0) {
    LogRange(texts_.request, first, last + 1);
    return;
  }
  // Scrolling passes true, so unlike a switch or a sort it never refreshes a paused subject,
  // whatever refreshWhenPaused_ says.
  Rekey(first, last + 1, texts_.request, true);
}

void QuoteListModel::UpdateSortOrderModel(int column, Qt::SortOrder order) {
  // The order is stored even when no list is chosen, and the next Rekey sends it.
  SetSortType(order == Qt::DescendingOrder ? 2 : 1);
  sortKey_ = GetSortKey(column - 1);
  // The cache stays: rows outside the window keep the old order's quotes
  // until the window passes over them again.
  if (type_ != 0) Rekey(GetFirstRow(), GetLastRow() + 1, texts_.sorted, !refreshWhenPaused_);
  resetClickRowPending_ = true;
}

// The single place where key_ changes. The key is written to the subject even while paused, and
// before any refresh, so that the refresh works with the new window and order. The range is start
// inclusive, end exclusive.
void QuoteListModel::Rekey(int start, int end, const wchar_t* logText, bool onlyWhenActive) {
  LogRange(logText, start, end);
  key_.type = type_;
  key_.sortKey = sortKey_;
  key_.sortType = GetSortType();
  key_.start = start;
  key_.end = end;
  hasKey_ = true;
  WriteKey(key_);
  if (!onlyWhenActive || !Paused()) Refresh();
}

void QuoteListModel::OnUpdate(const StockMarketItems& items) {
  ListKey key;
  // Pairs the items with the key the subject holds now; without a subject or a key the reply is
  // dropped.
  if (!ReadKey(&key)) return;
  lumisk::PostToGui(Guard(), [this, key, copy = items] { ApplyReply(key, copy); });
}

void QuoteListModel::ApplyReply(const ListKey& key, const StockMarketItems& items) {
  if (!hasKey_ || !(key == key_)) return;  // asked for another window, list or order
  // The signals below may make the view ask for cells. With marks disabled GetItmeChangeColor
  // returns 0 and clears nothing, so the marks are still there for the change notice at the end.
  changeMarksEnabled_ = false;
  LogRange(texts_.reply, key.start, key.end);
  // Caps the items at the window's width, so a long reply cannot write past key.end. An inverted
  // range gives 0 and not a huge unsigned number.
  const int count = static_cast<int>(std::min<std::size_t>(items.size(), std::max(key.end - key.start, 0)));
  // Each item replaces the cached one whole, bringing its own change marks. Storing comes before
  // the signals, so that their handlers find the rows.
  for (int i = 0; i < count; ++i) rows_[key.start + i] = items[i];
  if (initFirstRowPending_) {
    initFirstRowPending_ = false;
    emit InitFirstRow();
  }
  if (resetClickRowPending_) {
    resetClickRowPending_ = false;
    emit ResetClickRow();
  }
  // Asks for the click again once the row GetRowSymbol missed is in the cache; the flag falls when
  // that row is read.
  if (pendingRowWanted_ && rows_.count(pendingRow_)) emit ResetClickRow();
  changeMarksEnabled_ = true;
  // The key's end is exclusive and the notice inclusive: a key of 0 to 20 reports rows 0 to 19.
  EmitRowsChanged(key.start, key.end - 1);
}

QString QuoteListModel::GetRowSymbol(int row, int kind) {
  auto it = rows_.find(row);
  if (it == rows_.end()) {
    // Not const for this reason: a miss is noted here so that ApplyReply can emit ResetClickRow
    // when the row arrives.
    pendingRowWanted_ = true;
    pendingRow_ = row;
    return QString();
  }
  if (row == pendingRow_) pendingRowWanted_ = false;
  if (kind == 0) return QString::fromStdWString(it->second.symbol);
  if (kind == 1) return QString::fromStdWString(it->second.name);
  return QString();
}

int QuoteListModel::GetItmeChangeColor(int row, int column) {
  // Columns 3 to 8 are price, ratio, difference, turnover, amount and volume in both tables, the
  // same six MarkOf knows.
  if (!changeMarksEnabled_ || column < 3 || column > 8 || column >= static_cast<int>(columns_.size())) return 0;
  auto it = rows_.find(row);
  if (it == rows_.end()) return 0;
  std::int16_t* mark = MarkOf(it->second, columns_[column]);
  if (!mark) return 0;
  // Reading uses the mark up: a second call for the same cell returns 0 until a reply stores the
  // row anew.
  const int read = *mark;
  *mark = 0;
  return read;
}

QString QuoteListModel::GetItemText(int row, int column) const {
  // The running number needs no quote, so it shows for rows not fetched yet as well.
  if (column == 0) return QString::number(row + 1);
  auto it = rows_.find(row);
  if (it == rows_.end() || column >= static_cast<int>(columns_.size())) return QStringLiteral("-");
  return QuoteText(it->second, columns_[column]);
}

QColor QuoteListModel::GetItemColor(int row, int column) const {
  auto it = rows_.find(row);
  if (it == rows_.end() || column >= static_cast<int>(columns_.size())) return DefaultColor();
  switch (columns_[column]) {
    case QuoteColumn::kName: return GetOptionalColor(it->second.symbol);
    // The three price columns share the sign of the change ratio; the difference's own sign is not
    // consulted.
    case QuoteColumn::kLast:
    case QuoteColumn::kChange:
    case QuoteColumn::kDiff: return SignColor(it->second.change.value);
    default: return DefaultColor();
  }
}

// ---------------------------------------------------------------------------

namespace {

// Positions matter here: column 0 must be the running number, 3 to 8 the columns with change
// marks, and 4 is the default sort column. New columns belong after these.
const std::vector<std::pair<QString, QuoteColumn>>& StockColumns() {
  static const std::vector<std::pair<QString, QuoteColumn>> columns{
      {"序", QuoteColumn::kSeq},           {"代码", QuoteColumn::kCode},
      {"名称", QuoteColumn::kName},        {"最新", QuoteColumn::kLast},
      {"涨跌幅", QuoteColumn::kChange},    {"涨跌额", QuoteColumn::kDiff},
      {"换手率%", QuoteColumn::kTr},       {"成交额", QuoteColumn::kAmt},
      {"成交量", QuoteColumn::kVol},       {"买入价", QuoteColumn::kBuy},
      {"卖出价", QuoteColumn::kSell},      {"市盈率", QuoteColumn::kPe},
      {"最高价", QuoteColumn::kHigh},      {"最低价", QuoteColumn::kLow},
      {"开盘价", QuoteColumn::kOpen},      {"昨收价", QuoteColumn::kPreClose},
      {"振幅", QuoteColumn::kAmp},         {"市值", QuoteColumn::kMarketValue},
      {"量比", QuoteColumn::kVolumeRatio}, {"委比", QuoteColumn::kCommissionRatio},
  };
  return columns;
}

// Has no buy or sell price, so the tables agree up to column 8 and part from 9 on, which is 市盈率
// here and 买入价 for stocks.
const std::vector<std::pair<QString, QuoteColumn>>& PlateColumns() {
  static const std::vector<std::pair<QString, QuoteColumn>> columns{
      {"序", QuoteColumn::kSeq},           {"代码", QuoteColumn::kPlateCode},
      {"名称", QuoteColumn::kName},        {"最新", QuoteColumn::kLast},
      {"涨跌幅", QuoteColumn::kChange},    {"涨跌额", QuoteColumn::kDiff},
      {"换手率%", QuoteColumn::kTr},       {"成交额", QuoteColumn::kAmt},
      {"成交量", QuoteColumn::kVol},       {"市盈率", QuoteColumn::kPe},
      {"最高价", QuoteColumn::kHigh},      {"最低价", QuoteColumn::kLow},
      {"开盘价", QuoteColumn::kOpen},      {"昨收价", QuoteColumn::kPreClose},
      {"振幅", QuoteColumn::kAmp},         {"总市值", QuoteColumn::kMarketValue},
      {"量比", QuoteColumn::kVolumeRatio}, {"委比", QuoteColumn::kCommissionRatio},
  };
  return columns;
}

// Differs from PlateTarget in the target type and the name of its type field; ListKey hides that
// from the base class.
StockRangeRankingTarget StockTarget(int type, int sortKey, int sortType, int start, int end) {
  StockRangeRankingTarget t;
  t.stockType = type;
  t.sortKey = sortKey;
  t.sortType = sortType;
  t.start = start;
  t.end = end;
  return t;
}

PlateRangeRankingTarget PlateTarget(int type, int sortKey, int sortType, int start, int end) {
  PlateRangeRankingTarget t;
  t.plateType = type;
  t.sortKey = sortKey;
  t.sortType = sortType;
  t.start = start;
  t.end = end;
  return t;
}

}  // namespace

// The true lets a list switch or a sort refresh even while the subject is paused.
HSStockMarketModel::HSStockMarketModel(const shell::Services& services, QObject* parent)
    : QuoteListModel(services, StockColumns(), {L"股票列表请求行", L"切换分类后股票列表请求行", L"股票列表请求行", L"股票列表返回行"},
                     true, parent) {
  if (IStockMarket* subject = m_services.stockTable()) subject->Attach(this);
}

HSStockMarketModel::~HSStockMarketModel() {
  // Detached here rather than in the base, because ReadKey, which OnUpdate needs, belongs to this
  // class and is gone once its destructor has ended.
  if (IStockMarket* subject = m_services.stockTable()) subject->Detach(this);
}

void HSStockMarketModel::SetStockType(int stockType) { SetListType(stockType); }

int HSStockMarketModel::ListSize(int type) {
  IStockCommon* common = m_services.stockCommon();
  // Without the service the list has no rows.
  return common ? static_cast<int>(common->GetStocks(static_cast<stock::StockType>(type)).size()) : 0;
}

bool HSStockMarketModel::ReadKey(ListKey* key) {
  IStockMarket* subject = m_services.stockTable();
  StockRangeRankingTarget t;
  // On false the caller's key is left untouched, so it must not be used.
  if (!subject || !subject->GetKey(this, &t)) return false;
  *key = ListKey{t.stockType, t.sortKey, t.sortType, t.start, t.end};
  return true;
}

void HSStockMarketModel::WriteKey(const ListKey& k) {
  if (IStockMarket* subject = m_services.stockTable())
    subject->SetKey(this, StockTarget(k.type, k.sortKey, k.sortType, k.start, k.end));
}

bool HSStockMarketModel::Paused() {
  IStockMarket* subject = m_services.stockTable();
  // A missing subject counts as paused, so Rekey skips a refresh that is for active subjects only.
  return !subject || subject->IsPaused(this);
}

void HSStockMarketModel::Refresh() {
  if (IStockMarket* subject = m_services.stockTable()) subject->Refresh();
}

// The false makes a list switch or a sort wait while the plate subject is paused: the key is
// written, but Rekey asks for no refresh.
PlateStockMarketModel::PlateStockMarketModel(const shell::Services& services, QObject* parent)
    : QuoteListModel(services, PlateColumns(),
                     {L"板块列表请求行", L"板块列表切换分类后请求行", L"板块列表排序后请求行", L"板块列表返回行"}, false,
                     parent) {
  if (IPlateMarket* subject = m_services.plateTable()) subject->Attach(this);
}

PlateStockMarketModel::~PlateStockMarketModel() {
  // Must happen while this class's ReadKey still exists, as in the stock model.
  if (IPlateMarket* subject = m_services.plateTable()) subject->Detach(this);
}

void PlateStockMarketModel::SetPlateType(int plateType) { SetListType(plateType); }

int PlateStockMarketModel::ListSize(int type) {
  IStockCommon* common = m_services.stockCommon();
  // Counts the plates of the chosen type; SetListType uses this as the row count, and replies
  // never alter it.
  return common ? static_cast<int>(common->GetPlates(static_cast<stock::PlateType>(type)).size()) : 0;
}

bool PlateStockMarketModel::ReadKey(ListKey* key) {
  IPlateMarket* subject = m_services.plateTable();
  PlateRangeRankingTarget t;
  // Fails when there is no subject or it has no key for this model, and OnUpdate then drops the
  // reply.
  if (!subject || !subject->GetKey(this, &t)) return false;
  *key = ListKey{t.plateType, t.sortKey, t.sortType, t.start, t.end};
  return true;
}

void PlateStockMarketModel::WriteKey(const ListKey& k) {
  if (IPlateMarket* subject = m_services.plateTable())
    subject->SetKey(this, PlateTarget(k.type, k.sortKey, k.sortType, k.start, k.end));
}

bool PlateStockMarketModel::Paused() {
  IPlateMarket* subject = m_services.plateTable();
  // Consulted by Rekey for scrolling, switching and sorting alike, as this model never refreshes
  // while paused.
  return !subject || subject->IsPaused(this);
}

void PlateStockMarketModel::Refresh() {
  if (IPlateMarket* subject = m_services.plateTable()) subject->Refresh();
}
