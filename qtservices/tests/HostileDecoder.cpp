// A stand-in for quorvane-decoder that answers as the picture it is sent
// tells it: the bytes hold "answer W H SKEW [FRAMES [unsealed]]", and it
// answers FRAMES (1 unless given) frames of W x H decoded pixels under the
// request's id plus SKEW (0: the request's own), in memory it seals unless
// told "unsealed".  It decodes nothing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../decoder/DecoderProtocol.h"
#include "../decoder/SealedMemory.h"

namespace {

using namespace decoderprotocol;

bool Move(bool writing, void* data, std::size_t size, int* passed = nullptr) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = writing ? sealedmemory::SendWith(kChannelFd, at, size, passed ? *passed : -1, 0)
                              : sealedmemory::ReceiveWith(kChannelFd, at, size, passed, 0);
    if (n <= 0) return false;
    if (writing) passed = nullptr;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// `pixels` in memory of their own, sealed or left open to change.
int Memory(const std::vector<std::uint32_t>& pixels, bool sealed) {
  if (sealed) return sealedmemory::Sealed(pixels.data(), pixels.size() * 4);
  const int fd = memfd_create("hostile", MFD_CLOEXEC);
  if (fd >= 0 && ::write(fd, pixels.data(), pixels.size() * 4) != static_cast<ssize_t>(pixels.size() * 4)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main() {
  if (!Move(true, const_cast<std::uint32_t*>(&kHello), sizeof kHello)) return 0;
  for (;;) {
    Request request{};
    int file = -1;
    if (!Move(false, &request, sizeof request, &file) || request.length > kMaxRequestBytes) return 0;
    const sealedmemory::Mapping mapping(file, request.length);
    ::close(file);
    if (!mapping) return 0;
    const std::string bytes(reinterpret_cast<const char*>(mapping.data()), request.length);
    int width = 1;
    int height = 1;
    int skew = 0;
    int frames = 1;
    char open[16] = {};
    const std::size_t at = bytes.find("answer ");
    if (at != std::string::npos) {
      std::sscanf(bytes.c_str() + at, "answer %d %d %d %d %15s", &width, &height, &skew, &frames, open);
    }
    const bool sealed = std::strcmp(open, "unsealed") != 0;
    Reply reply{request.id + static_cast<std::uint32_t>(skew), kDecoded, width, height, width, height,
                frames > 1 ? kArgb32 : kRgb32};
    if (!Move(true, &reply, sizeof reply)) return 0;
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xff336699u);
    for (int i = 0; i < frames; ++i) {
      int fd = Memory(pixels, sealed);
      Frame frame{kPixels, 100, 0, 0, 0, width, height};
      const bool sent = fd >= 0 && Move(true, &frame, sizeof frame, &fd);
      ::close(fd);
      if (!sent) return 0;
    }
    Frame end{kEnd, 0, -1, 0, 0, 0, 0};
    if (!Move(true, &end, sizeof end)) return 0;
  }
}
