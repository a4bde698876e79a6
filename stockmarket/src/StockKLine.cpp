/*
 * Builds K-line series by joining package files of past bars with today's bar from an asynchronous
 * reply. FetchKLine clears the view and requests today's bar; its callback gets the package
 * versions and counts, lets the store load the history, merges the two and publishes the record
 * that Fetch later refreshes. The store owns the bar cache and the files, and callbacks share it
 * so that it can outlive the subject. Inside the store a symbol's lock is taken before the data
 * mutex, and the data mutex is never held across a download or query.
 */
#include "StockKLineImpl.h"

#include <algorithm>

#include <QDir>

#include "KLinePackageIndex.h"
#include "KLineRules.h"
#include "MarketReply.h"
#include "MarketUrls.h"
#include "Services.h"
#include "StockCommonImpl.h"
#include "SymbolRules.h"
#include "VersionRules.h"
#include "base/ProgramLog.h"
#include "common/MarketStatus.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/TimeUtils.h"
#include "network/Http.h"
#include "stockmarket/StockMarket.h"

namespace {

// One load merges at most this many packages; older ones are left to later loads.
constexpr int kMaxPackagePasses = 10;
constexpr int kDownloadTries = 3;
constexpr unsigned kDownloadTimeout = 30;
constexpr unsigned kQueryTimeout = 3;

typedef std::map<std::string, std::string> ParamMap;

bool FileExists(const std::wstring& path) { return common::IsPathFileExisting(path.c_str()) && !common::IsDir(path.c_str()); }

}  // namespace

CStockKLine::CStockKLine(IStockCommon* common) : common_(common) {}

CStockKLine::~CStockKLine() { EndReplies(); }

// Stop only sets a flag, so the further call from the destructor changes nothing in the store.
void CStockKLine::EndReplies() {
  IStockKLine::EndReplies();
  store_->Stop();
}

int CStockKLine::GetInterval() { return stock::MarketPhaseInterval(); }

// Repeats the published request with as many bars as it holds now, or 1 if it holds none; before
// the first publish there is no symbol and nothing is asked. The values are copied so that the
// mutex is free again when FetchKLine notifies observers.
void CStockKLine::Fetch() {
  std::wstring symbol;
  int period = 0, rights = 0, count = 1;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    symbol = current_.symbol;
    period = current_.period;
    rights = current_.rights;
    if (!current_.bars.empty()) count = static_cast<int>(current_.bars.size());
  }
  if (!symbol.empty() && period != 0 && rights != 0) FetchKLine(symbol.c_str(), period, rights, count);
}

// The empty record goes out even for a symbol that is then refused, so observers drop the previous
// chart in either case.
void CStockKLine::FetchKLine(const wchar_t* symbol, int period, int rights, int count) {
  StockKLineData empty;
  empty.symbol = symbol ? symbol : L"";
  empty.period = period;
  empty.rights = rights;
  Notify(empty);
  // Only a checked symbol goes into a request, a folder or a file name.
  if (!stock::IsSafeSymbol(symbol)) return;
  const int code = MakeKLineCode(period, rights);
  const std::wstring name = symbol;
  const int wanted = std::max(count, 1);
  // The lifeline is held only to read the reference data and to publish; the
  // package downloads in between run on the store alone.
  const base::LifelinePtr life = ReplyLifeline();
  const std::shared_ptr<stock::KLineStore> store = store_;
  GetAsyn(
      stock::url::DayKLine(name),
      [this, life, store, name, code, wanted](bool ok, const char* data, unsigned long long size) {
        KLineItem today;
        bool valid = false;
        // A failed or unreadable reply does not end the request: the history is still loaded and
        // published, just without today's bar.
        if (!ok)
          WriteProgramLogString(-1, L"StockKLine::FetchKLine Failed.");
        else
          valid = stock::ParseTodayKLine(data, static_cast<size_t>(size), &today);
        KLinePackageInfo meta;
        bool known = false;
        // PackageInfo reads the subject's own member, so it runs inside the lifeline. Without
        // reference data nothing is published and the empty record stays on show.
        if (!life->Run([&] { known = PackageInfo(name, code, &meta); }) || !known) return;
        std::vector<KLineItem> history;
        store->LoadHistory(&history, name.c_str(), code, wanted, meta);
        if (valid) stock::MergeTodayKLine(history, today, KLineCodePeriod(code), KLineCodeRights(code), wanted);
        life->Run([&] { Publish(name, code, std::move(history)); });
      },
      std::map<std::string, std::string>(), stock::kRequestTimeoutSeconds);
}

