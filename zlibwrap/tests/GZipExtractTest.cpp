#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <zlib.h>

#include "testsupport/TestEnv.h"
#include "zlibwrap/ZLibWrap.h"

namespace {

// One gzip member holding `text`; `window_bits` 15 + 16 for gzip, 15 for a zlib stream.
std::string Pack(const std::string& text, int window_bits = 15 + 16) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::wstring WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = testsupport::TestHome() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return std::wstring(path.begin(), path.end());
}

struct Case {
  const char* what;
  std::string file;
  bool ok;
  std::string text;
};

TEST(GZipExtract, UnpacksSoundStreamsAndRefusesEverythingElse) {
  const std::string lines = "[20240102,10,10.1,10.5,10.4,9.9,1200,12480,0.5]\n[20240103,10.4,10.4,10.9,10.8,10.2,900,9500,0.4]\n";
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  std::string damaged = Pack(lines);
  damaged[damaged.size() - 6] ^= 0x55;  // inside the CRC
  const std::string packed = Pack(lines);
  const Case cases[] = {
      {"one member", Pack(lines), true, lines},
      {"large content over several output chunks", Pack(big), true, big},
      {"two members join", Pack("first\n") + Pack("second\n"), true, "first\nsecond\n"},
      {"zero padding after the member", Pack("padded") + std::string(16, '\0'), true, "padded"},
      {"empty content", Pack(""), true, ""},
      {"cut short", packed.substr(0, packed.size() / 2), false, ""},
      {"trailer missing", packed.substr(0, packed.size() - 4), false, ""},
      {"damaged CRC", damaged, false, ""},
      {"plain text is no gzip", lines, false, ""},
      {"a zlib stream is no gzip", Pack(lines, 15), false, ""},
      {"garbage after a member", Pack("x") + "garbage", false, ""},
      {"empty file", "", false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = WriteFile("case" + std::to_string(n++) + ".gz", c.file);
    unsigned char* data = reinterpret_cast<unsigned char*>(0x1);
    unsigned long size = 12345;
    const bool ok = GZipExtract(path.c_str(), &data, &size);
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(data, reinterpret_cast<unsigned char*>(0x1));
      EXPECT_EQ(size, 12345u);
      continue;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), c.text);
    EXPECT_EQ(data[size], 0) << "the text ends in a zero byte";
    delete[] data;
  }
}

TEST(GZipExtract, MissingFileOrArgumentsFail) {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const std::wstring missing = WriteFile("present.gz", Pack("x")) + L".missing";
  EXPECT_FALSE(GZipExtract(missing.c_str(), &data, &size));
  EXPECT_FALSE(GZipExtract(nullptr, &data, &size));
  EXPECT_FALSE(GZipExtract(L"", &data, &size));
  EXPECT_EQ(data, nullptr);
}

TEST(GZipExtract, NonAsciiPath) {
  const std::string name = "\xe8\xa1\x8c\xe6\x83\x85.gz";  // 行情.gz
  const std::string home = testsupport::TestHome();
  std::ofstream(home + "/" + name, std::ios::binary) << Pack("ok");
  const std::wstring wide = std::wstring(home.begin(), home.end()) + L"/\u884c\u60c5.gz";
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ASSERT_TRUE(GZipExtract(wide.c_str(), &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "ok");
  delete[] data;
}

}  // namespace
