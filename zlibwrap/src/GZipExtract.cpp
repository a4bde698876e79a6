#include "zlibwrap/ZLibWrap.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "base/Utf.h"

namespace {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  unsigned char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  return !std::ferror(file.get());
}

// Inflates every gzip member of `in`; false unless each ends cleanly.
bool Gunzip(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  if (in.size() < 2 || in[0] != 0x1f || in[1] != 0x8b) return false;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // 16 + MAX_WBITS: gzip wrapper only (no raw zlib, no plain text).
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  out.reserve(in.size() * 4);
  unsigned char chunk[1 << 16];
  bool ok = false;
  for (;;) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (rc == Z_STREAM_END) {
      // Another member may follow; trailing zero padding ends the stream.
      const unsigned char* rest = stream.next_in;
      uInt left = stream.avail_in;
      while (left > 0 && *rest == 0) {
        ++rest;
        --left;
      }
      if (left == 0) {
        ok = true;
        break;
      }
      if (inflateReset(&stream) != Z_OK) break;
      stream.next_in = const_cast<unsigned char*>(rest);
      stream.avail_in = left;
      continue;
    }
    if (rc != Z_OK) break;  // damaged data, or input ran out mid-member (Z_BUF_ERROR)
    if (stream.avail_in == 0 && stream.avail_out != 0) break;  // cut short
  }
  inflateEnd(&stream);
  return ok;
}

}  // namespace

bool GZipExtract(const wchar_t* path, unsigned char** data, unsigned long* size) {
  if (!path || !*path || !data || !size) return false;
  std::vector<unsigned char> packed;
  if (!ReadWholeFile(base::WideToUtf8(path), packed)) return false;
  std::vector<unsigned char> plain;
  if (!Gunzip(packed, plain)) return false;
  unsigned char* buffer = new unsigned char[plain.size() + 1];
  if (!plain.empty()) std::memcpy(buffer, plain.data(), plain.size());
  buffer[plain.size()] = 0;
  *data = buffer;
  *size = static_cast<unsigned long>(plain.size());
  return true;
}
