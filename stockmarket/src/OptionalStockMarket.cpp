/*
 * Keeps the rows of the user's watch-list up to date and delivers them to each observer in the
 * order it asked for. A poll or a list change leads to FetchStockMarkets, which numbers the
 * request; OnReply reads the rows, NamePlates adds the plates, and Publish marks trends and
 * notifies. Rows that find the plate table empty are parked in waiting_ until PublishWaiting takes
 * them. The request numbers, compared under list_mutex_, keep a late reply from replacing newer
 * rows.
 */
#include "OptionalStockMarketImpl.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "MarketReply.h"
#include "MarketUrls.h"
#include "QuoteRules.h"
#include "Services.h"
#include "StockCommonImpl.h"
#include "base/TaskManager.h"
#include "common/Strings.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"

namespace {

const wchar_t kFetchStockMarkets[] = L"OptionalStockMarket::FetchStockMarkets";
// Names compare in the byte order of the Chinese code page.
constexpr unsigned int kNameCodePage = 936;

// These are the values that a SortingTarget's sortKey carries, so they must keep their numbers.
// IsNumberKey also relies on kSortLast to kSortMc, 3 to 19, running without a gap, with kSortVol,
// 10, as the one exception.
enum SortKey {
  kSortSymbol = 1, kSortName = 2, kSortLast, kSortChange, kSortDiff, kSortB1p, kSortS1p, kSortTr, kSortAmt,
  kSortVol, kSortPe, kSortHigh, kSortLow, kSortOpen, kSortPreclose, kSortAmp, kSortQrr, kSortCr, kSortMc,
  kSortPlate = 24,
};

// What one row is sorted by, worked out once per row.
struct SortValue {
  bool valid = false;
  double number = 0;       // quantised to 0.001
  std::uint64_t count = 0;  // volume
  std::string bytes;        // name
  std::u16string text;      // symbol digits, plate
};

// Rounds to whole thousandths, so that tiny differences tie and the symbol decides: 12.3404 and
// 12.3396 both become 12340.
template <class Field>
void Quantised(const Field& field, SortValue* v) {
  v->valid = field.valid;
  v->number = std::round(static_cast<double>(field.value) * 1000.0);
}

SortValue ValueOf(int key, const OptionalMarketItem& row) {
  SortValue v;
  switch (key) {
    case kSortSymbol: {
      // Letters are dropped and the digits stay text, so leading zeros count: sh600000 gives
      // 600000, which sorts after 000001.
      std::wstring digits;
      for (wchar_t c : row.symbol) {
        if (c >= L'0' && c <= L'9') digits += c;
      }
      v.text = common::ToUtf16(digits);
      break;
    }
    case kSortName: v.bytes = common::ws2s(row.name, kNameCodePage); break;
    case kSortLast: Quantised(row.last, &v); break;
    case kSortChange: Quantised(row.change, &v); break;
    case kSortDiff: Quantised(row.diff, &v); break;
    case kSortB1p: Quantised(row.b1p, &v); break;
    case kSortS1p: Quantised(row.s1p, &v); break;
    case kSortTr: Quantised(row.tr, &v); break;
    case kSortAmt: Quantised(row.amt, &v); break;
    case kSortVol:
      v.valid = row.vol.valid;
      v.count = row.vol.value;
      break;
    case kSortPe: Quantised(row.pe, &v); break;
    case kSortHigh: Quantised(row.high, &v); break;
    case kSortLow: Quantised(row.low, &v); break;
    case kSortOpen: Quantised(row.open, &v); break;
    case kSortPreclose: Quantised(row.preclose, &v); break;
    case kSortAmp: Quantised(row.amp, &v); break;
    case kSortQrr: Quantised(row.qrr, &v); break;
    case kSortCr: Quantised(row.cr, &v); break;
    case kSortMc: Quantised(row.mc, &v); break;
    case kSortPlate:
      v.valid = !row.plate.empty();
      v.text = common::ToUtf16(row.plate);
      break;
    default: break;
  }
  return v;
}

bool IsNumberKey(int key) { return key >= kSortLast && key <= kSortMc && key != kSortVol; }

template <class T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// -1 when a goes first, 1 when b does, 0 when the field ties.
int CompareRows(int key, bool ascending, const SortValue& a, const SortValue& b) {
  const int direction = ascending ? 1 : -1;
  if (key == kSortSymbol) return direction * Order(a.text, b.text);
  if (key == kSortName) return direction * Order(a.bytes, b.bytes);  // bytes as unsigned
  // Checked before the validity rule below, which therefore applies to this key only when
  // descending.
  if (key == kSortQrr && ascending) return Order(a.number, b.number);  // a missing ratio counts as its 0
  if (key == kSortPlate || key == kSortVol || IsNumberKey(key)) {
    // Valid (or named) first, in both directions.
    if (a.valid != b.valid) return a.valid ? -1 : 1;
    if (key == kSortPlate) return a.valid ? direction * Order(a.text, b.text) : 0;
    if (!a.valid) return 0;
    if (key == kSortVol) return direction * Order(a.count, b.count);
    return direction * Order(a.number, b.number);
  }
  return 0;
}

}  // namespace

