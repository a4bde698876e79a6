#include "base/WideFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

TEST(WideFormat, TranslatesWindowsConversionsForGlibc) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"%s", L"%ls"},          {L"%S", L"%s"},         {L"%hs", L"%s"},     {L"%ls", L"%ls"},
      {L"%-8s|%c", L"%-8ls|%lc"}, {L"%I64d", L"%lld"},  {L"%10.3f", L"%10.3f"}, {L"100%%", L"100%%"},
      {L"%u<%d>", L"%u<%d>"},   {L"%C", L"%c"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, base::TranslateWideFormat(c.in)) << c.in;
}

TEST(WideFormat, FormatsMixedArgumentsIndependentOfLocale) {
  EXPECT_EQ(L"a=中文 b=7 c=-3 d=  2.500 e=bytes ü f=x",
            base::FormatWide(L"a=%s b=%u c=%d d=%7.3f e=%S f=%c", L"中文", 7u, -3, 2.5, "bytes \xC3\xBC", L'x'));
  EXPECT_EQ(L"[   ab][12345678901]", base::FormatWide(L"[%*s][%I64d]", 5, L"ab", 12345678901LL));
  EXPECT_EQ(L"0x1f|007", base::FormatWide(L"0x%x|%03d", 31, 7));
}

// Conversions without flags, width or precision, at the ends of their types
// and with the lengths that cut or widen them.
TEST(WideFormat, PlainConversionsAtTheEndsOfTheirTypes) {
  const struct {
    std::wstring got;
    const wchar_t* want;
  } cases[] = {
      {base::FormatWide(L"%d|%i|%u", INT_MIN, -7, -1), L"-2147483648|-7|4294967295"},
      {base::FormatWide(L"%x|%X|%o", -1, 0xBEEF, 8), L"ffffffff|BEEF|10"},
      {base::FormatWide(L"%ld|%lu|%lX", LONG_MIN, -1L, -1L),
       L"-9223372036854775808|18446744073709551615|FFFFFFFFFFFFFFFF"},
      {base::FormatWide(L"%lld|%I64d|%I64u|%qd", LLONG_MIN, -12345678901LL, 12345678901ULL, 5LL),
       L"-9223372036854775808|-12345678901|12345678901|5"},
      {base::FormatWide(L"%zd|%zu|%Iu|%I32d", static_cast<std::size_t>(-1), static_cast<std::size_t>(-1),
                        static_cast<std::size_t>(3), -4),
       L"-1|18446744073709551615|3|-4"},
      {base::FormatWide(L"%jd|%td", INTMAX_MIN, static_cast<std::ptrdiff_t>(-2)), L"-9223372036854775808|-2"},
      {base::FormatWide(L"%hd|%hu|%hhu|%hhd", 70000, -1, 300, 255), L"4464|65535|44|-1"},
      {base::FormatWide(L"%d%%%u", 0, 0u), L"0%0"},
      {base::FormatWide(L"[%s][%S][%hs][%ls]", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr),
                        "\xC3\xA9", L"宽"),
       L"[(null)][(null)][é][宽]"},
      {base::FormatWide(L"前%s中%d后", L"", 1), L"前中1后"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
  // A string longer than one conversion may make gives nothing, as a width does.
  EXPECT_TRUE(base::FormatWide(L"%s", std::wstring(std::size_t(1) << 22, L'x').c_str()).empty());
}

TEST(WideFormat, TooLongTextGivesFalseAndEmpty) {
  std::wstring out;
  auto format = [&](std::size_t max, const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = base::VFormatWide(out, max, fmt, args);
    va_end(args);
    return ok;
  };
  EXPECT_TRUE(format(6, L"%s", L"abcde"));
  EXPECT_EQ(L"abcde", out);
  EXPECT_FALSE(format(5, L"%s", L"abcde"));
  EXPECT_EQ(L"", out);
  EXPECT_FALSE(format(100, L"bad %n", nullptr));
}

// Widths and precisions come from formats and arguments alike; the extreme
// ones end at once with "does not fit" instead of overflowing or padding
// gigabytes.
TEST(WideFormat, ExtremeWidthsAndPrecisionsStayWithinTheOutputLimit) {
  std::wstring out;
  auto format = [&](std::size_t max, const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = base::VFormatWide(out, max, fmt, args);
    va_end(args);
    return ok;
  };
  // Without the limit INT_MIN is negated (undefined; UBSan reports it) and
  // INT_MAX keeps the C library padding for minutes (the test times out).
  EXPECT_FALSE(format(10240, L"[%*d]", INT_MIN, 5));
  EXPECT_FALSE(format(10240, L"[%*d]", INT_MAX, 5));
  EXPECT_FALSE(format(10240, L"[%*s]", INT_MAX, L"x"));
  EXPECT_FALSE(format(10240, L"[%.*f]", INT_MAX, 1.5));
  EXPECT_FALSE(format(10240, L"[%.*d]", INT_MAX, 5));
  EXPECT_FALSE(format(10240, L"[%2147483647d]", 5));
  EXPECT_FALSE(format(10240, L"[%99999999999999999999999d]", 5));
  EXPECT_FALSE(format(10240, L"[%.2147483648f]", 1.5));
  EXPECT_EQ(L"", out);
  EXPECT_TRUE(base::FormatWide(L"%*d", INT_MAX, 5).empty());
  EXPECT_TRUE(base::FormatWide(L"%*d", INT_MIN, 5).empty());
  // A string's precision only takes characters: a huge one keeps the text.
  EXPECT_TRUE(format(10240, L"[%.*s]", INT_MAX, L"abc"));
  EXPECT_EQ(L"[abc]", out);
  // Widths up to the limit still pad, negative ones to the left.
  EXPECT_TRUE(format(10240, L"[%*d]", -5, 42));
  EXPECT_EQ(L"[42   ]", out);
  EXPECT_TRUE(format(10240, L"%*d", 10000, 7));
  EXPECT_EQ(10000u, out.size());
  EXPECT_FALSE(format(10240, L"%*d", 10240, 7));
}
