/*
 * Fills three kinds of polled tables (a stock segment, the plates, the members of one plate) by
 * overriding the hooks of stock::PolledList: which keys are wanted, which URL serves a key, and
 * how a reply becomes rows. Stock rows pass through the display rules of one market phase and are
 * then marked against the table kept from the previous reply; plate rows and members skip both
 * steps. The code-and-name listings bypass those hooks and go through StartListing, where a
 * NewestCall drops overtaken replies. Reply handlers reach into the objects, so each destructor
 * cuts the lifeline first.
 */
#include "RankedMarketImpl.h"

#include <QJsonArray>
#include <QJsonObject>

#include "MarketReply.h"
#include "MarketUrls.h"
#include "QuoteRules.h"
#include "common/TimeUtils.h"

namespace {

const wchar_t kFetchRankedMarkets[] = L"StockMarket::FetchStockMarkets";
const wchar_t kFetchStockItems[] = L"StockMarket::FetchStockItems";
const wchar_t kFetchPlateMarkets[] = L"PlateMarket::FetchPlateMarkets";
const wchar_t kFetchPlateItems[] = L"PlateMarket::FetchPlateItems";
const wchar_t kFetchMembers[] = L"PlateStockMarket::FetchStockMarkets";

// A missing "data", or one that is no array, comes out as an empty array: the reply then counts as
// having no rows, not as failed.
QJsonArray DataArray(const QJsonObject& root) { return root.value(QStringLiteral("data")).toArray(); }

stock::MarketStatus PhaseNow() {
  return stock::CheckMarketStatus(static_cast<unsigned long>(common::GetCurrentServerTime()));
}

// A code-and-name listing: only the newest call hears, and a current reply
// that failed in any way gives an empty list.
void StartListing(const std::wstring& url, stock::NewestCall* newest, const base::LifelinePtr& life,
                  const wchar_t* operation, const StockItemsDone& done) {
  // Taken before the request goes out, so that from here on replies to calls 1 ms or more older
  // are dropped.
  const std::int64_t call_time = newest->Start();
  stock::GetAsynWhileAlive(
      url, stock::kRequestTimeoutSeconds, life,
      [newest, operation, done, call_time](bool ok, const char* data, unsigned long long size) {
        // Logged ahead of the check below, so a failed request leaves its line even when a newer
        // call has overtaken it.
        if (!ok) reply::Read(ok, data, size, stock::OperationTexts(operation));  // the failure line
        // An overtaken call ends here and its `done` never runs; callers must not wait for one
        // answer per call.
        if (!newest->IsCurrent(call_time)) return;
        std::vector<StockItem> items;
        // A failed request was already read for its log line above; the blank Reply avoids a
        // second line and leaves the list empty.
        const reply::Reply answer =
            ok ? reply::Read(ok, data, size, stock::OperationTexts(operation)) : reply::Reply();
        if (answer.ok()) {
          for (const QJsonValue& element : DataArray(answer.root)) {
            const QJsonObject object = element.toObject();
            StockItem item;
            item.code = reply::Text(object.value(QStringLiteral("code")));
            item.name = reply::Text(object.value(QStringLiteral("name")));
            items.push_back(std::move(item));
          }
        }
        if (done) done(items);
      });
}

}  // namespace

namespace stock {

std::int64_t NewestCall::Start() {
  const std::int64_t now = SubjectClockNow();
  std::lock_guard<std::mutex> lock(mutex_);
  latest_ = now;
  return now;
}

// The division truncates toward zero, so a distance of up to 9999 ticks either way is current.
// With latest_ at 60000, a call of 50001 gives -9999 / 10000 = 0 and passes, while one of 50000
// gives -1 and is dropped.
bool NewestCall::IsCurrent(std::int64_t call_time) {
  std::lock_guard<std::mutex> lock(mutex_);
  return (call_time - latest_) / 10000 == 0;
}

StockMarketItems ReadStockTable(const QJsonObject& root, MarketStatus phase) {
  const QJsonArray array = DataArray(root);
  StockMarketItems rows;
  rows.reserve(static_cast<std::size_t>(array.size()));
  for (const QJsonValue& element : array) {
    rows.push_back(quote::ReadStockRow(element.toObject()));
    // Done before CStockMarket::Read marks the trends, so the rows it keeps for the next
    // comparison have been through the rules too.
    quote::ApplyListDisplayRules(phase, &rows.back());
  }
  return rows;
}

// Shared by the members of a plate and the stock ranking; only the ranking sets the trends
// afterwards, in MarkRankingTrends.
StockMarketSummary ReadSummary(const QJsonObject& object) {
  StockMarketSummary row;
  row.code = reply::Text(object.value(QStringLiteral("code")));
  row.name = reply::Text(object.value(QStringLiteral("name")));
  row.last.Set(reply::Double(object.value(QStringLiteral("last"))));
  row.change.Set(reply::Double(object.value(QStringLiteral("change"))));
  row.diff.Set(reply::Double(object.value(QStringLiteral("diff"))));
  row.tr.Set(reply::Double(object.value(QStringLiteral("tr"))));
  return row;
}

}  // namespace stock

// --- stock segment -----------------------------------------------------------

CStockMarket::CStockMarket() {}

