/*
 * Loads the reference tables over HTTP, keeps them under mutex_ and hands out copies. Init posts
 * five loaders as tasks, plus a waiter that collects their results, answers the callers and, on
 * success, starts the refresh thread. Requests run without mutex_, which is taken to put the
 * result in place. refresh_mutex_ guards the refresh thread and its stop flag, task_mutex_ the
 * count of running tasks; the destructor goes through both before the members go.
 */
#include "StockCommonImpl.h"

#include <algorithm>
#include <chrono>

#include <QDir>

#include "MarketUrls.h"
#include "ReferenceReaders.h"
#include "VersionRules.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/LegalHoliday.h"
#include "common/MarketStatus.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "network/Http.h"
#include "stockmarket/KLineTypes.h"
#include "zlibwrap/ZLibWrap.h"

namespace {

constexpr unsigned kReferenceTimeout = 8;
constexpr int kLoaders = 5;
constexpr int kInitLimitMs = 10000;
constexpr int kWaitStepMs = 300;

typedef std::map<std::string, std::string> ParamMap;

// An empty body counts as a failure, so callers go on to parse only when there are bytes.
bool Fetch(const std::wstring& url, std::vector<char>* body) {
  body->clear();
  return GetSync(url, *body, ParamMap(), kReferenceTimeout) && !body->empty();
}

// Order counts: the same items in another sequence are a difference. The four-iterator std::equal
// compares lengths too, so lists of unequal size are simply different.
bool SameItems(const std::vector<BaseInfoItem>& a, const std::vector<BaseInfoItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BaseInfoItem& x, const BaseInfoItem& y) {
    return x.code == y.code && x.name == y.name && x.pinyin == y.pinyin && x.kind == y.kind;
  });
}

// Replaces `held` when the new contents differ.
void Replace(std::vector<BaseInfoItem>& held, std::vector<BaseInfoItem>&& fresh) {
  if (!SameItems(held, fresh)) held = std::move(fresh);
}

}  // namespace

CStockCommon::CStockCommon() : life_(std::make_shared<base::Lifeline>()) {}

CStockCommon::~CStockCommon() {
  // Comes first, so that a late reply to ReadStockPlatesLater finds the lifeline cut and leaves
  // the members alone.
  life_->Cut();
  std::thread refresh;
  {
    std::lock_guard<std::mutex> lock(refresh_mutex_);
    stop_refresh_ = true;
    // Moved out under the lock but joined after its release, because RefreshLoop needs
    // refresh_mutex_ to see the flag and return. With stop_refresh_ set, StartRefresh cannot fill
    // the empty refresh_ again.
    refresh.swap(refresh_);
  }
  refresh_cv_.notify_all();
  if (refresh.joinable()) refresh.join();
  // The waiter of a running Init gives up at once; loaders finish their request.
  std::unique_lock<std::mutex> lock(task_mutex_);
  closing_ = true;
  task_cv_.notify_all();
  task_cv_.wait(lock, [this] { return tasks_ == 0; });
}

bool CStockCommon::AddTask(const boost::function<void()>& task) {
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    // Counted before posting, so the destructor cannot see zero while a task is queued, and a
    // quick task cannot take the count below zero.
    ++tasks_;
  }
  if (base::TaskManagerInstance().AddTask([this, task] {
        task();
        TaskEnded();
      }) == base::TaskManager::kRefused) {
    TaskEnded();
    return false;
  }
  return true;
}

void CStockCommon::TaskEnded() {
  std::lock_guard<std::mutex> lock(task_mutex_);
  --tasks_;
  // Notified with the lock still held: the destructor cannot leave its wait and destroy task_cv_
  // until this thread has released the mutex.
  task_cv_.notify_all();
}

