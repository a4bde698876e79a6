/*
 * Delivers minute lines for today, for a run of past days, or for one given day. Fetch polls today
 * for all observed symbols in one request, FetchMLine puts past days from the store in front of
 * today's, and FetchMLineOfDay bypasses the store and answers its own callback. The store caches
 * past days by symbol under a mutex that its callers take. Work that may wait on history shares
 * ownership of the store and enters the subject's lifeline only to notify.
 */
#include "StockMLineImpl.h"

#include "JsonRead.h"
#include "MLineRules.h"
#include "MarketReply.h"
#include "MarketUrls.h"
#include "SymbolRules.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "network/Http.h"

namespace {

constexpr unsigned kHistoryTimeout = 3;
const wchar_t kFetchFailed[] = L"StockMLine::FetchMLine Failed.";
const wchar_t kFetchParse[] = L"StockMLine::FetchMLine Json Parse Error Code: %d";
const wchar_t kFetchError[] = L"StockMLine::FetchMLine Response Error Code: %d";

// The checks of a reply to the today or single-day request.
bool ReadReply(bool ok, const char* data, unsigned long long size, QJsonObject* root) {
  const reply::Reply answer = reply::Read(ok, data, size, {kFetchFailed, kFetchError, kFetchParse});
  *root = answer.root;
  return answer.ok();
}

}  // namespace

CStockMLine::CStockMLine() {}

CStockMLine::~CStockMLine() { EndReplies(); }

// Stop keeps a history request that has not been sent from going out; one already waiting finishes
// on the store alone.
void CStockMLine::EndReplies() {
  IStockMLine::EndReplies();
  store_->Stop();
}

int CStockMLine::GetInterval() { return stock::MarketPhaseInterval(); }

void CStockMLine::Fetch() {
  std::vector<std::wstring> keys, symbols;
  GetKeys(&keys);
  // Keys that fail the symbol check are left out, so one bad key does not spoil the shared request
  // for the others.
  for (const std::wstring& key : keys)
    if (stock::IsSafeSymbol(key)) symbols.push_back(key);
  if (symbols.empty()) return;
  stock::GetAsynWhileAlive(stock::url::DayMinutes(symbols), stock::kRequestTimeoutSeconds, ReplyLifeline(),
                           [this](bool ok, const char* data, unsigned long long size) {
                             QJsonObject root;
                             if (!ReadReply(ok, data, size, &root)) return;
                             for (const StockMLineData& record : stock::ParseTodayMLines(root)) Notify(record);
                           });
}

// A nonzero date asks for `days` days before it and leaves the view as it is; 0 clears the view
// and asks for today plus the days before it. The return value is 0 in every case, so results
// arrive through Notify alone.
int CStockMLine::FetchMLine(const wchar_t* symbol, int days, int date) {
  const std::wstring name = symbol ? symbol : L"";
  if (date != 0) {
    if (!stock::IsSafeSymbol(name)) return 0;
    base::LifelinePtr life = ReplyLifeline();
    std::shared_ptr<stock::MLineStore> store = store_;
    // The store may wait on a synchronous request, so the work goes to a task and the caller
    // returns at once.
    base::TaskManagerInstance().AddTask([this, life, store, name, days, date] {
      std::lock_guard<std::mutex> lock(store->Mutex());
      StockMLineData result;
      result.symbol = name;
      store->FetchHistoryMLine(&result.days, name, static_cast<unsigned long>(date), days);
      // With no days found nothing is sent, so the lines on show stay.
      if (!result.days.empty()) life->Run([&] { Notify(result); });
    });
    return 0;
  }
  StockMLineData empty;
  empty.symbol = name;
  Notify(empty);
  if (!stock::IsSafeSymbol(name)) return 0;
  // The lifeline is held only to publish; the history request runs on the
  // store alone.
  base::LifelinePtr life = ReplyLifeline();
  std::shared_ptr<stock::MLineStore> store = store_;
  GetAsyn(
      stock::url::DayMinutes({name}),
      [this, life, store, name, days](bool ok, const char* data, unsigned long long size) {
        if (store->Stopped()) return;
        std::vector<StockMLineData> today;
        QJsonObject root;
        if (ReadReply(ok, data, size, &root)) today = stock::ParseTodayMLines(root);
        std::lock_guard<std::mutex> lock(store->Mutex());
        int remaining = days;
        unsigned long end_date = 0;
        // Today counts as one of the days: for 5 days the store is asked for the 4 before today's
        // date. Without a today record end_date stays 0, so no history is asked and an empty
        // record goes out.
        if (!today.empty()) {
          remaining = days - 1;
          if (!today.front().days.empty()) end_date = today.front().days.front().date;
        }
        StockMLineData result;
        result.symbol = name;
        if (remaining > 0 && end_date != 0) store->FetchHistoryMLine(&result.days, name, end_date, remaining);
        // The history is ascending, so today belongs at the end.
        if (!today.empty()) result.days.splice(result.days.end(), today.front().days);
        life->Run([&] { Notify(result); });
      },
      std::map<std::string, std::string>(), stock::kRequestTimeoutSeconds);
  return 0;
}