// A source given to the constructor takes precedence over the registry. The result tells only
// whether there was a source to ask, not whether its answer is usable.
bool CStockKLine::PackageInfo(const std::wstring& symbol, int code, KLinePackageInfo* info) {
  const auto ask = [&](IStockCommon* common) {
    *info = common->GetKLinePackageInfo(symbol.c_str(), KLineCodePeriod(code), KLineCodeRights(code));
    return true;
  };
  if (common_) return ask(common_);
  // Held for the call: LoadHistory asks outside the lifeline that the
  // teardown waits out.
  const stock::Registry::Held<CStockCommon> common =
      stock::Services().Hold<CStockCommon>(stock::ServiceSlot::StockCommon);
  return common && ask(common.get());  // none after the teardown
}

// The record is copied under the lock and sent after it is released: an observer that calls Fetch
// from its update would otherwise block on a mutex its own thread holds.
void CStockKLine::Publish(const std::wstring& symbol, int code, std::vector<KLineItem> bars) {
  StockKLineData record;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    current_.symbol = symbol;
    current_.period = KLineCodePeriod(code);
    current_.rights = KLineCodeRights(code);
    current_.bars.swap(bars);
    record = current_;
  }
  Notify(record);
}

// Runs on the calling thread, which waits for any downloads. It adds no bar from the today
// request, and the list stays empty if the symbol is refused or there is no reference data.
void CStockKLine::LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count) {
  out->clear();
  if (!stock::IsSafeSymbol(symbol)) return;
  KLinePackageInfo meta;
  if (!PackageInfo(symbol, code, &meta)) return;
  store_->LoadHistory(out, symbol, code, count, meta);
}

namespace stock {

// Entries are not removed when the cache drops a symbol, so all loads of one symbol meet at the
// same mutex.
std::shared_ptr<std::mutex> KLineStore::SymbolLock(const std::wstring& symbol) {
  std::lock_guard<std::mutex> lock(symbol_locks_mutex_);
  std::shared_ptr<std::mutex>& entry = symbol_locks_[symbol];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

// Removes outdated packages, then walks from the newest package to older ones until `count` bars
// are cached. With a meta count of 5 and an empty cache it merges package 4, then 3, and so on
// down to 0. When a download or a file fails, the caller keeps the bars gathered so far.
void KLineStore::LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count,
                             const KLinePackageInfo& meta) {
  out->clear();
  if (!stock::IsSafeSymbol(symbol)) return;
  const std::wstring name = symbol;
  const int period = KLineCodePeriod(code), rights = KLineCodeRights(code);
  const std::shared_ptr<std::mutex> symbol_lock = SymbolLock(name);
  std::lock_guard<std::mutex> files(*symbol_lock);
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    BeginLoad(name);
  }
  // Undoes BeginLoad on every return path. Its destructor locks data_mutex_, so each guard on that
  // mutex in this function must sit in an inner block that closes first.
  struct Ending {
    KLineStore* store;
    const std::wstring& name;
    ~Ending() {
      std::lock_guard<std::mutex> lock(store->data_mutex_);
      store->EndLoad(name);
    }
  } ending{this, name};

  KLinePackageIndex index(symbol);
  const KLinePackageInfo stored = index.GetPackageInfo(code);
  if (stock::IsNewerVersion(meta.version, stored.version)) {
    const int first = stock::FirstStalePackage(meta.version, stored.version, rights, stored.count);
    // Only the files that are there: the stored count is outside input.
    for (int n : first < 0 ? std::vector<int>() : stock::KLinePackagesOnDisk(name, code)) {
      // With first 3 and a stored count of 5, packages 3 and 4 go while 0 to 2 stay on disk.
      if (n < first || n >= stored.count) continue;
      const std::wstring path = stock::KLinePackagePath(name, code, n);
      if (FileExists(path)) common::ForceRemoveFile(path.c_str());
    }
    {
      std::lock_guard<std::mutex> lock(data_mutex_);
      // Drops the bars of every code of the symbol but keeps the entry itself, because its loading
      // count is still to be lowered by EndLoad.
      cache_[name].codes.clear();
    }
    // Recorded after the removal, so a load cut off earlier still finds the old version and
    // removes the files again.
    index.SetPackageInfo(code, meta);
  }

