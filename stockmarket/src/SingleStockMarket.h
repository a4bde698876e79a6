#pragma once
#include <map>
#include <mutex>
#include <string>

#include "base/Lifeline.h"
#include "stockmarket/SingleStockMarket.h"

// Polls "/pc/rt/stock_detail_list" once per watched symbol.  Trend marks
// compare each reply with the last quote of the same symbol.
class CSingleStockMarket : public ISingleStockMarket {
 public:
  CSingleStockMarket();
  ~CSingleStockMarket() override;

  void SetKey(IStockMarketItemObserver* observer, const std::wstring& symbol) override;
  void Fetch() override;
  int GetInterval() override;

  void FetchStockMarket(const wchar_t* symbol);

 private:
  void OnReply(bool ok, const char* data, unsigned long long size, const std::wstring& symbol);

  std::mutex quote_mutex_;
  std::map<std::wstring, StockMarketItem> last_quotes_;  // under quote_mutex_
};