void CStockCommon::Init(boost::function<void(bool)> done) {
  InitLegalHolidays();
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!done.empty()) done_.push_back(done);
    // A load under way answers this caller too.
    if (loading_) return;
    loading_ = true;
    failed_ = false;
    wait_ms_ = 0;
    loaders_done_ = 0;
    // A loader that outlasts the time limit still carries its old number, so RunLoader does not
    // count it towards a later load.
    generation = ++generation_;
  }
  bool (CStockCommon::*loaders[kLoaders])() = {&CStockCommon::InitBaseInfo, &CStockCommon::InitPlateItemList,
                                               &CStockCommon::InitIndexItemList, &CStockCommon::CheckKLineMeta,
                                               &CStockCommon::InitStockInPlates};
  for (auto loader : loaders) {
    if (!AddTask([this, generation, loader] { RunLoader(generation, loader); })) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A refused loader will never report, so the load is failed here and Wait ends at its first
      // check.
      if (generation == generation_) failed_ = true;
    }
  }
  // When the waiter is refused too, it runs on the caller's thread and `done` is heard before Init
  // returns. Skipping it would leave loading_ set, and later calls would join a load that never
  // ends.
  if (!AddTask([this, generation] { Wait(generation); })) Wait(generation);
}

void CStockCommon::RunLoader(unsigned generation, bool (CStockCommon::*loader)()) {
  // Runs without mutex_, since the loaders lock it themselves and std::mutex is not recursive.
  const bool ok = (this->*loader)();
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation != generation_ || !loading_) return;  // a finished load
  if (ok)
    ++loaders_done_;
  else
    failed_ = true;
}

void CStockCommon::Wait(unsigned generation) {
  bool ok = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Failure is tested before success. Time is counted in nominal steps: after 33 waits the sum
      // is 9900, so one more follows, and at 10200 the load is given up.
      if (failed_ || wait_ms_ > kInitLimitMs) break;
      if (loaders_done_ >= kLoaders) {
        ok = true;
        break;
      }
      wait_ms_ += kWaitStepMs;
    }
    std::unique_lock<std::mutex> lock(task_mutex_);
    // Waiting on task_cv_ instead of sleeping lets the destructor end the step early. The wake-ups
    // from TaskEnded do not shorten it, as the predicate looks only at closing_.
    if (task_cv_.wait_for(lock, base::ScaledMs(kWaitStepMs), [this] { return closing_; })) break;
  }
  std::vector<boost::function<void(bool)>> callers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return;
    // Taking the callers and clearing loading_ under one lock leaves no gap: a concurrent Init is
    // either answered here or starts a load of its own.
    callers.swap(done_);
    loading_ = false;
    failed_ = false;
    wait_ms_ = 0;
    loaders_done_ = 0;
    // Zero matches no real date, so the next GetStocks after 9:14 asks for the lists again.
    if (!ok) base_date_ = 0;
  }
  if (ok) StartRefresh();
  // Called with no lock held, so a callback may use the getters or call Init again.
  for (const auto& done : callers) done(ok);
}

void CStockCommon::StartRefresh() {
  std::lock_guard<std::mutex> lock(refresh_mutex_);
  // One refresh thread for the object's life, however many Init succeed.
  if (refresh_.joinable() || stop_refresh_) return;
  refresh_ = std::thread([this] { RefreshLoop(); });
}

bool CStockCommon::IsRefreshing() {
  std::lock_guard<std::mutex> lock(refresh_mutex_);
  return refresh_.joinable();
}

// Picks the first mark still ahead and caps the wait at two hours. At 12:00 the next mark is
// 12:45, giving 2700; at 14:00 the mark of 18:30 is 16200 seconds off, giving 7200. After 18:30 no
// mark is left and 7200 stands.
int64_t CStockCommon::RefreshWaitSeconds(int64_t now) {
  const uint32_t today = common::TimeToDate(now);
  const int64_t marks[] = {common::DateToTime(today, 9, 14, 0), common::DateToTime(today, 12, 45, 0),
                           common::DateToTime(today, 18, 30, 0)};
  int64_t wait = 7200;
  for (int64_t mark : marks) {
    if (mark > now) {
      wait = mark - now;
      break;
    }
  }
  return std::min<int64_t>(wait, 7200);
}