  for (int pass = 0; pass < kMaxPackagePasses; ++pass) {
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(data_mutex_);
      const CacheEntry& entry = cache_[name].codes[code];
      // With 250 cached bars and a count of 100, bars 150 to 249 are copied, which are the newest.
      if (static_cast<int>(entry.bars.size()) >= count) {
        out->assign(entry.bars.end() - count, entry.bars.end());
        return;
      }
      *out = entry.bars;
      // The meta count is outside input: below 1 there are no packages.
      n = entry.lowest != -1 ? entry.lowest - 1 : meta.count > 0 ? meta.count - 1 : -1;
    }
    if (n < 0) return;  // every package is in
    const std::wstring path = stock::KLinePackagePath(name, code, n);
    if (!FileExists(path)) {
      // A stopped store can still merge files that are on disk; it only starts no new download.
      if (stopped_.load()) return;
      const QString folder = QString::fromStdWString(stock::GetKLineFilePath(symbol));
      if (!QDir(folder).exists()) QDir().mkpath(folder);
      if (!DownloadFileSyncWithRetry(stock::url::KLinePackage(name, period, rights, n), path, ParamMap(),
                                     kDownloadTries, kDownloadTimeout, network::kPackageLimitBytes))
        return;
    }
    // If no file is there after all, lowest stays as it is and the next pass tries the same
    // package again.
    if (FileExists(path)) {
      std::vector<KLineItem> block = stock::ReadKLinePackage(path);
      if (block.empty()) {
        // A package that cannot be read is fetched again by the next load.
        common::ForceRemoveFile(path.c_str());
        return;
      }
      std::lock_guard<std::mutex> lock(data_mutex_);
      CacheEntry& entry = cache_[name].codes[code];
      // Moves only after a readable block, so the merged packages stay a run without gaps.
      entry.lowest = n;
      stock::AddKLineBlock(entry.bars, std::move(block));
    }
    // Once is enough, since later passes add only older bars. A load that the cache satisfies
    // returns earlier and sends no query.
    if (pass == 0 && period == kPeriodDay) AddPreviousDay(name, code);
  }
}

size_t KLineStore::CachedSymbols() {
  std::lock_guard<std::mutex> lock(data_mutex_);
  return cache_.size();
}

void KLineStore::BeginLoad(const std::wstring& symbol) {
  SymbolEntry& entry = cache_[symbol];
  // The running count serves as a clock: a higher value means a more recent load.
  entry.used = ++loads_;
  ++entry.loading;
}

// Evicts idle symbols, lowest `used` first, until the bound holds. If every entry is loading, the
// cache stays over the bound until a later load ends. The files remain, so an evicted symbol can
// be rebuilt from disk.
void KLineStore::EndLoad(const std::wstring& symbol) {
  auto it = cache_.find(symbol);
  if (it != cache_.end()) --it->second.loading;
  while (cache_.size() > kCachedSymbols) {
    auto oldest = cache_.end();
    for (auto e = cache_.begin(); e != cache_.end(); ++e) {
      if (e->second.loading == 0 && (oldest == cache_.end() || e->second.used < oldest->second.used)) oldest = e;
    }
    if (oldest == cache_.end()) return;
    cache_.erase(oldest);
  }
}

// Adds the newest day when the packages end one trading day short of it. The query must return
// exactly two bars and the first must match the last cached one, which proves that no day is
// missing between them. A series ending on Friday takes Monday from a reply of Friday and Monday,
// but nothing from one of Monday and Tuesday.
void KLineStore::AddPreviousDay(const std::wstring& symbol, int code) {
  if (stopped_.load()) return;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    auto s = cache_.find(symbol);
    if (s == cache_.end()) return;
    auto e = s->second.codes.find(code);
    if (e == s->second.codes.end() || e->second.bars.empty()) return;
    if (e->second.bars.back().date == stock::GetLastTradingDate(common::GetCurrentServerDate())) return;
  }
  std::vector<char> body;
  const std::wstring url = stock::url::KLineQuery(symbol, KLineCodePeriod(code), KLineCodeRights(code));
  if (!GetSync(url, body, ParamMap(), kQueryTimeout) || body.empty()) return;
  const std::vector<KLineItem> bars = stock::ParseQueryKLines(body.data(), body.size());
  if (bars.size() != 2) return;
  std::lock_guard<std::mutex> lock(data_mutex_);
  // The mutex was free during the query, so the entry is looked up afresh and not carried across
  // the wait.
  auto s = cache_.find(symbol);
  if (s == cache_.end()) return;
  auto e = s->second.codes.find(code);
  if (e == s->second.codes.end() || e->second.bars.empty()) return;
  std::vector<KLineItem>& cached = e->second.bars;
  if (bars[1].date > cached.back().date && bars[0].date == cached.back().date) cached.push_back(bars[1]);
}

}  // namespace stock