// The callback gets the day, or is not called at all if the symbol is refused or the reply fails.
// It uses nothing of the subject.
void CStockMLine::FetchMLineOfDay(const wchar_t* symbol, int date, const boost::function<void(const MLineDay&)>& done) {
  if (!stock::IsSafeSymbol(symbol)) return;
  const std::wstring name = symbol;
  stock::GetAsynWhileAlive(stock::url::PastDayMinutes(name, static_cast<unsigned long>(date)),
                           stock::kRequestTimeoutSeconds, ReplyLifeline(),
                           [date, done](bool ok, const char* data, unsigned long long size) {
                             QJsonObject root;
                             if (!ReadReply(ok, data, size, &root)) return;
                             MLineDay day;
                             // The date comes from the request, not from the reply.
                             day.date = static_cast<uint32_t>(date);
                             stock::ParseMinutes(root.value(QStringLiteral("data")).toObject()
                                                     .value(QStringLiteral("list")).toArray(),
                                                 0, &day);
                             if (!done.empty()) done(day);
                           });
}

namespace stock {

// Answers from the cache first and asks the server only for the older days still missing. With a
// count of 5 and 2 days cached, it requests 3 days before the earlier of those two. If the request
// fails, the cached days stay in the list.
void MLineStore::FetchHistoryMLine(std::list<MLineDay>* out, const std::wstring& symbol, unsigned long date,
                                   int count) {
  // Arguments refused here leave the caller's list untouched; every other path clears it first.
  if (symbol.empty() || date == 0 || count <= 0 || !stock::IsSafeSymbol(symbol)) return;
  out->clear();
  auto cached = history_.find(symbol);
  if (cached != history_.end()) *out = stock::LookUpMLineDays(cached->second, date, count);
  // A full answer from the cache needs no request, so it is given even after a stop.
  if (static_cast<int>(out->size()) >= count) return;
  if (Stopped()) return;
  const unsigned long before = out->empty() ? date : out->front().date;
  std::vector<char> body;
  const std::wstring url = stock::url::PastDaysMinutes(symbol, before, count - static_cast<int>(out->size()));
  if (!GetSync(url, body, std::map<std::string, std::string>(), kHistoryTimeout) || body.empty()) {
    WriteProgramLogNoMask(L"StockMLine::FetchHistoryMLine Failed.");
    return;
  }
  // The text for a failed request is null because that case has been logged just above.
  const reply::Reply answer = reply::ReadBody(body.data(), body.size(),
                                              {nullptr, L"StockMLine::FetchHistoryMLine Response Error Code: %d",
                                               L"StockMLine::FetchHistoryMLine Json Parse Error Code: %d"},
                                              reply::EmptyBody::Unreadable);
  const QJsonObject& root = answer.root;
  if (!answer.ok())
    return;
  std::list<MLineDay> fetched = stock::ParseHistoryMLines(root, count - static_cast<int>(out->size()));
  if (fetched.empty()) return;
  // Stored before the splice, which leaves the fetched list empty. The cache entry is created only
  // here, so a symbol without any fetched day takes no place in it.
  stock::StoreMLineDays(history_[symbol], fetched);
  out->splice(out->begin(), fetched);
}

}  // namespace stock
