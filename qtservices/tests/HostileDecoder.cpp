// A stand-in for quorvane-decoder that answers as the picture it is sent
// tells it: the bytes hold "answer W H SKEW", and it answers W x H decoded
// pixels under the request's id plus SKEW (0: the request's own).  It
// decodes nothing.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../decoder/DecoderProtocol.h"

namespace {

using namespace decoderprotocol;

bool Move(bool writing, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = writing ? ::write(kChannelFd, at, size) : ::read(kChannelFd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  if (!Move(true, const_cast<std::uint32_t*>(&kHello), sizeof kHello)) return 0;
  for (;;) {
    Request request{};
    if (!Move(false, &request, sizeof request) || request.length > kMaxRequestBytes) return 0;
    std::string bytes(request.length, '\0');
    if (!Move(false, &bytes[0], bytes.size())) return 0;
    int width = 1;
    int height = 1;
    int skew = 0;
    const std::size_t at = bytes.find("answer ");
    if (at != std::string::npos) std::sscanf(bytes.c_str() + at, "answer %d %d %d", &width, &height, &skew);
    Reply reply{request.id + static_cast<std::uint32_t>(skew), kDecoded, width, height, width, height, kRgb32};
    if (!Move(true, &reply, sizeof reply)) return 0;
    const std::vector<std::uint32_t> row(static_cast<std::size_t>(width), 0xff336699u);
    for (int y = 0; y < height; ++y) {
      if (!Move(true, const_cast<std::uint32_t*>(row.data()), row.size() * 4)) return 0;
    }
  }
}