void CStockCommon::RefreshLoop() {
  for (;;) {
    const int64_t now = common::GetCurrentServerTime();
    const int64_t wait = RefreshWaitSeconds(now);
    {
      std::unique_lock<std::mutex> lock(refresh_mutex_);
      if (refresh_cv_.wait_for(lock, base::ScaledMs(wait * 1000), [this] { return stop_refresh_; })) return;
    }
    // `now` is the time before the sleep, so the lists are reloaded after each sleep that began
    // before 9:14. One begun at 8:00 ends at 9:14 and reloads; one begun at 9:14 itself goes
    // straight to the K-line check.
    if (now < common::DateToTime(common::TimeToDate(now), 9, 14, 0)) {
      InitBaseInfo();
      InitPlateItemList();
      InitIndexItemList();
      InitLegalHolidays();
      InitStockInPlates();
    }
    {
      // The loaders above can take several request timeouts, so the stop flag is looked at again
      // before another request starts.
      std::lock_guard<std::mutex> lock(refresh_mutex_);
      if (stop_refresh_) return;
    }
    CheckKLineMeta();
  }
}

std::vector<BaseInfoItem> CStockCommon::GetStocks(stock::StockType type) {
  const int64_t now = common::GetCurrentServerTime();
  const uint32_t today = common::TimeToDate(now);
  bool reload = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Besides an empty list, lists not yet confirmed for today are reloaded once 9:14 has passed.
    reload = shenzhen_.empty() || (base_date_ != today && now > common::DateToTime(today, 9, 14, 0));
  }
  // Done between two locked sections because InitBaseInfo locks mutex_ itself. The caller waits
  // for the request; if it fails, the lists already held are returned.
  if (reload) InitBaseInfo();
  std::lock_guard<std::mutex> lock(mutex_);
  switch (type) {
    case stock::kShanghaiAShares: return shanghai_;
    case stock::kShenzhenAShares: return shenzhen_;
    case stock::kGrowthBoard: return gem_;
    case stock::kSmeBoard: return sme_;
    default: return all_;
  }
}

std::vector<BaseInfoItem> CStockCommon::GetPlates(stock::PlateType type) {
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // One reply fills both plate lists, and the industry list alone decides whether to ask again.
    empty = industry_.empty();
  }
  if (empty) InitPlateItemList();
  std::lock_guard<std::mutex> lock(mutex_);
  return type == stock::kConceptPlate ? concept_ : industry_;
}

std::vector<BaseInfoItem> CStockCommon::GetIndexes(stock::IndexType type) {
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    empty = sh_indexes_.empty();
  }
  if (empty) InitIndexItemList();
  std::lock_guard<std::mutex> lock(mutex_);
  return type == stock::kShenzhenIndex ? sz_indexes_ : sh_indexes_;
}

bool CStockCommon::InitBaseInfo() {
  // Taken before the request, so a reply that arrives after 9:14 to a question asked earlier does
  // not count as today's list.
  const int64_t asked = common::GetCurrentServerTime();
  std::vector<char> body;
  if (!Fetch(stock::url::BasicInfo(), &body)) return false;
  std::vector<BaseInfoItem> sh, sz;
  if (!stock::refdata::ReadStockLists(body.data(), body.size(), &sh, &sz)) return false;
  const uint32_t asked_date = common::TimeToDate(asked);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!SameItems(shanghai_, sh) || !SameItems(shenzhen_, sz)) {
    shanghai_ = std::move(sh);
    shenzhen_ = std::move(sz);
    // The combined and board lists are derived from the two exchanges' lists, so they are rebuilt
    // together under the same lock. Shanghai items come first, and the board lists keep that
    // order.
    all_ = shanghai_;
    all_.insert(all_.end(), shenzhen_.begin(), shenzhen_.end());
    gem_.clear();
    sme_.clear();
    for (const BaseInfoItem& item : all_) {
      if (item.kind == 4) gem_.push_back(item);
    }
    for (const BaseInfoItem& item : all_) {
      if (item.kind == 5) sme_.push_back(item);
    }
  }
  // A load at 9:00 leaves base_date_ alone, so the first GetStocks after 9:14 loads again; one at
  // 9:20 settles the day. This also runs when the lists were unchanged.
  if (asked >= common::DateToTime(asked_date, 9, 14, 0)) base_date_ = asked_date;
  return true;
}

