#pragma once
#include "stockmarket/StockMarketState.h"

// The market phase text of the server clock's moment; makes no request.
class CStockMarketState : public IStockMarketState {
 public:
  // Every observer holds the empty key, so deliveries are cached.
  void Attach(IStockMarketStateObserver* observer) override;
  void Fetch() override;
  int GetInterval() override;

  // The record for the server moment `time`.
  static StockMarketState StateAt(std::int64_t time);
};
