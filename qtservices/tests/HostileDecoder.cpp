// A stand-in for quorvane-decoder that answers as the picture it is sent
// tells it: the first bytes hold "answer W H SKEW [FRAMES [HOW]]",
// and it answers FRAMES (1 unless given) frames of W x H decoded pixels
// under the request's id plus SKEW (0: the request's own), all their pixels
// unless told "short", through pipes unless told "file" (a memfd instead),
// having read all of the file unless told "early"; told
// "ends", it ends once it has read the first bytes; told "show", its pixels
// are the first bytes of the file it was sent before, as the pipe that
// brought that file held them (copied with tee before it read them) when
// it is told. It decodes nothing.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../decoder/DecoderProtocol.h"
#include "../decoder/PipedBytes.h"

namespace {

using namespace decoderprotocol;

bool Move(bool writing, void* data, std::size_t size, int* passed = nullptr) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = writing ? pipedbytes::SendWith(kChannelFd, at, size, passed ? *passed : -1, 0)
                              : pipedbytes::ReceiveWith(kChannelFd, at, size, passed, 0);
    if (n <= 0) return false;
    if (writing) passed = nullptr;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// `size` bytes of the pipe `fd`, appended to `bytes`.
bool Read(int fd, std::size_t size, std::string* bytes) {
  while (size > 0) {
    char part[4096];
    const ssize_t n = ::read(fd, part, std::min(size, sizeof part));
    if (n <= 0) return false;
    bytes->append(part, static_cast<std::size_t>(n));
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file (a memfd) holding all of `pixels`, read from its start: as a
// frame's pipe would give them, were it a pipe.
int InFile(const std::vector<std::uint32_t>& pixels) {
  const int fd = memfd_create("hostile", MFD_CLOEXEC);
  const auto bytes = static_cast<ssize_t>(pixels.size() * 4);
  if (fd >= 0 && ::write(fd, pixels.data(), static_cast<std::size_t>(bytes)) == bytes && lseek(fd, 0, SEEK_SET) == 0) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// A frame of `pixels` through a pipe of its own, the last `cut` bytes left
// out, or in a file (`inFile`).
bool SendFrame(const Frame& frame, const std::vector<std::uint32_t>& pixels, std::size_t cut, bool inFile) {
  int ends[2] = {-1, -1};
  if (inFile) {
    ends[0] = InFile(pixels);
    if (ends[0] < 0) return false;
    cut = pixels.size() * 4;  // nothing to write: the file holds them all
  } else if (!pipedbytes::Open(ends, pixels.size() * 4)) {
    return false;
  }
  const bool sent = Move(true, const_cast<Frame*>(&frame), sizeof frame, &ends[0]);
  ::close(ends[0]);
  const char* at = reinterpret_cast<const char*>(pixels.data());
  for (std::size_t left = pixels.size() * 4 - cut; sent && left > 0;) {
    const ssize_t n = ::write(ends[1], at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  if (ends[1] >= 0) ::close(ends[1]);
  return sent;
}

// A pipe holding what the pipe `fd` holds of its first `size` bytes, not
// taken from it: its reading end, or -1.
int Copy(int fd, std::size_t size) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  for (int held = 0; ioctl(fd, FIONREAD, &held) == 0 && static_cast<std::size_t>(held) < size;) {
    pollfd more{fd, POLLIN, 0};
    ::poll(&more, 1, 10);
  }
  const bool copied = ::tee(fd, ends[1], size, 0) > 0;
  ::close(ends[1]);
  if (copied) return ends[0];
  ::close(ends[0]);
  return -1;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  if (!Move(true, const_cast<std::uint32_t*>(&kHello), sizeof kHello)) return 0;
  int kept = -1;
  for (;;) {
    Request request{};
    int file = -1;
    if (!Move(false, &request, sizeof request, &file) || request.length > kMaxRequestBytes) return 0;
    const int copy = Copy(file, std::min<std::size_t>(request.length, 4096));
    std::string bytes;
    const std::size_t first = std::min<std::size_t>(request.length, 128);
    if (!Read(file, first, &bytes)) return 0;
    int width = 1;
    int height = 1;
    int skew = 0;
    int frames = 1;
    char how[16] = {};
    const std::size_t at = bytes.find("answer ");
    if (at != std::string::npos) {
      std::sscanf(bytes.c_str() + at, "answer %d %d %d %d %15s", &width, &height, &skew, &frames, how);
    }
    if (std::strcmp(how, "ends") == 0) return 0;
    if (std::strcmp(how, "early") != 0 && !Read(file, request.length - first, &bytes)) return 0;
    ::close(file);
    Reply reply{request.id + static_cast<std::uint32_t>(skew), kDecoded, width, height, width, height,
                frames > 1 ? kArgb32 : kRgb32};
    if (!Move(true, &reply, sizeof reply)) return 0;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xff336699u);
    if (std::strcmp(how, "show") == 0) {
      if (kept >= 0 && ::read(kept, pixels.data(), pixels.size() * 4) < 0) return 0;
      if (copy >= 0) ::close(copy);
    } else {
      if (kept >= 0) ::close(kept);
      kept = copy;
    }
    const std::size_t cut = std::strcmp(how, "short") == 0 ? 4 : 0;
    for (int i = 0; i < frames; ++i) {
      if (!SendFrame(Frame{kPixels, 100, 0, 0, 0, width, height}, pixels, cut, std::strcmp(how, "file") == 0)) return 0;
    }
    Frame end{kEnd, 0, -1, 0, 0, 0, 0};
    if (!Move(true, &end, sizeof end)) return 0;
  }
}
