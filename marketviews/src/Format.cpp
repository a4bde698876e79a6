/*
 * Turns market numbers, codes and states into display text. Prices and ratios pass through Round
 * and then Fixed, so every two-decimal figure shares one rounding rule and one treatment of zero.
 * Larger sums are first divided down to a unit and then printed the same way, with the unit
 * appended. The functions keep no state, so they can be called in any order.
 */
#include "marketviews/Format.h"

#include <cmath>

#include "common/MarketStatus.h"

namespace stock {
namespace {

// Fixed notation; a value that prints as zero never carries a minus sign.
QString Fixed(double value, int decimals) {
  // The sign is dropped only when each printed digit is zero: -0.001 at two decimals gives "-0.00"
  // and becomes "0.00", while "-0.01" keeps its minus.
  QString text = QString::number(value, 'f', decimals);
  if (text.startsWith(QLatin1Char('-'))) {
    bool nonzero = false;
    for (QChar ch : text)
      if (ch.isDigit() && ch != QLatin1Char('0')) nonzero = true;
    if (!nonzero) text.remove(0, 1);
  }
  return text;
}

QString R2(double value) { return Fixed(Round(value, 2), 2); }

QString Signed(double value) {
  const double rounded = Round(value, 2);
  // The sign is chosen from the rounded value, so 0.004 prints "0.00" without a plus and 0.005
  // prints "+0.01".
  return (rounded >= 0.00001 ? QStringLiteral("+") : QString()) + Fixed(rounded, 2);
}

}  // namespace

bool IsLess(double a, double b, double eps) { return a < b - eps; }

// Rounds halves away from zero by working on the magnitude and restoring the sign at the end. For
// 1.005 at two decimals, 1.005001 * 100 + 0.5 floors to 101, which gives 1.01. NaN passes through
// as NaN.
double Round(double x, unsigned decimals) {
  if (decimals > 4) decimals = 4;
  // Values within 0.000001 below zero are not treated as negative; the nudge lifts them to zero or
  // above and they round to a plain 0.
  const bool negative = IsLess(x, 0, 0.000001);
  if (negative) x = -x;
  x += 0.000001;
  for (unsigned i = 0; i < decimals; ++i) x *= 10;
  const double whole = std::floor(x + 0.5);
  if (whole == 0) return 0;
  // Whole keys stay whole; with decimals the nudge keeps 1.005 at 1.01 when printed.
  double y = decimals == 0 ? whole : whole + 0.000001;
  for (unsigned i = 0; i < decimals; ++i) y /= 10;
  return negative ? -y : y;
}

QString FormatCode(const std::wstring& symbol, bool upper_whole) {
  const QString text = QString::fromStdWString(symbol);
  // The short form drops the first two characters and leaves the case alone; a symbol of two
  // characters or fewer gives an empty string.
  return upper_whole ? text.toUpper() : text.mid(2);
}

QString FormatPlateCode(const std::wstring& symbol) { return QStringLiteral("BK") + QString::fromStdWString(symbol).mid(2); }
QString FormatName(const std::wstring& name) { return QString::fromStdWString(name); }
QString FormatPrice(double value) { return R2(value); }

QString FormatSessionClock(int hhmm) {
  // Only the minutes are padded, so 930 reads "9:30". The morning close shares its place with the
  // afternoon opening, so both times are shown there.
  auto clock = [](int t) { return QString("%1:%2").arg(t / 100).arg(t % 100, 2, 10, QChar('0')); };
  return hhmm == kMorningCloseTime ? clock(hhmm) + " / " + clock(kAfternoonOpenTime) : clock(hhmm);
}
QString FormatChangeRatio(double percent) { return Signed(percent) + QStringLiteral("%"); }
QString FormatChange(double value) { return Signed(value); }
QString FormatBuyPrice(double value) { return R2(value); }
QString FormatSellPrice(double value) { return R2(value); }
QString FormatTurnoverRate(double percent, bool with_percent) {
  return R2(percent) + (with_percent ? QStringLiteral("%") : QString());
}

QString FormatAmount(double value) {
  // The negated test also catches NaN and negative values, which print without a unit. Otherwise
  // 12345 becomes "1.23万".
  if (!(value >= 10000)) return R2(value);
  if (value >= 100000000) return R2(value / 100000000) + QString::fromUtf8("亿");
  return R2(value / 10000) + QString::fromUtf8("万");
}

QString FormatVolume(double shares, bool with_unit) {
  // A lot is 100 shares, and the unit is picked by lots: 1234567 shares are 12345.67 lots, shown
  // as "1.23万手", or as "12346" without a unit.
  const double lots = shares / 100;
  if (!with_unit) return Fixed(Round(lots, 0), 0);
  if (!(lots >= 10000)) return R2(lots) + QString::fromUtf8("手");
  if (lots >= 100000000) return R2(lots / 100000000) + QString::fromUtf8("亿手");
  return R2(lots / 10000) + QString::fromUtf8("万手");
}

QString FormatPERatio(double value) { return R2(value); }
QString FormatHighPrice(double value) { return R2(value); }
QString FormatLowPrice(double value) { return R2(value); }
QString FormatOpenPrice(double value) { return R2(value); }
QString FormatPreClosePrice(double value) { return R2(value); }
QString FormatAmplitude(double percent) { return R2(percent) + QStringLiteral("%"); }
QString FormatVolumeRatio(double value) { return R2(value); }
// Takes a fraction and scales it to percent without a sign, whereas FormatAmplitude expects a
// value already in percent.
QString FormatCommissionRatio(double value) { return R2(value * 100); }
QString FormatMarketValue(double value) { return R2(value / 100000000) + QString::fromUtf8("亿"); }
QString FormatRiseDays(int days) { return QString::number(days) + QString::fromUtf8("天"); }

QString FormatNetInflow(double value) {
  // The unit is chosen by magnitude, so an outflow of 50000 reads "-5.00万", where FormatAmount
  // would print a negative value in full.
  const double a = std::fabs(value);
  QString number;
  if (a >= 100000000)
    number = R2(a / 100000000) + QString::fromUtf8("亿");
  else if (a >= 10000)
    number = R2(a / 10000) + QString::fromUtf8("万");
  else
    number = R2(a);
  // Zero, and a loss too small to print, read "0.00", not "-0.00".
  return (value < 0 && Round(a, 2) != 0 ? QStringLiteral("-") : QString()) + number;
}

QString FormatInteger(int value) { return QString::number(value); }

QString FormatTradeState(int code) {
  static const char* const kStates[] = {"停牌",     "退市",   "未上市",   "取消上市",   "停牌一小时", "停牌一天",
                                        "连续停牌", "盘中停牌", "停牌半天", "暂停", "例行型停牌", "警示性停牌"};
  // Codes count from 1, hence the shift by one below; a code outside 1 to 12 gives an empty
  // string.
  if (code < 1 || code > 12) return QString();
  return QString::fromUtf8(kStates[code - 1]);
}

}  // namespace stock