// The cut has to happen in this body: the base destructor runs only after listing_, previous_ and
// list_mutex_ are destroyed, and the handlers use them.
CStockMarket::~CStockMarket() { ReplyLifeline()->Cut(); }

// Zero stands for "not set" in both fields; the range is not checked.
bool CStockMarket::Wanted(const StockRangeRankingTarget& key) { return key.stockType != 0 && key.sortKey != 0; }

std::wstring CStockMarket::Url(const StockRangeRankingTarget& key) {
  return stock::url::StockList(key.start, key.end, key.sortKey, key.sortType, key.stockType);
}

const wchar_t* CStockMarket::Operation() const { return kFetchRankedMarkets; }

// The key is ignored and one previous table serves every key, so after a change of range or
// segment only symbols found in both tables can get marks.
bool CStockMarket::Read(const QJsonObject& root, const StockRangeRankingTarget&, StockMarketItems* rows) {
  *rows = stock::ReadStockTable(root, PhaseNow());
  // Parsing stays outside the lock; marking and replacing share it, so two replies cannot mix
  // their comparisons.
  std::lock_guard<std::mutex> lock(list_mutex_);
  stock::quote::MarkListTrends(previous_, rows);
  // Must follow the marking, or the rows would be compared with themselves. An empty reply is kept
  // as well, and the reply after it gets no marks.
  previous_ = *rows;
  return true;
}

void CStockMarket::FetchStockItems(int stockType, int sortKey, int sortType, const StockItemsDone& done) {
  StartListing(stock::url::StockPriceList(sortKey, sortType, stockType), &listing_, ReplyLifeline(), kFetchStockItems,
               done);
}

// --- plates ------------------------------------------------------------------

CPlateMarket::CPlateMarket() {}

CPlateMarket::~CPlateMarket() { ReplyLifeline()->Cut(); }

bool CPlateMarket::Wanted(const PlateRangeRankingTarget& key) { return key.plateType != 0 && key.sortKey != 0; }

std::wstring CPlateMarket::Url(const PlateRangeRankingTarget& key) {
  return stock::url::PlateList(key.start, key.end, key.sortKey, key.sortType, key.plateType);
}

const wchar_t* CPlateMarket::Operation() const { return kFetchPlateMarkets; }

// Rows are appended, so `rows` has to come in empty; CStockMarket::Read overwrites its list
// instead.
bool CPlateMarket::Read(const QJsonObject& root, const PlateRangeRankingTarget&, StockMarketItems* rows) {
  for (const QJsonValue& element : DataArray(root)) rows->push_back(stock::quote::ReadPlateRow(element.toObject()));
  return true;
}

void CPlateMarket::FetchPlateItems(int plateType, int sortKey, int sortType, const StockItemsDone& done) {
  StartListing(stock::url::PlatePriceList(sortKey, sortType, plateType), &listing_, ReplyLifeline(), kFetchPlateItems,
               done);
}

// --- members of a plate --------------------------------------------------------

CPlateStockMarket::CPlateStockMarket() {}

CPlateStockMarket::~CPlateStockMarket() { ReplyLifeline()->Cut(); }

bool CPlateStockMarket::Wanted(const PlateStockRankingTarget& key) {
  return !key.plateCode.empty() && key.sortKey != 0;
}

std::wstring CPlateStockMarket::Url(const PlateStockRankingTarget& key) {
  // The range goes last here, whereas StockList and PlateList take it first.
  return stock::url::PlateStockList(key.plateCode, key.sortKey, key.sortType, key.start, key.end);
}

const wchar_t* CPlateStockMarket::Operation() const { return kFetchMembers; }

void CPlateStockMarket::FetchStockMarkets(const wchar_t* plateCode, int start, int end, int sortKey, int sortType) {
  // Assigning a null pointer to a std::wstring is undefined, so null stops here; an empty code
  // goes on and is turned down by Wanted.
  if (!plateCode) return;
  PlateStockRankingTarget key;
  key.plateCode = plateCode;
  key.sortKey = sortKey;
  key.sortType = sortType;
  key.start = start;
  key.end = end;
  RequestKey(key);
}

// Notes the time of this request under its key and returns the test for its reply. If the same key
// is requested at 100000 and again at 130000, the first reply gives -30000 / 10000 = -3 and is
// stale, the second gives 0 and counts. Requests of other keys have no influence.
std::function<bool()> CPlateStockMarket::Started(const PlateStockRankingTarget& key) {
  const std::int64_t request_time = stock::SubjectClockNow();
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    latest_request_[key] = request_time;
  }
  // Runs in the reply handler, under the subject's lifeline.
  return [this, key, request_time] {
    std::lock_guard<std::mutex> lock(list_mutex_);
    auto it = latest_request_.find(key);
    return it == latest_request_.end() || (request_time - it->second) / 10000 == 0;
  };
}

bool CPlateStockMarket::Read(const QJsonObject& root, const PlateStockRankingTarget&, PlateStockMarketData* members) {
  // A missing or non-numeric total reads as 0. It is taken as sent and not compared with the
  // number of items.
  members->total_num = stock::quote::ToInt32(root.value(QStringLiteral("total_num")).toDouble(0));
  for (const QJsonValue& element : DataArray(root))
    members->items.push_back(stock::ReadSummary(element.toObject()));
  return true;
}
