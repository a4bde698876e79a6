#pragma once
// How the market views round and print numbers: one function per kind of
// value, pure and lock-free (the quote tables call them for every cell).
#include <QString>

#include <string>

#include "marketviews/Export.h"

namespace stock {

// Half away from zero at the n-th decimal (n at most 4), with a 1e-6 nudge
// against binary representation errors.  With n = 0 the result is a whole
// number (-0.5 gives -1, -0.4 gives 0), so it can serve as a bar key; a
// result that rounds to nothing is 0, never -0.
CHARVELLA_EXPORT double Round(double x, unsigned decimals);
CHARVELLA_EXPORT bool IsLess(double a, double b, double eps);

CHARVELLA_EXPORT QString FormatCode(const std::wstring& symbol, bool upper_whole);
CHARVELLA_EXPORT QString FormatPlateCode(const std::wstring& symbol);
CHARVELLA_EXPORT QString FormatName(const std::wstring& name);
CHARVELLA_EXPORT QString FormatPrice(double value);
// A time hhmm as the minute axes write it ("9:30", "14:00"); the morning's
// close names the afternoon's open too, which shares its place on them
// ("11:30 / 13:00").
QString FormatSessionClock(int hhmm);
CHARVELLA_EXPORT QString FormatChangeRatio(double percent);
CHARVELLA_EXPORT QString FormatChange(double value);
CHARVELLA_EXPORT QString FormatBuyPrice(double value);
CHARVELLA_EXPORT QString FormatSellPrice(double value);
CHARVELLA_EXPORT QString FormatTurnoverRate(double percent, bool with_percent);
// Below 10000 as it is (negative amounts never take a unit), then 万, 亿.
CHARVELLA_EXPORT QString FormatAmount(double value);
// Shares shown in lots: whole lots without a unit, or 手, 万手, 亿手.
CHARVELLA_EXPORT QString FormatVolume(double shares, bool with_unit);
CHARVELLA_EXPORT QString FormatPERatio(double value);
CHARVELLA_EXPORT QString FormatHighPrice(double value);
CHARVELLA_EXPORT QString FormatLowPrice(double value);
CHARVELLA_EXPORT QString FormatOpenPrice(double value);
CHARVELLA_EXPORT QString FormatPreClosePrice(double value);
CHARVELLA_EXPORT QString FormatAmplitude(double percent);
CHARVELLA_EXPORT QString FormatVolumeRatio(double value);
CHARVELLA_EXPORT QString FormatCommissionRatio(double value);
CHARVELLA_EXPORT QString FormatMarketValue(double value);
CHARVELLA_EXPORT QString FormatRiseDays(int days);
// "-" before a negative amount that prints as non-zero; units 万, 亿.
CHARVELLA_EXPORT QString FormatNetInflow(double value);
CHARVELLA_EXPORT QString FormatInteger(int value);
CHARVELLA_EXPORT QString FormatTradeState(int code);

}  // namespace stock
