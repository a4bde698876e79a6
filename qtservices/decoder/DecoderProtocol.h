#pragma once
// The frames the picture decoder (quorvane-decoder) and its client in
// liblumisk exchange over the socket the client hands the decoder as its
// descriptor 3. Both sides run on the same machine: fields are in the
// machine's own byte order. The bytes a frame carries (a file, pixels)
// come through a pipe passed with it (PipedBytes.h), never through the
// socket. Header-only, shared by both programs.
#include <cstdint>

namespace decoderprotocol {

// The decoder's program file, beside the libraries and programs.
constexpr const char kProgramName[] = "quorvane-decoder";
constexpr int kChannelFd = 3;

// Sent once by the decoder when it is ready, its limits set.
constexpr std::uint32_t kHello = 0x31445651;  // "QVD1"

// The most bytes of a picture file a request carries.
constexpr std::uint32_t kMaxRequestBytes = 64u << 20;
// The most frames of an animation an answer holds.
constexpr int kMaxFrames = 1000;
// The address space the decoder may take beyond what it holds when ready,
// and the processor seconds one picture may use.
constexpr std::uint64_t kMemoryAllowance = std::uint64_t(512) << 20;
constexpr int kCpuSecondsPerPicture = 4;

// The file's bytes come with it; the decoder has read them all before it
// answers.
struct Request {
  std::uint32_t id;         // the reply names it again
  std::int32_t shownWidth;  // 0 x 0: no smaller than the picture itself
  std::int32_t shownHeight;
  std::int32_t maxSide;      // the limits the picture (each frame) must be within
  std::int64_t maxPixels;
  // 0: a still (an animation's first frame); else the most pixels all the
  // frames of an animation (a GIF, at its own size) may hold together.
  std::int64_t maxAnimationPixels;
  std::uint32_t length;  // bytes of the file
};

enum Status : std::int32_t {
  kDecoded = 0,   // its frames follow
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
  std::int32_t width;  // of every frame
  std::int32_t height;
  std::int32_t format;  // of every frame
};

// After a decoded picture's reply: its frames, a still's one or an
// animation's each in turn, then the end.
enum FrameKind : std::int32_t {
  kPixels = 0,  // a frame: the pixels of its part that changed come with it
  kEnd = 1,     // every frame was given
  kCut = 2,     // the animation has more than the request takes: its first frame stands alone
};

struct Frame {
  std::int32_t kind;
  std::int32_t delayMs;  // kPixels: how long it shows before the next
  std::int32_t loops;    // kEnd: how often an animation plays again (-1: for ever)
  // kPixels: the rectangle in which it differs from the frame before (the
  // first frame: all of it; none: no pixels come), its pixels of the
  // reply's format, row after row.
  std::int32_t x, y, width, height;
};

}  // namespace decoderprotocol
