#pragma once
// Every market request URL.  The signed ones go to the API host with the
// common parameters and the signature; the K-line files and the query
// service's K-line query are plain addresses.
#include <string>
#include <vector>

namespace stock {

// The server's words of the enumerations (MarketTypes.h); unknown codes give
// an empty word, except the sort keys ("change"), the period ("day") and the
// adjustment ("bfq").
std::string StockTypeWord(int stock_type);
std::string PlateTypeWord(int plate_type);
std::string SortDirectionWord(int direction);
std::string KLinePeriodWord(int period);
std::string KLineRightsWord(int rights);
std::string StockSortKeyWord(int key);
std::string PlateSortKeyWord(int key);

// ["sh000001","sz399001"] as UTF-8; [] for none.
std::string SymbolArray(const std::vector<std::wstring>& symbols);

namespace url {

std::wstring StockDetailList(const std::vector<std::wstring>& symbols);
std::wstring StockList(int start, int end, int sort_key, int sort_direction, int stock_type);
std::wstring PlateList(int start, int end, int sort_key, int sort_direction, int plate_type);
std::wstring PlateStockList(const std::wstring& plate_code, int sort_key, int sort_direction, int start, int end);
std::wstring StockPriceList(int sort_key, int sort_direction, int stock_type);
std::wstring PlatePriceList(int sort_key, int sort_direction, int plate_type);
std::wstring StockRank(int stock_type, int sort_key, int sort_direction, int count);
std::wstring StockFiveMinuteChange(int stock_type, int sort_key, int sort_direction);
std::wstring PlateRank(int plate_type, int sort_key, int sort_direction, int count);
std::wstring DayMinutes(const std::vector<std::wstring>& symbols);
std::wstring PastDayMinutes(const std::wstring& symbol, unsigned long date);
std::wstring PastDaysMinutes(const std::wstring& symbol, unsigned long date, int count);
std::wstring DayKLine(const std::wstring& symbol);
std::wstring StockVersion();
std::wstring UnusualEvents(unsigned long long date);
std::wstring NewShares();
std::wstring MarginTrade();
std::wstring CapitalInOut(const std::vector<std::wstring>& symbols);
std::wstring StrengthRating(unsigned long date);
std::wstring Distribution(unsigned long date);
std::wstring MoneyEffect(unsigned long date);
std::wstring BasicInfo();
std::wstring PlateItems();
std::wstring IndexItems();
std::wstring TradeDates(int year);
std::wstring StockInPlates();

// Static-file host and query service.  Empty for a symbol that is not eight
// letters and digits of a stock, index or plate: it becomes part of a path.
std::wstring KLineMeta();
std::wstring KLinePackage(const std::wstring& symbol, int period, int rights, int package);
std::wstring KLineQuery(const std::wstring& symbol, int period, int rights);

}  // namespace url
}  // namespace stock
