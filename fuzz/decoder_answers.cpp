// The picture decoder's answer holds nothing its memory held before: each
// input is decoded by two decoders (quorvane-decoder, beside this program),
// each after bright pictures of its own colour at the size the input
// declares and with the C library filling its heap with its own byte
// (MALLOC_PERTURB_). Both must give the same answer: any byte a reader
// left unwritten would differ.
//
// Input: a picture file's bytes.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "DecoderDriver.h"
#include "qtservices/ImageUtils.h"

namespace {

using decoderdriver::DecoderAnswer;
using decoderdriver::DecoderProcess;

// Past this the answer takes long to make and to send; the memory a reader
// leaves unwritten shows at any size.
constexpr long long kMostPixels = 1 << 20;

std::string DecoderProgram() {
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  return path.substr(0, path.rfind('/') + 1) + decoderprotocol::kProgramName;
}

struct Side {
  std::vector<std::string> environment;
  QRgb bright;
  std::unique_ptr<DecoderProcess> decoder;

  // The answer, after bright pictures of `size`.
  DecoderAnswer Decode(const QByteArray& bytes, const QSize& size) {
    if (!decoder || !decoder->ready()) {
      decoder = std::make_unique<DecoderProcess>(DecoderProgram(), environment, std::chrono::seconds(60));
      // One that does not start would make every input tell nothing.
      if (!decoder->ready()) {
        std::fprintf(stderr, "%s did not start\n", DecoderProgram().c_str());
        std::abort();
      }
    }
    for (const QByteArray& before : decoderdriver::BrightPictures(size, bright)) decoder->Decode(before);
    return decoder->Decode(bytes);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Side sides[] = {{{"MALLOC_PERTURB_=85"}, qRgb(250, 250, 10), nullptr},
                         {{"MALLOC_PERTURB_=170"}, qRgb(10, 240, 250), nullptr}};
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const ImageUtils::PictureExtent extent = ImageUtils::WalkPicture(bytes, true);
  if (extent.status != ImageUtils::PictureExtent::kKnown ||
      static_cast<long long>(extent.size.width()) * extent.size.height() > kMostPixels) {
    return 0;
  }
  const DecoderAnswer first = sides[0].Decode(bytes, extent.size);
  const DecoderAnswer second = sides[1].Decode(bytes, extent.size);
  // A decoder that ended (a limit broken) tells nothing; the next input starts another.
  if (first.status < 0 || second.status < 0) return 0;
  if (first != second) {
    std::fprintf(stderr, "answers differ: status %d and %d, %d x %d and %d x %d, formats %d and %d\n", first.status,
                 second.status, first.image.width(), first.image.height(), second.image.width(), second.image.height(),
                 first.image.format(), second.image.format());
    std::abort();
  }
  return 0;
}
