/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings, mostly by running tables of input
 * and expected text through them. Valid text must survive in both directions, while malformed
 * input turns into U+FFFD. A wide character holds a whole code point here, so surrogate pairs
 * belong to the UTF-16 side only.
 */
#include "base/Utf.h"

#include <gtest/gtest.h>

#include "base/WideFormat.h"

TEST(Utf, Utf8Table) {
  const struct {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"\xE4\xB8\xAD", L"中"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wide, base::Utf8ToWide(c.bytes));
    EXPECT_EQ(c.bytes, base::WideToUtf8(c.wide));
  }
}

// Tested one way per input, since a replacement loses the original bytes. A cut but valid start
// such as E4 B8 gives one U+FFFD, whereas in ED A0 80 the A0 cannot follow ED, so the three bytes
// are replaced singly.
TEST(Utf, BadInputBecomesReplacementCharacters) {
  const struct {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"a\xFF" "b", L"a\uFFFDb"},
      {"\xE4\xB8", L"\uFFFD"},                        // cut short
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},        // an encoded surrogate
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                  // overlong
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(c.wide, base::Utf8ToWide(c.bytes)) << c.bytes;
  EXPECT_EQ("\xEF\xBF\xBD", base::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))));
  // 0x110000 is one past the last code point, so no surrogate pair can express it.
  EXPECT_EQ(u"\uFFFD", base::WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))));
  EXPECT_EQ(L"\uFFFDx", base::Utf16ToWide(std::u16string(u"\xDC00x")));
}

// Units held elsewhere read as the string form does: pairs anywhere,
// unpaired surrogates (first, last, between pairs) replaced one by one.
TEST(Utf, Utf16UnitsReadAsTheStringForm) {
  const struct {
    std::u16string units;
    std::wstring wide;
  } cases[] = {
      {u"", L""},
      {u"plain 中文", L"plain 中文"},
      {u"ab\U0001F600", L"ab\U0001F600"},
      {u"\U0001F600\U0010FFFF", L"\U0001F600\U0010FFFF"},
      {std::u16string(u"\xD800"), L"\uFFFD"},
      {std::u16string(u"x\xDBFF"), L"x\uFFFD"},
      {std::u16string(u"\xDC00\xD800y"), L"\uFFFD\uFFFDy"},
      {std::u16string(u"\U0001F600\xDE00z\U0001F600"), L"\U0001F600\uFFFDz\U0001F600"},
  };
  for (const auto& c : cases) {
    // The pointer form gets an explicit length, and the empty row passes 0.
    EXPECT_EQ(c.wide, base::Utf16ToWide(c.units.data(), c.units.size()));
    EXPECT_EQ(c.wide, base::Utf16ToWide(c.units));
  }
}

TEST(Utf, Utf16UsesSurrogatePairs) {
  const std::wstring text = L"a中\U0001F600";
  EXPECT_EQ(u"a中\U0001F600", base::WideToUtf16(text));
  // One unit each for the first two characters, then D83D DE00 for U+1F600: 1 + 1 + 2 = 4.
  EXPECT_EQ(4u, base::WideToUtf16(text).size());
  EXPECT_EQ(text, base::Utf16ToWide(base::WideToUtf16(text)));
}

// Narrow format arguments decode exactly as the conversions above.
TEST(Utf, NarrowFormatArgumentsDecodeTheSameWay) {
  for (const char* bytes : {"\xE4\xB8\xAD ok", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8"}) {
    EXPECT_EQ(base::Utf8ToWide(bytes), base::FormatWide(L"%S", bytes)) << bytes;
  }
}

TEST(Utf, AsciiLowerFoldsOnlyAsciiLetters) {
  struct Case {
    std::wstring in, out;
  };
  const Case cases[] = {
      {L"HKEY_Current_User", L"hkey_current_user"},
      {L"ÄÖÜ Straße", L"ÄÖÜ straße"},  // only A-Z fold
      {L"@[`{", L"@[`{"},              // neighbours of the letter ranges
      {std::wstring(L"A\0B", 3), std::wstring(L"a\0b", 3)},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, base::AsciiLower(c.in));
    // The narrow overload sees UTF-8 bytes: Ä arrives as C3 84, and both bytes must pass
    // unchanged, or the character would break.
    EXPECT_EQ(base::WideToUtf8(c.out), base::AsciiLower(base::WideToUtf8(c.in)));
  }
}
