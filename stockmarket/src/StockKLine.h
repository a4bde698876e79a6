#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Lifeline.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockKLine.h"

class CStockKLine : public IStockKLine {
 public:
  // `common` answers the package versions and counts; null: GetStockCommon().
  explicit CStockKLine(IStockCommon* common = nullptr);
  ~CStockKLine() override;

  void FetchKLine(const wchar_t* symbol, int period, int rights, int count) override;
  void Fetch() override;
  int GetInterval() override;

  // Up to `count` newest history bars of the request code, ascending.
  void LoadHistory(std::vector<KLineItem>* out, const wchar_t* symbol, int code, int count);

 private:
  struct CacheEntry {
    int lowest = -1;  // oldest package merged in; -1 while none is
    std::vector<KLineItem> bars;
  };

  void OnToday(bool ok, const char* data, unsigned long long size, const std::wstring& symbol, int code, int count);
  // Bars of the query service's two newest days that the cached day series lacks.
  void AddPreviousDay(const std::wstring& symbol, int code);
  // Package files and the package index of one symbol are touched by one load at a time.
  std::shared_ptr<std::mutex> SymbolLock(const std::wstring& symbol);
  IStockCommon* Common();

  IStockCommon* common_;
  std::mutex data_mutex_;
  StockKLineData current_;
  std::map<std::wstring, std::map<int, CacheEntry>> cache_;
  std::mutex symbol_locks_mutex_;
  std::map<std::wstring, std::shared_ptr<std::mutex>> symbol_locks_;
  base::LifelinePtr life_;
};
