/*
 * Decides which days are trading days, which phase of the day the market is in, and what kind of
 * instrument a symbol names. The date functions ask one shared LegalHoliday object, which counts
 * weekends as holidays by itself and takes other dates from lists that SetHolidays must supply per
 * year. CheckMarketStatus turns a moment into a phase, and the wait time and latest traded date
 * are derived from it. The symbol checks and K-line path functions work on text alone.
 */
#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "common/LegalHoliday.h"
#include "common/MarketStatus.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"

// Explicit instantiation puts the singleton's members for this type into this translation unit. It
// has to stand outside namespace common.
template class pattern::CSingleton<common::LegalHoliday>;

namespace common {

LegalHoliday::LegalHoliday() = default;
LegalHoliday::~LegalHoliday() = default;

// Replaces the year's whole list instead of adding to it. Sorting is required by the binary search
// in IsHoliday, and doing it before the lock keeps the locked part short.
void LegalHoliday::SetHolidays(int year, const std::vector<unsigned long>& dates) {
  std::vector<unsigned long> sorted(dates);
  std::sort(sorted.begin(), sorted.end());
  std::lock_guard<std::mutex> guard(mutex_);
  holidays_[year] = std::move(sorted);
}

bool LegalHoliday::GetHolidays(int year, std::vector<unsigned long>& dates) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = holidays_.find(year);
  if (it == holidays_.end()) return false;
  // Hands out a copy, so the caller can search it after the lock is released.
  dates = it->second;
  return true;
}

// The date is a yyyymmdd number, so 20240105 / 10000 selects the list for 2024. Without a list for
// that year, weekends alone count. GetHolidays takes the mutex itself, so it must not be held
// here.
bool LegalHoliday::IsHoliday(unsigned long date) {
  ClockFields f;
  if (TimeToFields(DateToTime(date, 0, 0, 0), f) && (f.weekday == 0 || f.weekday == 6)) return true;
  std::vector<unsigned long> list;
  if (!GetHolidays(static_cast<int>(date / 10000), list)) return false;
  return std::binary_search(list.begin(), list.end(), date);
}

}  // namespace common

