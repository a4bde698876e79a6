/*
 * Checks the CRC-32, MD5 and SHA-1 helpers against fixed digests, from empty input up to one
 * mebibyte.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Hash.h"

TEST(Hash, EmptyInputGivesDigestsOfNothing) {
  EXPECT_EQ(common::GetCRC32("", 0), 0ul);
  EXPECT_EQ(common::GetMd5("", 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(common::GetSha1("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // A null pointer is accepted when the length is 0 and hashes like empty text.
  EXPECT_EQ(common::GetMd5(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Hash, KnownVectors) {
  const std::string abc = "abc";
  EXPECT_EQ(common::GetCRC32("123456789", 9), 0xCBF43926ul);
  EXPECT_EQ(common::GetMd5(abc.data(), 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(common::GetSha1(abc.data(), 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  unsigned int words[5];
  common::GetSha1(abc.data(), 3, words);
  // The word form holds the digest in big-endian reading order: word 0 equals the first eight
  // hexadecimal digits, word 4 the last eight.
  EXPECT_EQ(words[0], 0xa9993e36u);
  EXPECT_EQ(words[4], 0x9cd0d89du);
}

TEST(Hash, Crc32OfLongerInputs) {
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  std::string all_bytes, ones(4096, '\xFF'), mebibyte;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  for (std::size_t i = 0; i < (1u << 20); ++i) mebibyte += static_cast<char>((i * 7 + 3) & 255);
  const struct {
    const std::string* bytes;
    unsigned long crc;
  } cases[] = {{&fox, 0x414FA339ul}, {&all_bytes, 0x29058C73ul}, {&ones, 0xF154670Aul}, {&mebibyte, 0x4A24D8FAul}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.crc, common::GetCRC32(c.bytes->data(), static_cast<unsigned long>(c.bytes->size())))
        << c.bytes->size();
  }
}

TEST(Hash, Crc32OfUtf16LeAbc) {
  // Three UTF-16 units, low byte first. The identity tests expect this same checksum as the prefix
  // of the record for "abc".
  const char bytes[] = {'a', 0, 'b', 0, 'c', 0};
  EXPECT_EQ(common::GetCRC32(bytes, 6), 0xAD957AB0ul);
}
