#pragma once
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "base/Lifeline.h"
#include "stockmarket/StockMLine.h"

class CStockMLine : public IStockMLine {
 public:
  CStockMLine();
  ~CStockMLine() override;

  int FetchMLine(const wchar_t* symbol, int days, int date) override;
  void FetchMLineOfDay(const wchar_t* symbol, int date, const boost::function<void(const MLineDay&)>& done) override;
  void Fetch() override;
  int GetInterval() override;

  // The `count` trading days before `date`, from the cache and the server,
  // ascending.  The caller holds the data lock.
  void FetchHistoryMLine(std::list<MLineDay>* out, const std::wstring& symbol, unsigned long date, int count);

 private:
  void OnToday(bool ok, const char* data, unsigned long long size, const std::wstring& symbol, int days);

  std::mutex data_mutex_;
  std::map<std::wstring, std::list<MLineDay>> history_;
  base::LifelinePtr life_;
};
