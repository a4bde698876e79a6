#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stockmarket/StockCommon.h"
#include "stockmarket/StockKLine.h"

namespace stock {

// The package files and bar cache of a K-line subject.  A load downloads and
// waits on synchronous requests, so it runs outside the subject's lifeline and
// keeps the store alive itself: a teardown does not wait for it.  Once
// stopped, a load under way ends before its next download.
class KLineStore {
 public:
  // Up to `count` newest history bars of the request code, ascending, from
  // the packages that `meta` (the reference data's versions and counts) names.
  void LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count,
                   const KLinePackageInfo& meta);
  void Stop() { stopped_.store(true); }
  // The symbols whose bars are held now.
  size_t CachedSymbols();

  // Bars are held for this many symbols, the ones loaded last: paging
  // through stocks would otherwise keep every one seen in the session.
  static constexpr size_t kCachedSymbols = 16;

 private:
  struct CacheEntry {
    int lowest = -1;  // oldest package merged in; -1 while none is
    std::vector<KLineItem> bars;
  };
  struct SymbolEntry {
    uint64_t used = 0;  // the load that last asked for it
    int loading = 0;    // loads under way, which never lose their entry
    std::map<int, CacheEntry> codes;
  };

  // Bars of the query service's two newest days that the cached day series lacks.
  void AddPreviousDay(const std::wstring& symbol, int code);
  // Package files and the package index of one symbol are touched by one load at a time.
  std::shared_ptr<std::mutex> SymbolLock(const std::wstring& symbol);

  std::atomic<bool> stopped_{false};
  std::mutex data_mutex_;
  // A load under way marks its symbol in use; the least recently used
  // symbols beyond the bound go (data_mutex_ held).
  void BeginLoad(const std::wstring& symbol);
  void EndLoad(const std::wstring& symbol);

  std::map<std::wstring, SymbolEntry> cache_;
  uint64_t loads_ = 0;
  std::mutex symbol_locks_mutex_;
  std::map<std::wstring, std::shared_ptr<std::mutex>> symbol_locks_;
};

}  // namespace stock

class CStockKLine : public IStockKLine {
 public:
  // `common` answers the package versions and counts; null: the registry's.
  explicit CStockKLine(IStockCommon* common = nullptr);
  ~CStockKLine() override;

  void FetchKLine(const wchar_t* symbol, int period, int rights, int count) override;
  void Fetch() override;
  int GetInterval() override;
  void EndReplies() override;

  // Up to `count` newest history bars of the request code, ascending.
  void LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count);
  stock::KLineStore& Store() { return *store_; }

 private:
  // The package versions and counts of a request; false without reference data.
  bool PackageInfo(const std::wstring& symbol, int code, KLinePackageInfo* info);
  void Publish(const std::wstring& symbol, int code, std::vector<KLineItem> bars);

  IStockCommon* common_;
  std::mutex data_mutex_;
  StockKLineData current_;
  const std::shared_ptr<stock::KLineStore> store_ = std::make_shared<stock::KLineStore>();
};
