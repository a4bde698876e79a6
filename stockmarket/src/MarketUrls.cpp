/*
 * Builds the address of each market request. Enumeration codes become the server's words through
 * small tables, the words and other arguments are gathered in a parameter map, and Sign has
 * UrlHelper turn path and map into the final address. The K-line file and query addresses skip
 * Sign and are joined by hand from a ServiceHosts host, which is why the two that contain a symbol
 * check it first.
 */
#include "MarketUrls.h"

#include <map>

#include "SymbolRules.h"
#include "common/MarketStatus.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/UrlHelper.h"

namespace stock {
namespace {

// An ordered map: parameters are kept by key, so the order in which the builders below fill it
// makes no difference.
typedef std::map<std::string, std::string> Params;

std::wstring Sign(const wchar_t* path, const Params& params) {
  return pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(path, params);
}

// 65001 is the UTF-8 code page; parameter values are kept as UTF-8 bytes.
std::string Utf8(const std::wstring& text) { return common::ws2s(text, 65001); }

// Codes count from 1, so code 1 reads words[0]. A code outside 1..count, or one whose entry is
// null, gives the fallback. `count` must match the table's length, since it is the only bound on
// the read.
const char* Word(int code, const char* const* words, int count, const char* fallback) {
  if (code < 1 || code > count || !words[code - 1]) return fallback;
  return words[code - 1];
}


// `kind_name` is the parameter's own name, which differs by request: stock_type, bk_type or
// bk_code. A direction other than 1 or 2 still sends sort_type, with an empty value. Callers add
// their range or count to the returned map.
Params Ranked(const char* kind_name, const std::string& kind, const std::string& sort_key, int direction) {
  Params params;
  params[kind_name] = kind;
  params["sort_key"] = sort_key;
  params["sort_type"] = SortDirectionWord(direction);
  return params;
}

// Wide enough for both date types the callers use. A date of 0 is sent as "0", not left out.
Params DateOnly(unsigned long long date) {
  Params params;
  params["date"] = std::to_string(date);
  return params;
}

Params Symbols(const std::vector<std::wstring>& symbols) {
  Params params;
  params["stock_arr"] = SymbolArray(symbols);
  return params;
}

}  // namespace

// The place in the table is the code, so entries may not be reordered: 4 gives "gem", while 0 or 6
// gives an empty word.
std::string StockTypeWord(int stock_type) {
  static const char* const kWords[] = {"cn_a", "sh_a", "sz_a", "gem", "sme"};
  return Word(stock_type, kWords, 5, "");
}

std::string PlateTypeWord(int plate_type) {
  static const char* const kWords[] = {"hy", "gn"};
  return Word(plate_type, kWords, 2, "");
}

std::string SortDirectionWord(int direction) {
  static const char* const kWords[] = {"asc", "desc"};
  return Word(direction, kWords, 2, "");
}

std::string KLinePeriodWord(int period) {
  static const char* const kWords[] = {"day", "week", "month"};
  return Word(period, kWords, 3, "day");
}

std::string KLineRightsWord(int rights) {
  static const char* const kWords[] = {"bfq", "qfq", "hfq"};
  return Word(rights, kWords, 3, "bfq");
}

// A new key goes at the end, together with the count passed to Word; inserting one would shift the
// codes after it. Code 8 gives "tr", code 20 falls back to "change".
std::string StockSortKeyWord(int key) {
  static const char* const kWords[] = {"code", "name", "last", "change", "diff", "b1p", "s1p",
                                       "tr", "amt", "vol", "pe", "high", "low", "open",
                                       "preclose", "amp", "qrr", "cr", "mc"};
  return Word(key, kWords, 19, "change");
}

// The two null entries hold the places of "b1p" and "s1p", so codes 1 to 19 otherwise mean the
// same as in StockSortKeyWord. Codes 6 and 7 therefore give "change", and 20 to 23 exist only
// here.
std::string PlateSortKeyWord(int key) {
  static const char* const kWords[] = {"code", "name", "last", "change", "diff", nullptr, nullptr, "tr",
                                       "amt", "vol", "pe", "high", "low", "open", "preclose", "amp",
                                       "qrr", "cr", "mc", "lead", "lead_change", "bpin", "cud"};
  return Word(key, kWords, 23, "change");
}

std::string SymbolArray(const std::vector<std::wstring>& symbols) {
  std::wstring text = L"[";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    // The comma goes before every symbol but the first, so none trails at the end, which JSON does
    // not allow.
    if (i) text += L",";
    text += L"\"" + symbols[i] + L"\"";
  }
  text += L"]";
  return Utf8(text);
}