namespace stock {
namespace watch {

void SortRows(const SortingTarget& target, OptionalMarketItems* rows) {
  if (target.sortKey == 0 || target.sortType == 0 || rows->size() < 2) return;
  const bool known = target.sortKey == kSortSymbol || target.sortKey == kSortName ||
                     target.sortKey == kSortVol || target.sortKey == kSortPlate || IsNumberKey(target.sortKey);
  if (!known) return;
  // Any other non-zero direction sorts descending.
  const bool ascending = target.sortType == 1;
  struct Keyed {
    SortValue value;
    std::size_t index;
  };
  // Only keys and indexes move during the sort; the rows stay put because the comparator still
  // reads their symbols.
  std::vector<Keyed> keyed;
  keyed.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) keyed.push_back(Keyed{ValueOf(target.sortKey, (*rows)[i]), i});
  // Exact ties of the quantised field, then the symbol: a strict weak order.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const int field = CompareRows(target.sortKey, ascending, a.value, b.value);
    if (field != 0) return field < 0;
    // The symbol breaks ties in ascending order whichever way the field runs.
    return (*rows)[a.index].symbol < (*rows)[b.index].symbol;
  });
  OptionalMarketItems sorted;
  sorted.reserve(rows->size());
  for (const Keyed& k : keyed) sorted.push_back(std::move((*rows)[k.index]));
  rows->swap(sorted);
}

OptionalMarketItems ReadRows(const QJsonObject& data) {
  OptionalMarketItems rows;
  for (const QJsonValue& element : data.value(QStringLiteral("list")).toArray()) {
    OptionalMarketItem row;
    // Only the base part is filled; the plate stays empty until NamePlates.
    static_cast<StockMarketItem&>(row) = quote::ReadWatchRow(element.toObject());
    rows.push_back(std::move(row));
  }
  return rows;
}

void MarkTrends(const OptionalMarketItems& previous, OptionalMarketItems* rows) {
  quote::MatchBySymbol(previous, rows, [](OptionalMarketItem& row, const OptionalMarketItem& old) {
    row.last.trend = quote::ExactTrend(row.last.value, old.last.value);
    row.change.trend = quote::ExactTrend(row.change.value, old.change.value);
    row.diff.trend = quote::ExactTrend(row.diff.value, old.diff.value);
    row.tr.trend = quote::ExactTrend(row.tr.value, old.tr.value);
  });
}

}  // namespace watch
}  // namespace stock

COptionalStockMarket::COptionalStockMarket() {
  // May call OnUpdate at once, which then only stores the list.
  {
    // Noting the thread rather than a plain flag lets OnUpdate tell the list handed over inside
    // Attach from a change that another thread reports meanwhile. The lock is released before
    // Attach, since OnUpdate takes it too and std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(list_mutex_);
    attaching_ = std::this_thread::get_id();
  }
  if (IUserOptionalStock* stocks = GetUserOptionalStock()) stocks->Attach(this);
  std::lock_guard<std::mutex> lock(list_mutex_);
  // A default id matches no running thread, so from here on each update fetches.
  attaching_ = std::thread::id();
}

COptionalStockMarket::~COptionalStockMarket() {
  LeaveWatchList();
  ReplyLifeline()->Cut();
}

void COptionalStockMarket::EndReplies() {
  LeaveWatchList();
  ReplyLifeline()->Cut();
}

// Without bringing back a watch-list that the user centre's teardown has
// already deleted.
void COptionalStockMarket::LeaveWatchList() { DetachUserOptionalStock(this); }

void COptionalStockMarket::OnUpdate(const std::vector<std::wstring>& symbols) {
  bool handed_over = false;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    symbols_ = symbols;
    handed_over = attaching_ == std::this_thread::get_id();
  }
  // Outside the lock, because FetchStockMarkets takes it again.
  if (!handed_over) FetchStockMarkets(symbols);
}

void COptionalStockMarket::Fetch() {
  std::vector<std::wstring> symbols;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    symbols = symbols_;
  }
  FetchStockMarkets(std::move(symbols));
}

int COptionalStockMarket::GetInterval() { return stock::MarketPhaseInterval(); }

// Replies come back in any order: the rows shown answer the latest request
// answered, never a list the user has changed since.
void COptionalStockMarket::FetchStockMarkets(std::vector<std::wstring> symbols) {
  std::uint64_t request = 0;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    request = ++requests_;
    if (symbols.empty()) {
      // Counts this request as answered at once: if the list was emptied as request 6, a reply
      // still under way to request 5 is dropped by Publish. Clearing last_rows_ also leaves the
      // next rows nothing to be compared with.
      published_ = request;
      waiting_.reset();
      last_rows_.clear();
      Notify(OptionalMarketItems());
      return;
    }
  }
  stock::GetAsynWhileAlive(
      stock::url::StockDetailList(symbols), stock::kRequestTimeoutSeconds, ReplyLifeline(),
      [this, request](bool ok, const char* data, unsigned long long size) { OnReply(request, ok, data, size); });
}

