#pragma once
// The market data service's process-wide objects.  Each factory creates its
// object on the first call (polling subjects start their worker then) and
// returns the same pointer until DestroyStockMarket, which deletes them in a
// fixed order; from then on every factory returns null, and a caller that may
// run late (a reply handler, a destructor) checks.  The current-stock switcher
// and the market-state subject are never deleted.  Callers never delete these objects.
//
// Services not built yet are declared by their factories only; each arrives
// with its interface header and a one-line factory in src/Factories.cpp.
#include "stockmarket/CurrentStock.h"
#include "stockmarket/Export.h"
#include "stockmarket/IndexMarket.h"
#include "stockmarket/MarketBreadth.h"
#include "stockmarket/OnDemandMarket.h"
#include "stockmarket/OptionalStockMarket.h"
#include "stockmarket/RankedMarket.h"
#include "stockmarket/Ranking.h"
#include "stockmarket/SingleStockMarket.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockInOut.h"
#include "stockmarket/StockKLine.h"
#include "stockmarket/StockMLine.h"
#include "stockmarket/StockMarketState.h"
#include "stockmarket/StockUnusualEvent.h"

class IPlateMarket;
class IPlateStockMarket;
class IStockMarket;
class IOptionalStockMarket;
class ISingleStockMarket;
class IStockRanking;
class IPlateRanking;
class IStockUnusualEvent;
class IStockPurchase;
class IMarginTrade;
class IStockInOut;
class IStrengthRating;
class IStockDistribution;
class IMoneyEffect;

extern "C" {
MERROWIN_EXPORT IStockCommon* GetStockCommon();
MERROWIN_EXPORT ICurrentStock* GetCurrentStock();
MERROWIN_EXPORT IIndexMarket* GetIndexMarket();
MERROWIN_EXPORT IStockMarketState* GetStockMarketState();
MERROWIN_EXPORT IStockMLine* GetStockMLine();
MERROWIN_EXPORT IStockKLine* GetStockKLine();
MERROWIN_EXPORT IOptionalStockMarket* GetOptionalStockMarket();
MERROWIN_EXPORT void DestroyStockMarket();

MERROWIN_EXPORT IPlateMarket* GetPlateMarket();
MERROWIN_EXPORT IPlateStockMarket* GetPlateStockMarket();
MERROWIN_EXPORT IStockMarket* GetStockMarket();
MERROWIN_EXPORT ISingleStockMarket* GetSingleStockMarket();
// One instance per stock type and flag pair.
MERROWIN_EXPORT IStockRanking* GetStockRanking(int stockType, bool fiveMinuteChange, bool pool);
// One instance per plate type and flag.
MERROWIN_EXPORT IPlateRanking* GetPlateRanking(int plateType, bool pool);
MERROWIN_EXPORT IStockUnusualEvent* GetStockUnusualEvent();
MERROWIN_EXPORT IStockPurchase* GetStockPurchase();
MERROWIN_EXPORT IMarginTrade* GetMarginTrade();
MERROWIN_EXPORT IStockInOut* GetStockInOut();
MERROWIN_EXPORT IStrengthRating* GetStrengthRating();
MERROWIN_EXPORT IStockDistribution* GetStockDistribution();
MERROWIN_EXPORT IMoneyEffect* GetMoneyEffect();
}