namespace stock {
namespace {

common::LegalHoliday& Calendar() { return *pattern::CSingleton<common::LegalHoliday>::GetInstance(); }

// Zero stands for the current server time. The pass through uint32 drops the upper bits and any
// sign before widening.
std::int64_t Moment(unsigned long moment) {
  return moment ? static_cast<std::int64_t>(moment)
                : static_cast<std::int64_t>(static_cast<std::uint32_t>(common::GetCurrentServerTime()));
}

// Reads two characters without checking, so callers must first know the symbol is long enough;
// CheckSymbol does this with its length test.
bool PrefixIs(const wchar_t* symbol, const wchar_t* prefix) {
  return common::Compare(std::wstring(symbol, 2), prefix, false) == 0;
}

}  // namespace

MarketStatus CheckMarketStatus(unsigned long moment) {
  const std::int64_t t = Moment(moment);
  const unsigned long day = common::TimeToDate(t);
  const unsigned long today = common::GetCurrentServerDate();
  // The day comparison comes before the holiday test, so a past weekend is kClosed, while a
  // weekend that is today is kNotOpen.
  if (day < today) return kClosed;
  if (day > today) return kNotOpen;
  if (Calendar().IsHoliday(day)) return kNotOpen;
  common::ClockFields f;
  common::TimeToFields(t, f);
  const int hhmm = f.hour * 100 + f.minute;
  if (hhmm < kPreparationTime) return kNotOpen;
  if (hhmm < kCallAuctionTime) return kPreparation;
  if (hhmm < kMorningOpenTime) return kCallAuction;
  // The two closing times are compared with <=, so the whole closing minute still counts as
  // trading; the other limits start the next phase at once.
  if (hhmm <= kMorningCloseTime) return kMorningTrading;
  if (hhmm < kAfternoonOpenTime) return kMiddayBreak;
  if (hhmm <= kAfternoonCloseTime) return kAfternoonTrading;
  return kClosed;
}

// Splits the clock number by hundreds: 930 gives hour 9 and minute 30.
std::int64_t TradingDayMoment(unsigned long date, int hhmm) {
  return common::DateToTime(date, hhmm / 100, hhmm % 100, 0);
}

long TimeSpanToNextMarketStatus(unsigned long moment) {
  const std::int64_t t = Moment(moment);
  const unsigned long day = common::TimeToDate(t);
  std::int64_t target = 0;
  if (Calendar().IsHoliday(day)) {
    target = common::DateToTime(day, 23, 59, 59);
  } else {
    // Passes on the moment already resolved, so the phase and the span refer to the same instant
    // even when the caller gave 0.
    switch (CheckMarketStatus(static_cast<unsigned long>(t))) {
      case kNotOpen: target = TradingDayMoment(day, kPreparationTime); break;
      case kPreparation: target = TradingDayMoment(day, kCallAuctionTime); break;
      case kMiddayBreak: target = TradingDayMoment(day, kAfternoonOpenTime); break;
      case kClosed: target = common::DateToTime(day, 23, 59, 59); break;
      // The call auction and both trading sessions have no target; the caller gets the minimum
      // wait.
      default: return 3;
    }
  }
  const auto span = static_cast<std::int32_t>(target - t);
  // Three seconds is the floor, also for a target already passed: 1200 seconds ahead gives 1200, 1
  // second or a negative span gives 3.
  return span < 3 ? 3 : span;
}

// Searches strictly before the given date. From Monday 20240108 it skips Sunday and Saturday and
// returns 20240105 unless that is listed. After 14 holidays in a row it gives the date itself.
unsigned long GetLastTradingDate(unsigned long date) {
  if (date == 0) date = common::GetCurrentServerDate();
  std::int64_t t = common::DateToTime(date, 0, 0, 0);
  for (int i = 0; i < 14; ++i) {
    t -= 86400;
    const unsigned long d = common::TimeToDate(t);
    if (!Calendar().IsHoliday(d)) return d;
  }
  return date;
}

unsigned long GetLatestTradingDate() {
  const unsigned long today = common::GetCurrentServerDate();
  return Calendar().IsHoliday(today) ? GetLastTradingDate(today) : today;
}

// Differs from GetLatestTradingDate on a trading day before the morning session: that one returns
// today, this one the previous trading day.
unsigned long GetLatestTradedDate() {
  const unsigned long today = common::GetCurrentServerDate();
  if (Calendar().IsHoliday(today)) return GetLastTradingDate(today);
  switch (CheckMarketStatus(0)) {
    case kNotOpen:
    case kPreparation:
    case kCallAuction:
      return GetLastTradingDate(today);
    default:
      return today;
  }
}

SymbolType CheckSymbol(const wchar_t* symbol) {
  if (!symbol || std::wcslen(symbol) != 8) return kInvalidSymbol;
  if (PrefixIs(symbol, L"sh")) return std::wcsncmp(symbol + 2, L"000", 3) == 0 ? kIndexSymbol : kStockSymbol;
  if (PrefixIs(symbol, L"sz")) return std::wcsncmp(symbol + 2, L"399", 3) == 0 ? kIndexSymbol : kStockSymbol;
  if (PrefixIs(symbol, L"bk")) return kPlateSymbol;
  return kInvalidSymbol;
}

IndexType CheckIndexType(const wchar_t* symbol) {
  // Also turns away null and short symbols, which PrefixIs could not read.
  if (CheckSymbol(symbol) != kIndexSymbol) return kNoIndex;
  return PrefixIs(symbol, L"sh") ? kShanghaiIndex : kShenzhenIndex;
}

PlateType CheckPlateType(const wchar_t* symbol) {
  if (CheckSymbol(symbol) != kPlateSymbol) return kNoPlate;
  const std::wstring head = common::to_lower(std::wstring(symbol, 3));
  if (head == L"bk1") return kIndustryPlate;
  if (head == L"bk3") return kConceptPlate;
  return kNoPlate;
}

StockStatus ConvertStockStatus(const std::wstring& code) {
  static const struct {
    const wchar_t* code;
    StockStatus status;
  } table[] = {{L"L", kListed},          {L"S", kSuspended},         {L"D", kDelisted},
               {L"U", kNotListed},       {L"C", kCancelled},         {L"SH", kSuspendedHour},
               {L"SD", kSuspendedDay},   {L"SC", kSuspendedLong},    {L"SI", kSuspendedIntraday},
               {L"SF", kSuspendedHalfDay}, {L"ST", kPaused},         {L"SR", kRoutineSuspension},
               {L"SW", kWarningSuspension}};
  // Codes are compared whole and with case, so SH does not match the row for S, and an unlisted
  // code gives kUnknownStatus.
  for (const auto& row : table) {
    if (code == row.code) return row.status;
  }
  return kUnknownStatus;
}

bool IsSupportUnusualEvent(const wchar_t* symbol) {
  return symbol && common::Compare(symbol, L"sh000001", false) == 0;
}

std::wstring GetStockDataPath() {
  const std::wstring data = common::AppDataDir();
  return data.empty() ? data : data + L"/Hollorin/Quorvane/stocks";
}

std::wstring GetKLineMetaFilePath() {
  const std::wstring stocks = GetStockDataPath();
  return stocks.empty() ? stocks : stocks + L"/K";
}

std::wstring GetKLineFilePath(const wchar_t* symbol) {
  // Symbols come from server replies: only plain text names a file (an empty
  // one would name the folder itself, "." or "/" another one).
  if (!IsPlainSymbolText(symbol)) return std::wstring();
  const std::wstring folder = GetKLineMetaFilePath();
  return folder.empty() ? folder : folder + L"/" + symbol;
}

}  // namespace stock
