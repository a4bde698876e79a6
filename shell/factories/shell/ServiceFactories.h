#pragma once
// The data services of the frame's struct over their own factories: the user
// centre's, the news service's and the market's members.  The frame adds its
// own (sounds, screens, the tray, pictures, the client folder); the market
// views' tests, fuzz targets and benchmarks, which cannot link the shell,
// take this as it is.  Like UserCentreFactories.h, only programs that
// assemble services include it.
#include "newscenter/NewsCenter.h"
#include "shell/UserCentreFactories.h"
#include "stockmarket/StockMarket.h"

namespace shell {

inline Services DataServiceFactories() {
  Services services;
  AddUserCentreFactories(services);
  services.timeline = [] { return GetTimelinePublisher(); };
  services.flashes = [] { return GetTelegraphPublisher(); };
  services.depthArticles = [] { return GetDepthPublisher(); };
  services.exclusiveColumns = [] { return GetExclusivePublisher(); };
  services.readCounts = [] { return GetCommonPublisher(); };
  services.essence = [] { return GetInformationEssence(); };
  services.stockNews = [] { return GetStockNews(); };
  services.announcements = [] { return GetStockAnnouncement(); };
  services.stockCommon = [] { return GetStockCommon(); };
  services.indexMarket = [] { return GetIndexMarket(); };
  services.currentStock = [] { return GetCurrentStock(); };
  services.quotes = [] { return GetSingleStockMarket(); };
  services.marketState = [] { return GetStockMarketState(); };
  services.watchListQuotes = [] { return GetOptionalStockMarket(); };
  services.stockTable = [] { return GetStockMarket(); };
  services.plateTable = [] { return GetPlateMarket(); };
  services.plateStocks = [] { return GetPlateStockMarket(); };
  services.stockRanking = [](int type, bool fiveMinuteChange, bool pool) {
    return GetStockRanking(type, fiveMinuteChange, pool);
  };
  services.plateRanking = [](int type, bool pool) { return GetPlateRanking(type, pool); };
  services.kline = [] { return GetStockKLine(); };
  services.mline = [] { return GetStockMLine(); };
  services.unusualEvents = [] { return GetStockUnusualEvent(); };
  services.cashFlow = [] { return GetStockInOut(); };
  services.moneyEffect = [] { return GetMoneyEffect(); };
  services.strength = [] { return GetStrengthRating(); };
  services.distribution = [] { return GetStockDistribution(); };
  services.marginTrade = [] { return GetMarginTrade(); };
  services.purchase = [] { return GetStockPurchase(); };
  services.landMines = [] { return GetStockLandMine(); };
  services.unusualTrading = [] { return GetStockUnusualTrading(); };
  return services;
}

}  // namespace shell
