#pragma once
// The readers of the market's reference data: reply bytes in, records out,
// no network and no locks.  CStockCommon fetches and keeps what they read;
// each reader writes the log lines of its loader.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "stockmarket/MarketTypes.h"

namespace stock {
namespace refdata {

// The plates one stock belongs to.
struct PlateRow {
  std::wstring symbol;
  std::vector<StockItem> plates;
};

struct SymbolCounts {
  std::string text;           // the meta file's JSON text for the symbol
  std::map<int, int> counts;  // request code -> packages, read on first use
};

struct KLineMeta {
  std::string version;
  int p = 0;
  std::map<std::string, SymbolCounts> symbols;
};

// The stock lists ("sh" and "sz" at the top level); false when either list
// is missing or the reply does not read.
bool ReadStockLists(const char* data, size_t size, std::vector<BaseInfoItem>* shanghai,
                    std::vector<BaseInfoItem>* shenzhen);
// The plate list ("bk_lists"), split into industry (kind 1) and concept
// (kind 2) plates; other kinds are dropped.
bool ReadPlateLists(const char* data, size_t size, std::vector<BaseInfoItem>* industry,
                    std::vector<BaseInfoItem>* concept);
// The index lists ("data"."sh" and "data"."sz").
bool ReadIndexLists(const char* data, size_t size, std::vector<BaseInfoItem>* shanghai,
                    std::vector<BaseInfoItem>* shenzhen);
// The plates of each stock, sorted by symbol.
bool ReadStockPlates(const char* data, size_t size, std::vector<PlateRow>* rows);
// The year's holidays as yyyymmdd; false when the calendar keeps what it has
// (an empty body, an unreadable reply or an empty list).
bool ReadHolidays(const char* data, size_t size, int year, std::vector<unsigned long>* dates);
// The server's K-line package version ("version").
bool ReadStockVersion(const char* data, size_t size, std::wstring* version);

// The unpacked meta text: "key:value" lines, "v" the version, "p", and one
// line per symbol with its package counts as JSON text.
KLineMeta ReadKLineMeta(const char* text, size_t size);
// Only the "v" line; empty when there is none.
std::string ReadKLineMetaVersion(const char* text, size_t size);
// A symbol's JSON text: period ("d", "w", "m") -> rights ("b", "q", "h") ->
// packages, keyed by MakeKLineCode.  False (with a log line) when the text
// does not read.
bool ReadPackageCounts(const std::string& text, std::map<int, int>* counts);

}  // namespace refdata
}  // namespace stock
