/*
 * Declares the nested records of a disclosure answer (groups by key, records in a group, buying
 * and selling seats in a record) and the publisher that requests them. A view attaches, calls
 * FetchStockUnusualTrading, and receives the result through its observer, since the call itself
 * returns nothing. The stock travels with the raw reply into OnAnswer, so a result can be matched
 * to its request.
 */
#pragma once
// Unusual-trading disclosures of one stock, grouped by the server's keys.
#include <list>
#include <string>
#include <vector>

#include "newscenter/BaseNewsSubject.h"
#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"

struct UnusualTradingSeat {
  std::wstring name;
  double buy = 0;
  double sell = 0;
};

struct UnusualTradingRecord {
  std::wstring msg;
  std::wstring type;
  std::vector<UnusualTradingSeat> buyer;
  std::vector<UnusualTradingSeat> seller;
};

struct UnusualTradingGroup {
  std::wstring key;
  double amt = 0;  // `amt` of the group's last record
  std::vector<UnusualTradingRecord> list;
};

struct StockUnusualTradingInfo {
  std::wstring stock;
  std::list<UnusualTradingGroup> list;  // keys descending
};

typedef IUpdate1<StockUnusualTradingInfo> IStockUnusualTradingObserve;

class BRATHEON_EXPORT IStockUnusualTrading : public ISubject<IUpdate1<StockUnusualTradingInfo>> {
 public:
  virtual void FetchStockUnusualTrading(std::wstring stock) = 0;
};

class CStockUnusualTrading : public IStockUnusualTrading,
                             public CBaseNewsSubject<IUpdate1<StockUnusualTradingInfo>, StockUnusualTradingInfo> {
 public:
  CStockUnusualTrading();
  ~CStockUnusualTrading() override;
  // The qualified call picks the implementation in CBaseNewsSubject; an unqualified Attach here
  // would call this override again without end.
  void Attach(IUpdate1<StockUnusualTradingInfo>* observer) override { CBaseNewsSubject::Attach(observer); }
  void Detach(IUpdate1<StockUnusualTradingInfo>* observer) override { CBaseNewsSubject::Detach(observer); }
  void FetchStockUnusualTrading(std::wstring stock) override;

 private:
  void OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock);
  newscenter::LifelinePtr lifeline_;
};
