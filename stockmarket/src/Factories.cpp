// Factories and teardown of the market data service.
#include <cstdlib>
#include <mutex>

#include "CurrentStockImpl.h"
#include "IndexMarketImpl.h"
#include "MarketBreadthImpl.h"
#include "OnDemandMarketImpl.h"
#include "OptionalStockMarketImpl.h"
#include "RankedMarketImpl.h"
#include "RankingImpl.h"
#include "SingleStockMarketImpl.h"
#include "Services.h"
#include "StockCommonImpl.h"
#include "StockFlows.h"
#include "StockKLineImpl.h"
#include "StockMLineImpl.h"
#include "StockMarketStateImpl.h"
#include "common/TimeUtils.h"
#include "stockmarket/StockMarket.h"

namespace {

// Guards the two pointers below. It is not recursive, so nothing that runs under it may call
// GetCurrentStock or GetStockMarketState on the same thread.
std::mutex g_lasting_mutex;
// Both pointers are set once, on the first request, and are not reset afterwards, so a caller may
// keep what the factories return.
CCurrentStock* g_current_stock = nullptr;
IStockMarketState* g_market_state = nullptr;

// Stops the worker but keeps the object and its pointer. The lock is held across StopWorker, so a
// factory call that needs it waits until the stop has returned.
void StopMarketStateAtExit() {
  std::lock_guard<std::mutex> lock(g_lasting_mutex);
  if (g_market_state) g_market_state->StopWorker();
}

}  // namespace

using stock::PollingInstance;
using stock::ServiceSlot;

extern "C" IStockCommon* GetStockCommon() { return stock::ServiceInstance<CStockCommon>(ServiceSlot::StockCommon); }

extern "C" IStockKLine* GetStockKLine() { return PollingInstance<CStockKLine>(ServiceSlot::StockKLine); }

extern "C" IStockMLine* GetStockMLine() { return PollingInstance<CStockMLine>(ServiceSlot::StockMLine); }

// Lives until the process ends; reads the reference data through the factory.
extern "C" ICurrentStock* GetCurrentStock() {
  // Lets concurrent first calls create one object only; later calls take the lock just to read the
  // pointer.
  std::lock_guard<std::mutex> lock(g_lasting_mutex);
  // The factory is handed over instead of its result, so this lasting object does not hold on to a
  // reference data pointer from the time of its construction.
  if (!g_current_stock) g_current_stock = new CCurrentStock([] { return GetStockCommon(); });
  return g_current_stock;
}

extern "C" IIndexMarket* GetIndexMarket() { return PollingInstance<CIndexMarket>(ServiceSlot::IndexMarket); }

extern "C" IStockMarket* GetStockMarket() { return PollingInstance<CStockMarket>(ServiceSlot::StockMarket); }

extern "C" IPlateMarket* GetPlateMarket() { return PollingInstance<CPlateMarket>(ServiceSlot::PlateMarket); }

extern "C" IPlateStockMarket* GetPlateStockMarket() {
  return PollingInstance<CPlateStockMarket>(ServiceSlot::PlateStockMarket);
}

// The two flags choose the slot, and stockType travels beside it, so the slot alone does not tell
// stock types apart. The pool flag is used for the slot only, while fiveMinuteChange is also
// passed on as an argument.
extern "C" IStockRanking* GetStockRanking(int stockType, bool fiveMinuteChange, bool pool) {
  return stock::RankingInstance<CStockRanking>(stock::StockRankingSlot(fiveMinuteChange, pool), stockType, stockType,
                                               fiveMinuteChange);
}

extern "C" IPlateRanking* GetPlateRanking(int plateType, bool pool) {
  return stock::RankingInstance<CPlateRanking>(stock::PlateRankingSlot(pool), plateType, plateType);
}

// Follows the user centre's watch-list from its creation on.
extern "C" IOptionalStockMarket* GetOptionalStockMarket() {
  return PollingInstance<COptionalStockMarket>(ServiceSlot::OptionalStockMarket);
}

extern "C" ISingleStockMarket* GetSingleStockMarket() {
  return PollingInstance<CSingleStockMarket>(ServiceSlot::SingleStockMarket);
}

// Lives until the process ends.  Its worker is stopped at exit, before the
// calendar and clock it reads are destroyed: they are touched once here, so
// their destructors are registered before the stop.
extern "C" IStockMarketState* GetStockMarketState() {
  // Held through the whole set-up: a second caller waits and then gets a started object, and the
  // exit handler is registered once.
  std::lock_guard<std::mutex> lock(g_lasting_mutex);
  if (!g_market_state) {
    // Called for its side effect, like the next line; both results are dropped. Exit handlers and
    // static destructors run in reverse order of registration, so these two calls must stay above
    // std::atexit.
    stock::MarketPhaseInterval();
    CStockMarketState::StateAt(common::GetCurrentServerTime());
    g_market_state = stock::StartPolling<CStockMarketState>();
    std::atexit(StopMarketStateAtExit);
  }
  return g_market_state;
}

extern "C" IMoneyEffect* GetMoneyEffect() { return PollingInstance<CMoneyEffect>(ServiceSlot::MoneyEffect); }

extern "C" IStrengthRating* GetStrengthRating() {
  return PollingInstance<CStrengthRating>(ServiceSlot::StrengthRating);
}

extern "C" IStockDistribution* GetStockDistribution() {
  return PollingInstance<CStockDistribution>(ServiceSlot::StockDistribution);
}

extern "C" IStockUnusualEvent* GetStockUnusualEvent() {
  return PollingInstance<CStockUnusualEvent>(ServiceSlot::StockUnusualEvent);
}

extern "C" IStockInOut* GetStockInOut() { return PollingInstance<CStockInOut>(ServiceSlot::StockInOut); }

extern "C" IMarginTrade* GetMarginTrade() { return stock::ServiceInstance<CMarginTrade>(ServiceSlot::MarginTrade); }

extern "C" IStockPurchase* GetStockPurchase() {
  return stock::ServiceInstance<CStockPurchase>(ServiceSlot::StockPurchase);
}

// Acts on the service registry only: the current stock and the market state are held outside its
// slots, and their pointers stay as they are.
extern "C" void DestroyStockMarket() { stock::Services().TearDown(); }
