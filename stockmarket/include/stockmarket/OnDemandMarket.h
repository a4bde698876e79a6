#pragma once
// Margin trading and new-share subscriptions: fetched when the caller asks,
// never polled.  Each reply replaces the stored list and goes to every
// observer; attaching hands nothing over.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Observer.h"

struct MarginTradeItem {
  int date = 0;              // yyyymmdd
  int shClose = 0;           // sh000001's close, whole points
  int szClose = 0;           // sz399001's close, whole points
  std::uint64_t balance = 0;  // both exchanges, yuan
  std::int64_t change = 0;    // against the day before
};

struct StockPurchaseItem {
  std::wstring code;
  std::wstring name;
  std::wstring publishTime;
  std::wstring publishOnlineTime;
  std::wstring buyCode;
  float publishNum = 0;
  float publishOnlineNum = 0;
  float publishPrice = 0;
  float pe = 0;
  float buyLimit = 0;
  float totalPrice = 0;
  float chance = 0;
};

typedef std::vector<MarginTradeItem> MarginTradeItems;
typedef std::vector<StockPurchaseItem> StockPurchaseItems;

class IMarginTrade : public ISubject<IUpdate1<MarginTradeItems>> {
 public:
  virtual void FetchMarginTradeInfo() = 0;
};

class IStockPurchase : public ISubject<IUpdate1<StockPurchaseItems>> {
 public:
  virtual void FetchPurchaseInfo() = 0;
};
