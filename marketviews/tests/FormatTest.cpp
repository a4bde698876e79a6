/*
 * Pins down how market numbers, codes and trade states become display text. A table pairs a
 * deferred call with the UTF-8 text it must give, and one loop runs the rows and names the failing
 * one. Two further tests go below the text to the rounding and the tolerant comparison, where a
 * lost sign or a dropped decimal can be seen directly.
 */
#include "marketviews/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FormatCase {
  const char* name;
  std::function<QString()> format;
  const char* expected;  // UTF-8
};

TEST(FormatTest, Table) {
  using namespace stock;
  // Units step by 10000 and 100000000: 23456 becomes 2.3456 and shows as 2.35万. Volume is first
  // divided by 100, so 150000000 gives 1500000 and then 150.00万手. FormatAmount leaves negatives
  // unscaled (-50000.00), while FormatNetInflow scales by magnitude (-1.23万). A value that rounds
  // to zero loses its sign.
  const std::vector<FormatCase> cases = {
      {"price 1.005", [] { return FormatPrice(1.005); }, "1.01"},
      {"price 10", [] { return FormatPrice(10); }, "10.00"},
      {"price -2.345", [] { return FormatPrice(-2.345); }, "-2.35"},
      {"price tiny negative", [] { return FormatPrice(-0.001); }, "0.00"},
      {"price zero", [] { return FormatPrice(0); }, "0.00"},
      {"ratio 1.234", [] { return FormatChangeRatio(1.234); }, "+1.23%"},
      {"ratio 0", [] { return FormatChangeRatio(0); }, "0.00%"},
      {"ratio -0.5", [] { return FormatChangeRatio(-0.5); }, "-0.50%"},
      {"ratio 0.000004", [] { return FormatChangeRatio(0.000004); }, "0.00%"},
      {"ratio -0.004", [] { return FormatChangeRatio(-0.004); }, "0.00%"},
      {"change 0.004", [] { return FormatChange(0.004); }, "0.00"},
      {"change 0.005", [] { return FormatChange(0.005); }, "+0.01"},
      {"amount 9999.994", [] { return FormatAmount(9999.994); }, "9999.99"},
      {"amount 23456", [] { return FormatAmount(23456); }, "2.35万"},
      {"amount 1e8", [] { return FormatAmount(100000000); }, "1.00亿"},
      {"amount -50000", [] { return FormatAmount(-50000); }, "-50000.00"},
      {"amount NaN", [] { return FormatAmount(std::numeric_limits<double>::quiet_NaN()); }, "nan"},
      {"volume lots", [] { return FormatVolume(98765, false); }, "988"},
      {"volume 手", [] { return FormatVolume(98765, true); }, "987.65手"},
      {"volume 万手", [] { return FormatVolume(150000000, true); }, "150.00万手"},
      {"volume 亿手", [] { return FormatVolume(2e10, true); }, "2.00亿手"},
      {"inflow -234567890", [] { return FormatNetInflow(-234567890); }, "-2.35亿"},
      {"inflow 5000", [] { return FormatNetInflow(5000); }, "5000.00"},
      {"inflow -5000", [] { return FormatNetInflow(-5000); }, "-5000.00"},
      {"inflow -12345", [] { return FormatNetInflow(-12345); }, "-1.23万"},
      {"inflow 0", [] { return FormatNetInflow(0); }, "0.00"},
      {"inflow -0.001", [] { return FormatNetInflow(-0.001); }, "0.00"},
      {"market value", [] { return FormatMarketValue(234567890123.0); }, "2345.68亿"},
      {"commission", [] { return FormatCommissionRatio(0.2567); }, "25.67"},
      {"turnover %", [] { return FormatTurnoverRate(3.456, true); }, "3.46%"},
      {"turnover", [] { return FormatTurnoverRate(3.456, false); }, "3.46"},
      {"amplitude", [] { return FormatAmplitude(4.5); }, "4.50%"},
      {"rise days", [] { return FormatRiseDays(3); }, "3天"},
      {"code upper", [] { return FormatCode(L"sh000001", true); }, "SH000001"},
      {"code digits", [] { return FormatCode(L"sh000001", false); }, "000001"},
      {"plate", [] { return FormatPlateCode(L"bk0475"); }, "BK0475"},
      {"state 1", [] { return FormatTradeState(1); }, "停牌"},
      {"state 12", [] { return FormatTradeState(12); }, "警示性停牌"},
      {"state 0", [] { return FormatTradeState(0); }, ""},
      {"state 13", [] { return FormatTradeState(13); }, ""},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.format().toStdString(), c.expected) << c.name;
}

TEST(FormatTest, RoundToWholeNumbersIsWhole) {
  struct Case {
    double x;
    double whole;
  };
  // Halves go away from zero, so -0.5 gives -1 and -241.5 gives -242.
  for (const Case& c : {Case{-0.5, -1}, Case{-0.4, 0}, Case{0.4, 0}, Case{0.5, 1}, Case{-241.5, -242}, Case{2.4999, 2}}) {
    const double r = stock::Round(c.x, 0);
    EXPECT_EQ(r, c.whole) << c.x;
    // -0 compares equal to 0, so the check above cannot notice it; -0.4 is the row that could
    // produce one.
    EXPECT_FALSE(std::signbit(r) && r == 0) << c.x << " gives -0";
  }
}

TEST(FormatTest, RoundKeepsAtMostFourDecimals) {
  // Six decimals are asked for but four are kept. The tolerance tells them apart: 1.234568 would
  // be about 3e-5 away from 1.2346.
  EXPECT_NEAR(stock::Round(1.23456789, 6), 1.2346, 1e-5);
  EXPECT_NEAR(stock::Round(1.005, 2), 1.01, 1e-5);
  EXPECT_NEAR(stock::Round(-1.005, 2), -1.01, 1e-5);
  // The third argument is a tolerance: -0.00001 lies further below 0 than 0.000001 and counts as
  // less, -0.0000001 does not.
  EXPECT_TRUE(stock::IsLess(-0.00001, 0, 0.000001));
  EXPECT_FALSE(stock::IsLess(-0.0000001, 0, 0.000001));
}

}  // namespace
