#pragma once
// Unusual events and capital in and out.
#include <string>
#include <vector>

#include <QJsonObject>

#include "base/Lifeline.h"
#include "stockmarket/StockInOut.h"
#include "stockmarket/StockUnusualEvent.h"

class CStockUnusualEvent : public IStockUnusualEvent {
 public:
  CStockUnusualEvent();
  ~CStockUnusualEvent() override;

  // Today's date is kept as 0.
  void SetKey(IUpdate1<StockUnusualEventItems>* observer, const unsigned long& date) override;
  void Fetch() override;
  int GetInterval() override;
  void FetchUnusualEvent(unsigned long date, const UnusualEventsDone& done) override;

 private:
  // `answer_failure`: whether a failed request still answers, with an empty list.
  void Request(unsigned long date, const UnusualEventsDone& done, bool answer_failure);

};

class CStockInOut : public IStockInOut {
 public:
  CStockInOut();
  ~CStockInOut() override;

  void SetKey(IUpdate1<StockInOutItem>* observer, const std::wstring& symbol) override;
  void Fetch() override;
  int GetInterval() override;

  void FetchStockInOutInfo(const std::vector<std::wstring>& symbols);

 private:
  void OnReply(bool ok, const char* data, unsigned long long size);

};

namespace stock {
// Reply readers (the reply's top-level object).
StockUnusualEventItems ReadUnusualEvents(const QJsonObject& root);
// Elements without a member name no symbol to deliver to and are left out.
std::vector<StockInOutItem> ReadInOut(const QJsonObject& root);
}  // namespace stock
