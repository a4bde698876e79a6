/*
 * Checks conversion between wide text and bytes in a given code page, ASCII-only lower casing,
 * comparison by UTF-16 units, and the UTF-16 forms of a text. A wchar_t holds a whole code point
 * on Linux, so characters beyond FFFF need separate care wherever UTF-16 counts or order matter.
 */
#include <gtest/gtest.h>

#include "common/Strings.h"

using common::Compare;
using common::s2ws;
using common::ws2s;

TEST(Strings, EmptyConvertsToEmpty) {
  EXPECT_EQ(s2ws("", 65001), L"");
  EXPECT_EQ(ws2s(L"", 65001), "");
  EXPECT_EQ(s2ws("", 0), L"");
}

TEST(Strings, Utf8RoundTripOfCjkAndNonBmp) {
  EXPECT_EQ(ws2s(L"中", 65001), "\xE4\xB8\xAD");
  const std::wstring text = L"财经快讯 \U0001F600 \U00020BB7 abc";
  EXPECT_EQ(s2ws(ws2s(text)), text);
  EXPECT_EQ(ws2s(L"\U0001F600"), "\xF0\x9F\x98\x80");
  // The ANSI code page of Linux is UTF-8.
  EXPECT_EQ(ws2s(text, 0), ws2s(text, 65001));
}

TEST(Strings, EmbeddedZeroConvertsWhole) {
  // The explicit length keeps the zero and the b; without it the string would end after a.
  const std::string bytes("a\0b", 3);
  const std::wstring wide = s2ws(bytes);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[1], L'\0');
  EXPECT_EQ(ws2s(wide), bytes);
}

TEST(Strings, InvalidUtf8IsReplaced) {
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(s2ws("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(s2ws("\xE4\xB8"), L"\uFFFD");             // truncated sequence
  EXPECT_EQ(s2ws("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  // A wide value that is no character does not leak into UTF-8.
  EXPECT_EQ(ws2s(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Strings, OtherCodePagesGoThroughIconv) {
  EXPECT_EQ(ws2s(L"中", 936), "\xD6\xD0");
  EXPECT_EQ(s2ws("\xD6\xD0", 936), L"中");
  // The emoji has no form in code page 936 and becomes a single question mark.
  EXPECT_EQ(ws2s(L"a\U0001F600b", 936), "a?b");
}

TEST(Strings, ToLowerFoldsOnlyAscii) {
  EXPECT_EQ(common::to_lower(std::string("ABC xyz")), "abc xyz");
  EXPECT_EQ(common::to_lower(std::wstring(L"ABCÄ中")), L"abcÄ中");
  // These two bytes are Ä in UTF-8 and must pass through unchanged.
  EXPECT_EQ(common::to_lower(std::string("\xC3\x84")), "\xC3\x84");
}

TEST(Strings, CompareTable) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool sensitive;
    int sign;
  } cases[] = {
      {L"abc", L"ABC", false, 0},  {L"abc", L"ABC", true, 1},   {L"abc", L"abd", true, -1},
      {L"abc", L"abc", true, 0},   {L"Ä", L"ä", false, -1},     {L"ab", L"abc", true, -1},
      {L"abc", L"ab", false, 1},   {L"sh600000", L"SH600000", false, 0},
  };
  for (const Case& c : cases) {
    const int r = Compare(c.a, c.b, c.sensitive);
    // Reduces the result to -1, 0 or 1, as the table fixes only the sign. Ä against ä stays
    // negative even without case, because only ASCII letters are folded.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << ws2s(c.a) << " vs " << ws2s(c.b);
  }
  EXPECT_EQ(Compare(L"abc", L"abd", true), -1);
  EXPECT_EQ(Compare(L"b", L"a", true), 1);
}

TEST(Strings, CompareUsesUtf16CodeUnits) {
  // U+1F600 is D83D DE00 in UTF-16 and sorts before U+FF01 there, although
  // its code point is larger.
  EXPECT_EQ(Compare(L"\U0001F600", L"\uFF01", true), -1);
  EXPECT_EQ(Compare(L"\uFF01", L"\U0001F600", true), 1);
  EXPECT_LT(Compare(L"\U0001F600", L"\uFF01", false), 0);
  // CJK against CJK: by code unit.
  EXPECT_EQ(Compare(L"中", L"国", true), L'中' < L'国' ? -1 : 1);
}

TEST(Strings, CompareStopsAtEmbeddedZero) {
  // The length of 4 keeps the zero and the differing letter after it, which the comparison must
  // not reach.
  const std::wstring a(L"ab\0x", 4), b(L"ab\0y", 4);
  EXPECT_EQ(Compare(a, b, true), 0);
  EXPECT_EQ(Compare(a, L"ab", false), 0);
}

TEST(Strings, Utf16Forms) {
  const std::wstring text = L"a中\U0001F600";
  EXPECT_EQ(common::Utf16Length(text), 4u);
  // 1F600 less 10000 is F600; its upper ten bits, 3D, give D83D and its lower ten, 200, give DE00.
  // With the low byte first that is 3D D8 00 DE.
  EXPECT_EQ(common::Utf16LeBytes(text), std::string("a\0\x2D\x4E\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(common::FromUtf16(common::ToUtf16(text)), text);
}