void COptionalStockMarket::OnReply(std::uint64_t request, bool ok, const char* data, unsigned long long size) {
  const reply::Reply answer = reply::Read(ok, data, size, stock::OperationTexts(kFetchStockMarkets));
  const QJsonObject& root = answer.root;
  if (!answer.ok()) return;
  OptionalMarketItems rows = stock::watch::ReadRows(root.value(QStringLiteral("data")).toObject());
  if (NamePlates(&rows)) {
    Publish(request, std::move(rows));
    return;
  }
  // The table is read once, on a request of its own, and the rows wait for
  // it; a later request's rows take their place.
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    // With 4 published and 6 waiting, a reply to 5 is dropped here, while one to 7 replaces 6.
    if (request <= published_ || (waiting_ && waiting_->first > request)) return;
    waiting_.emplace(request, std::move(rows));
  }
  base::LifelinePtr life = ReplyLifeline();
  const stock::Registry::Held<CStockCommon> common =
      stock::Services().Hold<CStockCommon>(stock::ServiceSlot::StockCommon);
  // The callback keeps the lifeline itself and enters it before touching this subject. Its bool is
  // ignored, since PublishWaiting sends the rows with or without names.
  if (common) common->ReadStockPlatesLater([this, life](bool) { life->Run([this] { PublishWaiting(); }); });
}

// Collects the stock symbols, looks them all up in one call and hands the names back to the stock
// rows in the same order. When it returns false no row has been changed, so the caller can park
// them and try again.
bool COptionalStockMarket::NamePlates(OptionalMarketItems* rows) {
  std::vector<std::wstring> stocks, names;
  for (const OptionalMarketItem& row : *rows) {
    if (row.type == stock::kStockSymbol) stocks.push_back(row.symbol);
  }
  if (stocks.empty()) return true;
  {
    // One short call for every stock of the reply.
    const stock::Registry::Held<CStockCommon> common =
        stock::Services().Hold<CStockCommon>(stock::ServiceSlot::StockCommon);
    if (!common) return true;  // the teardown has begun
    if (!common->FirstPlates(stocks, &names)) return false;
  }
  // Relies on FirstPlates giving one name per requested symbol, in order; a symbol listed twice
  // needs two names.
  auto name = names.begin();
  for (OptionalMarketItem& row : *rows) {
    if (row.type == stock::kStockSymbol) row.plate = *name++;
  }
  return true;
}

void COptionalStockMarket::PublishWaiting() {
  std::optional<std::pair<std::uint64_t, OptionalMarketItems>> rows;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    // Taken out under the lock, so that of several callbacks only one publishes a given set of
    // rows.
    rows.swap(waiting_);
  }
  if (!rows) return;
  // A read that failed leaves the plates empty.
  NamePlates(&rows->second);
  Publish(rows->first, std::move(rows->second));
}

void COptionalStockMarket::Publish(std::uint64_t request, OptionalMarketItems rows) {
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    // An equal number is refused too, so a request's rows go out at most once.
    if (request <= published_) return;
    published_ = request;
    // Rows still waiting for the plates answer an older request.
    if (waiting_ && waiting_->first < request) waiting_.reset();
    // Compared before last_rows_ is replaced, or each row would meet itself and show no change.
    stock::watch::MarkTrends(last_rows_, &rows);
    last_rows_ = rows;
  }
  // The lock is released by now. Each observer with a sorting target gets a copy sorted for it;
  // the others get the reply's order.
  ForEachObserver([&](IOptionalMarketObserver* observer) {
    SortingTarget target;
    if (!GetKey(observer, &target)) {
      observer->OnUpdate(rows);
      return;
    }
    OptionalMarketItems sorted = rows;
    stock::watch::SortRows(target, &sorted);
    observer->OnUpdate(sorted);
  });
}

void COptionalStockMarket::FetchStockItems(int sortKey, int sortType,
                                           boost::function<void(const std::vector<StockItem>&)> done) {
  // Sorts the last published rows by the caller's own key and direction and passes on symbol and
  // name only. No request is made, so before the first published reply, or after the list was
  // emptied, the result is empty. The task holds the lifeline because it uses this object later.
  base::LifelinePtr life = ReplyLifeline();
  base::TaskManagerInstance().AddTask([this, life, sortKey, sortType, done] {
    life->Run([&] {
      OptionalMarketItems rows;
      {
        std::lock_guard<std::mutex> lock(list_mutex_);
        rows = last_rows_;
      }
      SortingTarget target;
      target.sortKey = sortKey;
      target.sortType = sortType;
      stock::watch::SortRows(target, &rows);
      std::vector<StockItem> items;
      items.reserve(rows.size());
      for (const OptionalMarketItem& row : rows) items.push_back(StockItem{row.symbol, row.name});
      if (done) done(items);
    });
  });
}