namespace url {

std::wstring StockDetailList(const std::vector<std::wstring>& symbols) {
  return Sign(L"/pc/rt/stock_detail_list", Symbols(symbols));
}

std::wstring StockList(int start, int end, int sort_key, int sort_direction, int stock_type) {
  Params params = Ranked("stock_type", StockTypeWord(stock_type), StockSortKeyWord(sort_key), sort_direction);
  params["start"] = std::to_string(start);
  params["end"] = std::to_string(end);
  return Sign(L"/pc/rt/get", params);
}

std::wstring PlateList(int start, int end, int sort_key, int sort_direction, int plate_type) {
  Params params = Ranked("bk_type", PlateTypeWord(plate_type), PlateSortKeyWord(sort_key), sort_direction);
  params["start"] = std::to_string(start);
  params["end"] = std::to_string(end);
  return Sign(L"/pc/rt/get_bk_detail", params);
}

// The plate code itself is the kind here, and the sort key goes through the plate table: key 6
// sends "change", where StockList would send "b1p".
std::wstring PlateStockList(const std::wstring& plate_code, int sort_key, int sort_direction, int start, int end) {
  Params params = Ranked("bk_code", Utf8(plate_code), PlateSortKeyWord(sort_key), sort_direction);
  params["start"] = std::to_string(start);
  params["end"] = std::to_string(end);
  return Sign(L"/pc/rt/get_bk_zone_list", params);
}

std::wstring StockPriceList(int sort_key, int sort_direction, int stock_type) {
  return Sign(L"/pc/rt/stock_price_list",
              Ranked("stock_type", StockTypeWord(stock_type), StockSortKeyWord(sort_key), sort_direction));
}

std::wstring PlatePriceList(int sort_key, int sort_direction, int plate_type) {
  return Sign(L"/pc/rt/bk_price_list",
              Ranked("bk_type", PlateTypeWord(plate_type), PlateSortKeyWord(sort_key), sort_direction));
}

std::wstring StockRank(int stock_type, int sort_key, int sort_direction, int count) {
  Params params = Ranked("stock_type", StockTypeWord(stock_type), StockSortKeyWord(sort_key), sort_direction);
  params["num"] = std::to_string(count);
  return Sign(L"/pc/rt/get_stock_rank", params);
}

std::wstring StockFiveMinuteChange(int stock_type, int sort_key, int sort_direction) {
  return Sign(L"/pc/rt/stock_five_change",
              Ranked("stock_type", StockTypeWord(stock_type), StockSortKeyWord(sort_key), sort_direction));
}

std::wstring PlateRank(int plate_type, int sort_key, int sort_direction, int count) {
  Params params = Ranked("bk_type", PlateTypeWord(plate_type), PlateSortKeyWord(sort_key), sort_direction);
  params["num"] = std::to_string(count);
  return Sign(L"/pc/rt/get_bk_rank", params);
}

std::wstring DayMinutes(const std::vector<std::wstring>& symbols) {
  return Sign(L"/pc/rt/get_day_time", Symbols(symbols));
}

std::wstring PastDayMinutes(const std::wstring& symbol, unsigned long date) {
  Params params = DateOnly(date);
  params["stock"] = Utf8(symbol);
  return Sign(L"/pc/rt/get_day_htime", params);
}

// The same parameters as PastDayMinutes plus `rn`, the number of days. ParseHistoryMLines reads
// the reply.
std::wstring PastDaysMinutes(const std::wstring& symbol, unsigned long date, int count) {
  Params params = DateOnly(date);
  params["stock"] = Utf8(symbol);
  params["rn"] = std::to_string(count);
  return Sign(L"/pc/rt/get_choice_htime", params);
}

// A single symbol still travels as an array, stock_arr=["sh000001"], before any URL encoding.
std::wstring DayKLine(const std::wstring& symbol) { return Sign(L"/pc/rt/get_day_kline", Symbols({symbol})); }

std::wstring StockVersion() { return Sign(L"/pc/rt/stock_version", Params()); }

std::wstring UnusualEvents(unsigned long long date) { return Sign(L"/pc/monitor/get_monitor", DateOnly(date)); }

std::wstring NewShares() { return Sign(L"/pc/rt/stock_buy", Params()); }

std::wstring MarginTrade() { return Sign(L"/pc/rt/stock_trade", Params()); }

std::wstring CapitalInOut(const std::vector<std::wstring>& symbols) {
  return Sign(L"/pc/rt/stock_in_out", Symbols(symbols));
}

// This builder, Distribution and MoneyEffect are passed to DatedStatistic as function pointers, so
// their signatures must stay exactly as they are.
std::wstring StrengthRating(unsigned long date) { return Sign(L"/pc/rt/stock_min_num", DateOnly(date)); }

std::wstring Distribution(unsigned long date) { return Sign(L"/pc/rt/stock_distribute_num", DateOnly(date)); }

std::wstring MoneyEffect(unsigned long date) { return Sign(L"/pc/rt/stock_min_average", DateOnly(date)); }

std::wstring BasicInfo() { return Sign(L"/pc/rt/get_basic_info", Params()); }

std::wstring PlateItems() { return Sign(L"/pc/rt/get_bk_list", Params()); }

std::wstring IndexItems() { return Sign(L"/pc/rt/stock_index_list", Params()); }

// The `date` parameter carries just the year here, not a full date.
std::wstring TradeDates(int year) {
  Params params;
  params["date"] = std::to_string(year);
  return Sign(L"/pc/rt/trade_date", params);
}

// "hy" is the word PlateTypeWord gives for plate type 1.
std::wstring StockInPlates() {
  Params params;
  params["category"] = "hy";
  return Sign(L"/pc/rt/stock_in_bk", params);
}

std::wstring KLineMeta() { return lumisk::ServiceHosts::StaticHost() + L"/kline.meta.gzip"; }

// Symbol sh000001 with period 1, rights 1 and package 2 ends in /kline.sh000001.day.bfq.2.gzip.
// Callers must expect an empty result for a refused symbol.
std::wstring KLinePackage(const std::wstring& symbol, int period, int rights, int package) {
  if (!IsSafeSymbol(symbol)) return std::wstring();
  return lumisk::ServiceHosts::StaticHost() + L"/kline." + symbol + L"." +
         common::s2ws(KLinePeriodWord(period), 65001) + L"." + common::s2ws(KLineRightsWord(rights), 65001) +
         L"." + std::to_wstring(package) + L".gzip";
}

std::wstring KLineQuery(const std::wstring& symbol, int period, int rights) {
  if (!IsSafeSymbol(symbol)) return std::wstring();
  // Unknown periods use the day table, matching the fallback of KLinePeriodWord.
  const wchar_t* table = period == 2 ? L"kline.week" : period == 3 ? L"kline.month" : L"kline.day";
  // The query is JSON with its quotes written as %22. The name "foo" comes back as the key under
  // which ParseQueryKLines looks for the bars, so the two must change together.
  return lumisk::ServiceHosts::QueryHost() + L"/kql?q={%22foo%22:[%22" + table + L"%22,{%22symbol%22:%22" +
         symbol + L"%22,%22mtime%22:0,%22type%22:%22" + common::s2ws(KLineRightsWord(rights), 65001) +
         L"%22,%22offset%22:0,%22limit%22:2}]}";
}

}  // namespace url
}  // namespace stock
