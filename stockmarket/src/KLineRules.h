#pragma once
// The K-line subject's rules that need no network: package files, joining
// bars, the replies of the today request and of the query service, and
// today's bar merged into the history.
#include <cstddef>
#include <string>
#include <vector>

#include "stockmarket/KLineTypes.h"

namespace stock {

// The package file of a symbol: <K-line folder of the symbol>/<code>.<n>.dat;
// empty for a symbol that may not name a file.
std::wstring KLinePackagePath(const std::wstring& symbol, int code, int n);

// The numbers of the package files of `code` in the symbol's K-line folder,
// ascending; only names KLinePackagePath gives count.
std::vector<int> KLinePackagesOnDisk(const std::wstring& symbol, int code);

// The first package to remove when the meta version `meta` replaces the
// stored `stored` (which had `stored_count` packages); -1 when none.  The
// newest stored package normally grows, so only it is stale; forward
// adjustment rewrites every package, and so does a new major version.
int FirstStalePackage(const std::wstring& meta, const std::wstring& stored, int rights, int stored_count);

// Lines of a package (line feeds, empty lines skipped); each line a JSON
// array of date, preclose, open, high, last, low, vol, amt, tr.  Lines that
// are no JSON document are skipped; a document that is no array of more
// than eight elements gives an initial bar.
std::vector<KLineItem> ParseKLinePackageText(const char* text, std::size_t size);

// GZipExtract and ParseKLinePackageText; empty when the file cannot be unpacked.
std::vector<KLineItem> ReadKLinePackage(const std::wstring& path);

// Joins an ascending block into ascending cached bars; a bar already cached
// wins over a block bar of the same date.
void AddKLineBlock(std::vector<KLineItem>& bars, std::vector<KLineItem> block);

// Today's bar from a "/pc/rt/get_day_kline" body; false (with the log lines
// of StockKLine::FetchKLine) when there is none.  A bar with volume 0 counts
// as none.
bool ParseTodayKLine(const char* data, std::size_t size, KLineItem* bar);

// The bars of a query-service answer ("data"."foo"."list"), oldest first;
// empty for a failed or unreadable answer.
std::vector<KLineItem> ParseQueryKLines(const char* data, std::size_t size);

// Merges today's bar into the history of `period` and `rights`, keeping at
// most `count` bars when one is appended.  Backward adjustment rescales the
// bar onto the newest bar's close (not when its preclose is 0).
void MergeTodayKLine(std::vector<KLineItem>& history, KLineItem today, int period, int rights, int count);

}  // namespace stock
