#pragma once
// The client of quorvane-decoder: every picture whose bytes came from outside
// is decoded there, never in this process (ImageUtils.cpp is its one user).
#include <functional>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace ImageUtils {
class PictureAsk;
}

namespace picturedecoder {

// The most bytes of a picture file the decoder reads.
constexpr qint64 kMaxBytes = qint64(64) << 20;

struct Outcome {
  enum Status { kDecoded, kNoPicture, kTooLarge, kRefused };
  Status status = kRefused;
  QSize declared;  // what the picture's header declares, where it was read
  QImage image;    // 32-bit pixels, no larger than it takes to cover shownAt; an animation's first frame
  // An animation's: its frames (1 for a still), whether it held more than
  // it was asked for (its first frame then stands alone), how often it
  // plays again (-1: for ever).
  long long frames = 0;
  bool cut = false;
  int loops = 0;
};

// An animation asked for: every frame of a GIF at its own size, with alpha
// (Format_ARGB32), handed to `frame` on the decoding thread as each comes
// (valid for the call; the first is also the outcome's image), with the
// part in which it differs from the frame before (the first: all of it)
// and how long it shows. Frames past `maxPixels` altogether, or past what
// `frame` takes (it answers false), are not handed on.
struct Animation {
  long long maxPixels = 0;
  std::function<bool(const QImage& frame, const QRect& changed, int delayMs)> frame;
};

// Null bytes of a size within kMaxBytes are no picture. Blocks the calling
// thread (a worker's) until one of the decoders has answered, or the picture
// broke a limit (it is then refused and logged, `name` naming it, and the
// next picture gets a fresh decoder). `declared` is the size its header
// declares (ImageUtils::WalkPicture; invalid where it is none of the
// decoder's formats): the decoder's answer is no larger.
// The picture waits for a decoder as `ask`'s (null: one of the client's own,
// never dropped). With `animation`, an animation comes frame by frame.
Outcome Decode(const ImageUtils::PictureAsk* ask, const uchar* bytes, qint64 size, const QSize& shownAt,
               const QString& name, const QSize& declared = QSize(), const Animation* animation = nullptr);

// Whether `pixels` fit what `ask`'s page has left (always without a page);
// logs the refusal.
bool WithinPageBudget(const ImageUtils::PictureAsk* ask, long long pixels, const QString& name);

}  // namespace picturedecoder
