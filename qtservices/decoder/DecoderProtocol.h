#pragma once
// The frames the picture decoder (quorvane-decoder) and its client in
// liblumisk exchange over the socket the client hands the decoder as its
// descriptor 3. Both sides run on the same machine: fields are in the
// machine's own byte order. Header-only, shared by both programs.
#include <cstdint>

namespace decoderprotocol {

// The decoder's program file, beside the libraries and programs.
constexpr const char kProgramName[] = "quorvane-decoder";
constexpr int kChannelFd = 3;

// Sent once by the decoder when it is ready, its limits set.
constexpr std::uint32_t kHello = 0x31445651;  // "QVD1"

// The most bytes of a picture file a request carries.
constexpr std::uint32_t kMaxRequestBytes = 64u << 20;
// The address space the decoder may take beyond what it holds when ready,
// and the processor seconds one picture may use.
constexpr std::uint64_t kMemoryAllowance = std::uint64_t(512) << 20;
constexpr int kCpuSecondsPerPicture = 4;

struct Request {
  std::uint32_t id;         // the reply names it again
  std::int32_t shownWidth;  // 0 x 0: no smaller than the picture itself
  std::int32_t shownHeight;
  std::int32_t maxSide;      // the limits the picture must be within
  std::int64_t maxPixels;
  std::uint32_t length;  // bytes of the file that follow
};

enum Status : std::int32_t {
  kDecoded = 0,   // width x height 32-bit pixels follow
  kNoPicture = 1, // no PNG, JPEG, GIF, BMP, ICO or CUR, or a header that does not read as one
  kTooLarge = 2,  // declares more than the limits (declared holds it)
  kBroken = 3,    // a picture whose data does not decode
};

enum PixelFormat : std::int32_t {
  kRgb32 = 0,   // 0xffRRGGBB
  kArgb32 = 1,  // 0xAARRGGBB, not premultiplied
};

struct Reply {
  std::uint32_t id;  // the request's it answers
  std::int32_t status;
  std::int32_t declaredWidth;
  std::int32_t declaredHeight;
  std::int32_t width;
  std::int32_t height;
  std::int32_t format;
};

}  // namespace decoderprotocol
