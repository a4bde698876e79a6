#pragma once
#include <map>
#include <mutex>
#include <string>

#include "PolledList.h"
#include "stockmarket/SingleStockMarket.h"

// Polls "/pc/rt/stock_detail_list" once per watched symbol.  Trend marks
// compare each reply with the last quote of the same symbol.
class CSingleStockMarket : public stock::PolledList<ISingleStockMarket, std::wstring, StockMarketItem> {
 public:
  CSingleStockMarket();
  ~CSingleStockMarket() override;

  void SetKey(IStockMarketItemObserver* observer, const std::wstring& symbol) override;

  void FetchStockMarket(const wchar_t* symbol);

 protected:
  std::wstring Url(const std::wstring& symbol) override;
  const wchar_t* Operation() const override;
  bool Read(const QJsonObject& root, const std::wstring& symbol, StockMarketItem* quote) override;

 private:
  std::mutex quote_mutex_;
  std::map<std::wstring, StockMarketItem> last_quotes_;  // under quote_mutex_
};
