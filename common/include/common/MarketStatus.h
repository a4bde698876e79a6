#pragma once

// Session rules of the Shanghai and Shenzhen markets, symbol classes and the
// K-line folders.  Moments are 32-bit seconds since 1970 UTC, 0 meaning now
// by the server clock; phases are decided in China time.
#include <cstdint>
#include <string>

#include "common/Export.h"

namespace stock {

// The trading day in China time, as times of day hhmm: preparation from
// 09:00, the call auction from 09:15, trading 09:30-11:30 and 13:00-15:00,
// the last minute of each session traded whole.
constexpr int kPreparationTime = 900;
constexpr int kCallAuctionTime = 915;
constexpr int kMorningOpenTime = 930;
constexpr int kMorningCloseTime = 1130;
constexpr int kAfternoonOpenTime = 1300;
constexpr int kAfternoonCloseTime = 1500;
// The minutes of a trading day on a minute chart, 09:30 to 11:30 and 13:00
// to 15:00.
constexpr int kTradingMinutes = 242;

// Minutes since midnight of a time hhmm, read as the number it is (1060 is 660).
constexpr int MinutesOfDay(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// The slot of a time hhmm on a day's minute chart: 0 for 09:30, 120 for
// 11:30, 121 for 13:00, 241 for 15:00; -1 for any number outside the two
// sessions (as numbers: 1060 is slot 90).
constexpr int TradingMinuteSlot(int hhmm) {
  if (hhmm >= kMorningOpenTime && hhmm <= kMorningCloseTime) return MinutesOfDay(hhmm) - MinutesOfDay(kMorningOpenTime);
  if (hhmm >= kAfternoonOpenTime && hhmm <= kAfternoonCloseTime) {
    return TradingMinuteSlot(kMorningCloseTime) + 1 + MinutesOfDay(hhmm) - MinutesOfDay(kAfternoonOpenTime);
  }
  return -1;
}

// The phase of a moment.
enum MarketStatus {
  kNotOpen = 1,         // before 09:00 of a trading day, a holiday, a later date
  kPreparation = 2,     // 09:00:00 - 09:14:59
  kCallAuction = 3,     // 09:15:00 - 09:29:59
  kMorningTrading = 4,  // 09:30:00 - 11:30:59
  kMiddayBreak = 5,     // 11:31:00 - 12:59:59
  kAfternoonTrading = 6,  // 13:00:00 - 15:00:59
  kClosed = 7,          // from 15:01:00, and any earlier date
};

enum SymbolType { kInvalidSymbol = 0, kIndexSymbol = 1, kStockSymbol = 2, kPlateSymbol = 3 };
enum IndexType { kNoIndex = 0, kShanghaiIndex = 1, kShenzhenIndex = 2 };
enum PlateType { kNoPlate = 0, kIndustryPlate = 1, kConceptPlate = 2 };

// Status codes of the market data replies ("L", "S", "SH", ...); 0xFFFF for
// any other code.
enum StockStatus {
  kListed = 0, kSuspended = 1, kDelisted = 2, kNotListed = 3, kCancelled = 4, kSuspendedHour = 5,
  kSuspendedDay = 6, kSuspendedLong = 7, kSuspendedIntraday = 8, kSuspendedHalfDay = 9, kPaused = 10,
  kRoutineSuspension = 11, kWarningSuspension = 12, kUnknownStatus = 0xFFFF,
};

TALLOMIR_EXPORT MarketStatus CheckMarketStatus(unsigned long moment);
// The moment (seconds since 1970 UTC) of the time hhmm on the date yyyymmdd.
TALLOMIR_EXPORT std::int64_t TradingDayMoment(unsigned long date, int hhmm);
// Seconds until the next phase boundary, at least 3.
TALLOMIR_EXPORT long TimeSpanToNextMarketStatus(unsigned long moment);
// The nearest trading day before `date` (0: today by the server clock); the
// date itself when the 14 days before it are all holidays.
TALLOMIR_EXPORT unsigned long GetLastTradingDate(unsigned long date);
// Today when it is a trading day, else the last trading day before it.
TALLOMIR_EXPORT unsigned long GetLatestTradingDate();
// The last trading day that has trading to show: today from 09:30 of a
// trading day on, else the last trading day before today (before the open
// today has no minute, statistic or event yet).
TALLOMIR_EXPORT unsigned long GetLatestTradedDate();

TALLOMIR_EXPORT SymbolType CheckSymbol(const wchar_t* symbol);
TALLOMIR_EXPORT IndexType CheckIndexType(const wchar_t* symbol);
TALLOMIR_EXPORT PlateType CheckPlateType(const wchar_t* symbol);
TALLOMIR_EXPORT StockStatus ConvertStockStatus(const std::wstring& code);
// Only the Shanghai composite index (sh000001, any letter case).
TALLOMIR_EXPORT bool IsSupportUnusualEvent(const wchar_t* symbol);

// <application data>/Hollorin/Quorvane/stocks, its "K" sub folder, and the
// K-line file of a symbol in it; not created.  Empty when the
// application-data folder is unknown.
TALLOMIR_EXPORT std::wstring GetStockDataPath();
TALLOMIR_EXPORT std::wstring GetKLineMetaFilePath();
// Empty for a symbol that is not plain text (see IsPlainSymbolText).
TALLOMIR_EXPORT std::wstring GetKLineFilePath(const wchar_t* symbol);

// True for a non-empty text of ASCII letters and digits only: the one form of
// a symbol (from a server reply or a user) that may be pasted into a URL,
// JSON text or a file name.  CheckSymbol alone passes "sh\"}]}&x".
inline bool IsPlainSymbolText(const wchar_t* text) {
  if (!text || !*text) return false;
  for (; *text; ++text) {
    const wchar_t c = *text;
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return false;
  }
  return true;
}

}  // namespace stock
