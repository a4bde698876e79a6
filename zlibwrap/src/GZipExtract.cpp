#include "zlibwrap/ZLibWrap.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "base/ProgramLog.h"
#include "base/Utf.h"

namespace {

// Far above the largest real package (a few MiB unpacked): a file that
// unpacks to more is a bomb, not data.
constexpr size_t kMaxPlain = 256u << 20;
// A packed file this large cannot unpack to kMaxPlain or less.
constexpr unsigned long long kMaxPacked = 0xFFFFFFFFull;
// Deflate never packs better than about 1032 to 1.
constexpr unsigned long long kBestRatio = 1032;
constexpr size_t kChunk = 1u << 16;

// The unpacked bytes, in a new[] buffer that always has room for the
// terminating zero; inflate writes into it directly.
class Plain {
 public:
  // `hint` is only a first capacity; a wrong hint costs a copy.  A little
  // room past it lets inflate reach the stream's end without growing.
  explicit Plain(size_t hint) : capacity_(std::clamp<size_t>(hint + kSlack, kChunk, kMaxPlain) + 1) {
    buffer_.reset(new unsigned char[capacity_]);
  }
  // Where the next bytes go and how many fit (never none): the buffer grows
  // when full, to one byte past kMaxPlain at most, so that Over() tells.
  unsigned char* Room(size_t* room) {
    if (size_ + 1 == capacity_) {
      const size_t wanted = std::min(std::max(capacity_ * 2, size_ + kChunk + 1), kMaxPlain + 2);
      std::unique_ptr<unsigned char[]> grown(new unsigned char[wanted]);
      if (size_) std::memcpy(grown.get(), buffer_.get(), size_);
      buffer_.swap(grown);
      capacity_ = wanted;
    }
    *room = capacity_ - 1 - size_;
    return buffer_.get() + size_;
  }
  void Commit(size_t n) { size_ += n; }
  bool Over() const { return size_ > kMaxPlain; }
  size_t size() const { return size_; }
  unsigned char* Release() {
    buffer_[size_] = 0;
    return buffer_.release();
  }

 private:
  static constexpr size_t kSlack = 64;
  size_t capacity_;
  size_t size_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
};

// The length a single-member file states in its trailer (modulo 2^32),
// bounded by what its packed size can give; a capacity hint only.
size_t StatedLength(FILE* file, unsigned long long packed) {
  unsigned char trailer[4];
  if (packed < 18 || std::fseek(file, -4, SEEK_END) != 0 || std::fread(trailer, 1, 4, file) != 4) {
    std::rewind(file);
    return 0;
  }
  std::rewind(file);
  const unsigned long long stated = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) |
                                    (static_cast<unsigned long long>(trailer[3]) << 24);
  return static_cast<size_t>(std::min({stated, packed * kBestRatio, static_cast<unsigned long long>(kMaxPlain)}));
}

// Inflates every gzip member of `file`, read in chunks; false unless each
// ends cleanly, only zero padding follows the last, and the whole stays
// within kMaxPlain.
bool Gunzip(FILE* file, const std::wstring& path, Plain& out) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // 16 + MAX_WBITS: gzip wrapper only (no raw zlib, no plain text).
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
  bool first_read = true;
  bool in_member = true;  // a member is open (or the first is due)
  bool want_input = true;  // inflate has given all it can from its input
  bool ok = false;
  for (;;) {
    if (stream.avail_in == 0 && want_input) {
      const size_t got = std::fread(in.get(), 1, kChunk, file);
      if (got == 0) {
        ok = !std::ferror(file) && !in_member;
        break;
      }
      if (first_read && (got < 2 || in[0] != 0x1f || in[1] != 0x8b)) break;
      first_read = false;
      stream.next_in = in.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    if (!in_member) {
      // Between members: zero padding, or the next member.
      while (stream.avail_in > 0 && *stream.next_in == 0) {
        ++stream.next_in;
        --stream.avail_in;
      }
      if (stream.avail_in == 0) continue;
      if (inflateReset(&stream) != Z_OK) break;
      in_member = true;
    }
    size_t room = 0;
    stream.next_out = out.Room(&room);
    const uInt given = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
    stream.avail_out = given;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    out.Commit(given - stream.avail_out);
    if (out.Over()) {
      WriteProgramLogNoMask(L"GZipExtract refuses %s: it unpacks to more than %llu bytes", path.c_str(),
                            static_cast<unsigned long long>(kMaxPlain));
      break;
    }
    if (rc == Z_STREAM_END) {
      in_member = false;
      want_input = true;
      continue;
    }
    if (rc == Z_BUF_ERROR) {
      // No progress: without input left it needs more, with input it is stuck.
      if (stream.avail_in != 0) break;
      want_input = true;
      continue;
    }
    if (rc != Z_OK) break;  // damaged data
    // A full output chunk may leave more output pending before more input.
    want_input = stream.avail_out != 0;
  }
  inflateEnd(&stream);
  return ok;
}

}  // namespace

bool GZipExtract(const wchar_t* path, unsigned char** data, unsigned long* size) {
  if (!path || !*path || !data || !size) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(base::WideToUtf8(path).c_str(), "rb"), &std::fclose);
  if (!file) return false;
  struct stat info;
  if (::fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const unsigned long long packed = static_cast<unsigned long long>(info.st_size);
  if (packed > kMaxPacked) {
    WriteProgramLogNoMask(L"GZipExtract refuses %s: %llu bytes packed", path, packed);
    return false;
  }
  Plain plain(StatedLength(file.get(), packed));
  if (!Gunzip(file.get(), path, plain)) return false;
  *size = static_cast<unsigned long>(plain.size());
  *data = plain.Release();
  return true;
}