bool CStockCommon::InitPlateItemList() {
  std::vector<char> body;
  if (!Fetch(stock::url::PlateItems(), &body)) return false;
  std::vector<BaseInfoItem> industry, concept;
  if (!stock::refdata::ReadPlateLists(body.data(), body.size(), &industry, &concept)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Replace(industry_, std::move(industry));
  Replace(concept_, std::move(concept));
  return true;
}

bool CStockCommon::InitIndexItemList() {
  std::vector<char> body;
  GetSync(stock::url::IndexItems(), body, ParamMap(), kReferenceTimeout);
  if (body.empty()) return false;
  std::vector<BaseInfoItem> sh, sz;
  if (!stock::refdata::ReadIndexLists(body.data(), body.size(), &sh, &sz)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Replace(sh_indexes_, std::move(sh));
  Replace(sz_indexes_, std::move(sz));
  return true;
}

bool CStockCommon::KeepStockPlates(const char* data, size_t size) {
  std::vector<stock::refdata::PlateRow> rows;
  if (!data || size == 0 || !stock::refdata::ReadStockPlates(data, size, &rows)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The old rows end up in `rows`, which is declared before the lock and so is freed after its
  // release.
  stock_plates_.swap(rows);
  return true;
}

bool CStockCommon::InitStockInPlates() {
  std::vector<char> body;
  if (!Fetch(stock::url::StockInPlates(), &body)) return false;
  return KeepStockPlates(body.data(), body.size());
}

void CStockCommon::ReadStockPlatesLater(boost::function<void(bool)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plates_waiting_.push_back(done);
    // The request under way will answer this caller too, as the reply takes the whole queue.
    if (plates_reading_) return;
    plates_reading_ = true;
  }
  base::LifelinePtr life = life_;
  GetAsyn(
      stock::url::StockInPlates(),
      [this, life](bool ok, const char* data, unsigned long long size) {
        bool read = false;
        std::vector<boost::function<void(bool)>> waiting;
        // Once the lifeline is cut, the body does not run and `this` is not touched. The lambda
        // holds its own share of the lifeline, so asking it stays valid after the object is gone.
        if (!life->Run([&] {
              read = ok && KeepStockPlates(data, static_cast<size_t>(size));
              std::lock_guard<std::mutex> lock(mutex_);
              plates_reading_ = false;
              // Swapped out together with clearing the flag, so a caller arriving later starts a
              // new request instead of waiting in a queue nobody reads.
              waiting.swap(plates_waiting_);
            }))
          return;
        // Outside this object's lifeline: a caller takes its own.
        for (const auto& caller : waiting) {
          if (caller) caller(read);
        }
      },
      ParamMap(), kReferenceTimeout);
}

const stock::refdata::PlateRow* CStockCommon::PlateRowOf(const std::wstring& symbol) const {
  // The binary search relies on ReadStockPlates having sorted the rows by symbol. The pointer is
  // good only while mutex_ is held, since KeepStockPlates replaces the table.
  auto it = std::lower_bound(stock_plates_.begin(), stock_plates_.end(), symbol,
                             [](const stock::refdata::PlateRow& row, const std::wstring& k) { return row.symbol < k; });
  return it != stock_plates_.end() && it->symbol == symbol ? &*it : nullptr;
}

bool CStockCommon::FirstPlates(const std::vector<std::wstring>& symbols, std::vector<std::wstring>* names) {
  // Sized before the table is checked, so `names` matches `symbols` index by index even when the
  // answer is false.
  names->assign(symbols.size(), std::wstring());
  std::lock_guard<std::mutex> lock(mutex_);
  if (stock_plates_.empty()) return false;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const stock::refdata::PlateRow* row = PlateRowOf(symbols[i]);
    if (row && !row->plates.empty()) (*names)[i] = row->plates.front().name;
  }
  return true;
}

void CStockCommon::InitLegalHolidays() {
  const int year = static_cast<int>(common::GetCurrentServerDate() / 10000);
  base::LifelinePtr life = life_;
  GetAsyn(
      stock::url::TradeDates(year),
      [life, year](bool ok, const char* data, unsigned long long size) {
        life->Run([&] {
          if (!ok) {
            WriteProgramLogString(-1, L"StockCommon::InitLegalHolidays Failed.");
            return;
          }
          std::vector<unsigned long> dates;
          if (!stock::refdata::ReadHolidays(data, static_cast<size_t>(size), year, &dates)) return;
          pattern::CSingleton<common::LegalHoliday>::GetInstance()->SetHolidays(year, dates);
        });
      },
      ParamMap(), kReferenceTimeout);
}

std::wstring CStockCommon::KLineMetaPath() {
  const std::wstring folder = stock::GetKLineMetaFilePath();
  return folder.empty() ? folder : folder + L"/kline.meta.gzip";
}

bool CStockCommon::GetStockVersion(std::wstring* version) {
  std::vector<char> body;
  if (!Fetch(stock::url::StockVersion(), &body)) return false;
  return stock::refdata::ReadStockVersion(body.data(), body.size(), version);
}

bool CStockCommon::CheckKLineMeta() {
  std::wstring server;
  if (!GetStockVersion(&server) || server.empty()) return false;
  const std::wstring path = KLineMetaPath();
  if (path.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The version in memory is asked first, then that of the file on disk, which is loaded if the
    // server has nothing newer. Only when neither will do is the file downloaded.
    if (!meta_.version.empty()) {
      if (!stock::IsNewerVersion(server, common::s2ws(meta_.version))) return true;
    } else if (common::IsPathFileExisting(path.c_str()) &&
               !stock::IsNewerVersion(server, ReadKLineMetaVersion(path))) {
      LoadKLineMeta(path);
      return true;
    }
  }
  const QString folder = QString::fromStdWString(stock::GetKLineMetaFilePath());
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  // Downloaded without mutex_, so the getters are not held up by the transfer; the lock is taken
  // again just to load the file.
  if (!DownloadFileSyncWithRetry(stock::url::KLineMeta(), path, ParamMap(), 3, 30, network::kPackageLimitBytes)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  LoadKLineMeta(path);
  return true;
}

namespace {

// The unpacked text of a meta file; false when it does not unpack.
bool UnpackMeta(const std::wstring& path, std::string* text) {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  if (!GZipExtract(path.c_str(), &data, &size)) return false;
  text->assign(reinterpret_cast<const char*>(data), size);
  // GZipExtract hands over a buffer that the caller must free, so the text is copied out first.
  delete[] data;
  return true;
}

}  // namespace

std::wstring CStockCommon::ReadKLineMetaVersion(const std::wstring& path) {
  std::string text;
  if (!UnpackMeta(path, &text)) return std::wstring();
  return common::s2ws(stock::refdata::ReadKLineMetaVersion(text.data(), text.size()));
}

void CStockCommon::LoadKLineMeta(const std::wstring& path) {
  std::string text;
  // Replaced as a whole, so package counts already read for the old version go with it. A file
  // that does not unpack leaves the held data as it was.
  if (UnpackMeta(path, &text)) meta_ = stock::refdata::ReadKLineMeta(text.data(), text.size());
}

KLinePackageInfo CStockCommon::GetKLinePackageInfo(const wchar_t* symbol, int period, int rights) {
  KLinePackageInfo info;
  std::lock_guard<std::mutex> lock(mutex_);
  info.version = common::s2ws(meta_.version);
  if (!symbol) return info;
  auto it = meta_.symbols.find(common::ws2s(symbol));
  if (it == meta_.symbols.end()) return info;
  stock::refdata::SymbolCounts& entry = it->second;
  // The symbol's JSON is parsed on its first request and kept in the entry, which spares parsing
  // every symbol at load time. Writing to the entry is covered by mutex_. On an early return the
  // version is already filled in.
  if (entry.counts.empty() && !stock::refdata::ReadPackageCounts(entry.text, &entry.counts)) return info;
  auto count = entry.counts.find(MakeKLineCode(period, rights));
  if (count != entry.counts.end()) info.count = count->second;
  return info;
}
