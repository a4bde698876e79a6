/*
 * Fills the service table through which the application's shell reaches its data sources, by
 * pairing each entry with a small function that calls the matching getter. Nothing is fetched
 * while the table is built; a getter runs when its entry is called.
 */
#include "marketviews/ServiceFactories.h"

#include "newscenter/NewsCenter.h"
#include "stockmarket/StockMarket.h"
#include "widgets/framework/ServiceFactories.h"

namespace stock {

// Returns the table by value. The lambdas capture nothing, so copies of the table do not depend on
// this function's locals.
shell::Services DataServiceFactories() {
  shell::Services services;
  // The user centre entries go in first, so an assignment below would win if both set the same
  // entry.
  shell::AddUserCentreFactories(services);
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
  // The rankings take parameters, which are handed to the getter on each call, so one entry serves
  // different ranking types and pool settings.
  services.stockRanking = [](int type, bool fiveMinuteChange, bool pool) {
    return GetStockRanking(type, fiveMinuteChange, pool);
  };
  // Takes no five-minute flag, unlike the stock ranking above.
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
  return services;
}

}  // namespace stock
