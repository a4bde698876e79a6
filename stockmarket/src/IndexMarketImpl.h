#pragma once
#include <cstdint>

#include "base/Lifeline.h"
#include "stockmarket/IndexMarket.h"

// Polls the summaries of sh000001, sz399001 and sz399006; only the reply of
// the latest fetch is delivered.
class CIndexMarket : public IIndexMarket {
 public:
  CIndexMarket();
  ~CIndexMarket() override;

  // A new observer gets the stored summaries at once (it still starts paused).
  void Attach(IIndexMarketObserver* observer) override;
  void Fetch() override;
  int GetInterval() override;

 private:
  void OnReply(bool ok, const char* data, unsigned long long size, std::int64_t request_time);

  IndexMarketSummaries summaries_;   // under ObserverMutex()
  std::int64_t request_time_ = 0;    // under ObserverMutex()
};
