/*
 * Fills a services struct with callables that forward to the services' global factory functions.
 * It starts from the struct UserServices returns and then assigns the market and news members one
 * by one. The lambdas capture nothing, and a factory runs only when its member is called, not
 * while the struct is being built.
 */
#pragma once
// The frame's services struct over the services' own factories, as the
// client assembles it, for the market views' tests against the local service.
#include "newscenter/NewsCenter.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/UserServices.h"

namespace charvellatest {

inline shell::Services FactoryServices() {
  // Has to come first: the assignments below replace whatever this struct holds in the same
  // members, and members not named here keep its values.
  shell::Services s = testsupport::UserServices();
  s.flashes = [] { return GetTelegraphPublisher(); };
  s.stockCommon = [] { return GetStockCommon(); };
  s.indexMarket = [] { return GetIndexMarket(); };
  s.currentStock = [] { return GetCurrentStock(); };
  s.quotes = [] { return GetSingleStockMarket(); };
  s.marketState = [] { return GetStockMarketState(); };
  s.watchList = [] { return GetUserOptionalStock(); };
  s.watchListQuotes = [] { return GetOptionalStockMarket(); };
  s.stockTable = [] { return GetStockMarket(); };
  s.plateTable = [] { return GetPlateMarket(); };
  s.plateStocks = [] { return GetPlateStockMarket(); };
  // The two flags have the same type, so swapping them in the forwarded call would still compile.
  s.stockRanking = [](int type, bool fiveMinuteChange, bool pool) {
    return GetStockRanking(type, fiveMinuteChange, pool);
  };
  s.plateRanking = [](int type, bool pool) { return GetPlateRanking(type, pool); };
  s.kline = [] { return GetStockKLine(); };
  s.mline = [] { return GetStockMLine(); };
  s.unusualEvents = [] { return GetStockUnusualEvent(); };
  s.cashFlow = [] { return GetStockInOut(); };
  s.moneyEffect = [] { return GetMoneyEffect(); };
  s.strength = [] { return GetStrengthRating(); };
  s.distribution = [] { return GetStockDistribution(); };
  s.marginTrade = [] { return GetMarginTrade(); };
  s.purchase = [] { return GetStockPurchase(); };
  s.landMines = [] { return GetStockLandMine(); };
  s.essence = [] { return GetInformationEssence(); };
  s.stockNews = [] { return GetStockNews(); };
  s.announcements = [] { return GetStockAnnouncement(); };
  s.unusualTrading = [] { return GetStockUnusualTrading(); };
  return s;
}

}  // namespace charvellatest
