#include "StockKLine.h"

#include <algorithm>

#include <QDir>

#include "KLinePackageIndex.h"
#include "KLineRules.h"
#include "MarketReply.h"
#include "MarketUrls.h"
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

constexpr int kMaxPackagePasses = 10;
constexpr int kDownloadTries = 3;
constexpr unsigned kDownloadTimeout = 30;
constexpr unsigned kQueryTimeout = 3;

typedef std::map<std::string, std::string> ParamMap;

bool FileExists(const std::wstring& path) { return common::IsPathFileExisting(path.c_str()) && !common::IsDir(path.c_str()); }

}  // namespace

CStockKLine::CStockKLine(IStockCommon* common) : common_(common), life_(std::make_shared<base::Lifeline>()) {}

CStockKLine::~CStockKLine() { life_->Cut(); }

IStockCommon* CStockKLine::Common() { return common_ ? common_ : GetStockCommon(); }

int CStockKLine::GetInterval() { return stock::MarketPhaseInterval(); }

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
  stock::GetAsynWhileAlive(stock::url::DayKLine(name), stock::kRequestTimeoutSeconds, life_,
                           [this, name, code, wanted](bool ok, const char* data, unsigned long long size) {
                             OnToday(ok, data, size, name, code, wanted);
                           });
}

void CStockKLine::OnToday(bool ok, const char* data, unsigned long long size, const std::wstring& symbol, int code,
                          int count) {
  KLineItem today;
  bool valid = false;
  if (!ok)
    WriteProgramLogString(-1, L"StockKLine::FetchKLine Failed.");
  else
    valid = stock::ParseTodayKLine(data, static_cast<size_t>(size), &today);
  std::vector<KLineItem> history;
  LoadHistory(&history, symbol.c_str(), code, count);
  if (valid) stock::MergeTodayKLine(history, today, KLineCodePeriod(code), KLineCodeRights(code), count);
  std::lock_guard<std::mutex> lock(data_mutex_);
  current_.symbol = symbol;
  current_.period = KLineCodePeriod(code);
  current_.rights = KLineCodeRights(code);
  current_.bars.swap(history);
  Notify(current_);
}

std::shared_ptr<std::mutex> CStockKLine::SymbolLock(const std::wstring& symbol) {
  std::lock_guard<std::mutex> lock(symbol_locks_mutex_);
  std::shared_ptr<std::mutex>& entry = symbol_locks_[symbol];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

void CStockKLine::LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count) {
  out->clear();
  if (!stock::IsSafeSymbol(symbol)) return;
  const std::wstring name = symbol;
  const int period = KLineCodePeriod(code), rights = KLineCodeRights(code);
  const std::shared_ptr<std::mutex> symbol_lock = SymbolLock(name);
  std::lock_guard<std::mutex> files(*symbol_lock);

  KLinePackageIndex index(symbol);
  const KLinePackageInfo meta = Common()->GetKLinePackageInfo(symbol, period, rights);
  const KLinePackageInfo stored = index.GetPackageInfo(code);
  if (stock::IsNewerVersion(meta.version, stored.version)) {
    const int first = stock::FirstStalePackage(meta.version, stored.version, rights, stored.count);
    // Only the files that are there: the stored count is outside input.
    for (int n : first < 0 ? std::vector<int>() : stock::KLinePackagesOnDisk(name, code)) {
      if (n < first || n >= stored.count) continue;
      const std::wstring path = stock::KLinePackagePath(name, code, n);
      if (FileExists(path)) common::ForceRemoveFile(path.c_str());
    }
    {
      std::lock_guard<std::mutex> lock(data_mutex_);
      cache_.erase(name);
    }
    index.SetPackageInfo(code, meta);
  }

  for (int pass = 0; pass < kMaxPackagePasses; ++pass) {
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(data_mutex_);
      const CacheEntry& entry = cache_[name][code];
      if (static_cast<int>(entry.bars.size()) >= count) {
        out->assign(entry.bars.end() - count, entry.bars.end());
        return;
      }
      *out = entry.bars;
      n = (entry.lowest == -1 ? meta.count : entry.lowest) - 1;
    }
    if (n < 0) return;  // every package is in
    const std::wstring path = stock::KLinePackagePath(name, code, n);
    if (!FileExists(path)) {
      const QString folder = QString::fromStdWString(stock::GetKLineFilePath(symbol));
      if (!QDir(folder).exists()) QDir().mkpath(folder);
      if (!DownloadFileSyncWithRetry(stock::url::KLinePackage(name, period, rights, n), path, ParamMap(),
                                     kDownloadTries, kDownloadTimeout))
        return;
    }
    if (FileExists(path)) {
      std::vector<KLineItem> block = stock::ReadKLinePackage(path);
      if (block.empty()) {
        // A package that cannot be read is fetched again by the next load.
        common::ForceRemoveFile(path.c_str());
        return;
      }
      std::lock_guard<std::mutex> lock(data_mutex_);
      CacheEntry& entry = cache_[name][code];
      entry.lowest = n;
      stock::AddKLineBlock(entry.bars, std::move(block));
    }
    if (pass == 0 && period == kPeriodDay) AddPreviousDay(name, code);
  }
}

void CStockKLine::AddPreviousDay(const std::wstring& symbol, int code) {
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    auto s = cache_.find(symbol);
    if (s == cache_.end()) return;
    auto e = s->second.find(code);
    if (e == s->second.end() || e->second.bars.empty()) return;
    if (e->second.bars.back().date == stock::GetLastTradingDate(common::GetCurrentServerDate())) return;
  }
  std::vector<char> body;
  const std::wstring url = stock::url::KLineQuery(symbol, KLineCodePeriod(code), KLineCodeRights(code));
  if (!GetSync(url, body, ParamMap(), kQueryTimeout) || body.empty()) return;
  const std::vector<KLineItem> bars = stock::ParseQueryKLines(body.data(), body.size());
  if (bars.size() != 2) return;
  std::lock_guard<std::mutex> lock(data_mutex_);
  auto s = cache_.find(symbol);
  if (s == cache_.end()) return;
  auto e = s->second.find(code);
  if (e == s->second.end() || e->second.bars.empty()) return;
  std::vector<KLineItem>& cached = e->second.bars;
  if (bars[1].date > cached.back().date && bars[0].date == cached.back().date) cached.push_back(bars[1]);
}
