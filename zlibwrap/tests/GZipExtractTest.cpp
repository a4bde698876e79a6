/*
 * Runs GZipExtract on gzip data built in memory and written below the test home. Pack makes small
 * members, ZeroMember builds huge ones from repeated segments, and WriteFile stores the bytes and
 * returns the wide path for the call. Accepted input must match its source and is freed with
 * delete[]; refused input must leave the outputs alone. The limit tests open the program log first
 * and compare its count of refusals before and after the call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include <zlib.h>

#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"
#include "zlibwrap/ZLibWrap.h"

namespace {

// One gzip member holding `text`; `window_bits` 15 + 16 for gzip, 15 for a zlib stream.
std::string Pack(const std::string& text, int window_bits = 15 + 16) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  // Has to hold the whole result, because the single Z_FINISH call below gets no second output
  // buffer; total_out then gives the real length.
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

// Widens the path byte by byte, which is right only for ASCII. The temporary stream closes with
// its statement, so the file is complete on return.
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
  // The last eight bytes are the CRC, then the length, so size - 6 is the third CRC byte.
  damaged[damaged.size() - 6] ^= 0x55;  // inside the CRC
  const std::string packed = Pack(lines);
  // Plain text and the zlib stream fail on the first two bytes, cut files run out of input with a
  // member still open, and garbage fails as the next member's header. For the joined members the
  // last trailer states 7 of 13 bytes, which is harmless as it is only a capacity hint.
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
    // Markers that a failing call must not touch. The pointer is never dereferenced: a refused
    // case skips the reads and the delete[] below.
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
  // The file was created by its UTF-8 bytes and is opened by wide characters, so this passes only
  // if GZipExtract converts the path properly.
  const std::wstring wide = std::wstring(home.begin(), home.end()) + L"/\u884c\u60c5.gz";
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ASSERT_TRUE(GZipExtract(wide.c_str(), &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "ok");
  delete[] data;
}

// A gzip member of `size` zero bytes, made cheaply: one compressed MiB of
// zeros ends in a full flush, so the same bytes can follow each other.
std::string ZeroMember(unsigned long long size) {
  // Window bits of -15 leave out header and trailer, which must not appear between segments. The
  // full flush ends on a byte boundary and drops the history, so a segment refers to nothing
  // before it; no block is marked final, as Z_FINISH is not used.
  auto segment = [](size_t n) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string zeros(n, '\0');
    std::string out(deflateBound(&stream, n) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
    stream.avail_in = static_cast<uInt>(n);
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  const size_t mib = 1 << 20;
  const std::string whole = segment(mib);
  const std::string zeros(mib, '\0');
  // The length is needed because the header contains zero bytes; the bare literal would stop after
  // three.
  std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  uLong crc = crc32(0, nullptr, 0);
  for (unsigned long long left = size; left > 0;) {
    const size_t n = left >= mib ? mib : static_cast<size_t>(left);
    // For 256 MiB + 1 the ready segment is added 256 times, then a new one of a single byte.
    gz += n == mib ? whole : segment(n);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(n));
    left -= n;
  }
  gz += std::string("\x03\x00", 2);  // the final, empty block
  for (int i = 0; i < 4; ++i) gz += static_cast<char>((crc >> (8 * i)) & 0xff);
  for (int i = 0; i < 4; ++i) gz += static_cast<char>((size >> (8 * i)) & 0xff);
  return gz;
}

// The program log of the test case, in its fresh HOME.
struct OpenLog {
  // Tied to an object so that the log is also closed when an ASSERT leaves the test early.
  OpenLog() { InitLog(L"Hollorin", L"Quorvane", L"zlibwrap"); }
  ~OpenLog() { CloseProgramLog(); }
};

}  // namespace

// A package is outside input: what unpacks to more than the limit is refused,
// however small the file, and never held whole in memory.
TEST(GZipExtract, RefusesWhatUnpacksPastTheLimit) {
  OpenLog log;
  const unsigned long long limit = 256ull << 20;
  struct Bomb {
    const char* what;
    std::string file;
    bool ok;
  };
  // At the limit Plain may grow by one spare byte, which stays unused; one zero more fills it and
  // Over() ends the call. The last case reaches the same 268,435,457 bytes with two members, so
  // the limit covers their sum.
  const Bomb cases[] = {
      {"exactly the limit", ZeroMember(limit), true},
      {"one byte more", ZeroMember(limit + 1), false},
      {"a member past the limit after a sound one", Pack("x") + ZeroMember(limit), false},
  };
  int n = 0;
  for (const Bomb& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = WriteFile("bomb" + std::to_string(n++) + ".gz", c.file);
    const int logged = testsupport::CountInLog(L"GZipExtract refuses");
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(GZipExtract(path.c_str(), &data, &size), c.ok);
    if (c.ok) {
      EXPECT_EQ(size, limit);
      EXPECT_EQ(data[0], 0);
      delete[] data;
      EXPECT_EQ(testsupport::CountInLog(L"GZipExtract refuses"), logged);
    } else {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(testsupport::CountInLog(L"GZipExtract refuses"), logged + 1);
    }
  }
}

// A file of more than 4 GiB (sparse here) is refused before it is read.
TEST(GZipExtract, RefusesAFileOfMoreThanFourGiB) {
  OpenLog log;
  const std::wstring path = WriteFile("huge.gz", Pack("head"));
  // Gives 4,294,967,297 bytes, past kMaxPacked. The gap reads as zeros, which Gunzip would accept
  // as padding after the sound member, so only the size check can refuse this file.
  ASSERT_EQ(0, ::truncate(std::string(path.begin(), path.end()).c_str(), (4ll << 30) + 1));
  const int logged = testsupport::CountInLog(L"GZipExtract refuses");
  unsigned char* data = nullptr;
  unsigned long size = 0;
  EXPECT_FALSE(GZipExtract(path.c_str(), &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(testsupport::CountInLog(L"GZipExtract refuses"), logged + 1);
}
