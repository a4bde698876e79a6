#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "qtservices/Export.h"
#include "qtservices/GuiThread.h"

class QObject;

// A small separable filter kit: the blur of ImageUtils::GaussFilter runs on it.
namespace ImageGaussian {

struct LUMISK_EXPORT alloc_t {
  static void* allocate(std::size_t bytes) { return std::malloc(bytes); }
  static void free(void* p) { std::free(p); }
};

// An owning array of `count` elements, released through A.
template <typename T, typename A>
class auto_t {
 public:
  auto_t() = default;
  explicit auto_t(std::size_t count) { reset(count); }
  virtual ~auto_t() { release(); }
  auto_t(const auto_t&) = delete;
  auto_t& operator=(const auto_t&) = delete;

  // Replaces the elements by `count` zeroed ones; false when memory is short.
  bool reset(std::size_t count) {
    release();
    if (count == 0) return true;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    p_ = static_cast<T*>(A::allocate(count * sizeof(T)));
    if (!p_) return false;
    for (std::size_t i = 0; i < count; ++i) p_[i] = T();
    n_ = count;
    return true;
  }
  void release() {
    if (p_) A::free(p_);
    p_ = nullptr;
    n_ = 0;
  }
  T* data() const { return p_; }
  std::size_t count() const { return n_; }
  T& operator[](std::size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// Weights of a one-dimensional filter: 2*radius+1 of them, offset d at d+radius.
struct filter_t : auto_t<double, alloc_t> {
  int radius = 0;
};

// Three bytes a pixel, rows packed without padding: pixel (x, y) is the
// triplet at index y*width + x.
struct bitmap_t {
  struct buff_t {
    double c[3];
  };
  unsigned char* bits = nullptr;
  int width = 0;
  int height = 0;
  int count = 0;  // width*height, filled on first use

  int size() {
    if (count == 0) count = width * height;
    return count;
  }
};

typedef auto_t<bitmap_t::buff_t, alloc_t> buffer_t;

typedef void (*maker_t)(filter_t& filter, int radius);
typedef void (*runner_t)(const filter_t& filter, bitmap_t& bitmap);

// Gaussian weights with sigma = radius / 3 (not normalised).
LUMISK_EXPORT void MakeGauss(filter_t& filter, int radius);
// Normalises the weights, then a horizontal and a vertical pass with the
// edge pixels repeated.
LUMISK_EXPORT void RunSeparable(const filter_t& filter, bitmap_t& bitmap);

// False without touching the bitmap for a radius below 1.
LUMISK_EXPORT bool Filter(maker_t maker, runner_t runner, bitmap_t& bitmap, int radius);

}  // namespace ImageGaussian

namespace ImageUtils {

// The most pixels a picture may have to be decoded (about 160 MB as 32-bit
// pixels), and the longest side.
constexpr long long kMaxPicturePixels = 40000000;
constexpr int kMaxPictureSide = 16384;
// An animation the web view's engine shows costs the GUI thread about the
// pixels of each frame it shows, at once: one whose frames are larger, or
// come faster, than these is shown as its first frame (qtservices/README.md).
constexpr long long kMostAnimationFramePixels = 800000;
constexpr long long kMostAnimationPixelsASecond = 8000000;

// Which of the decoder's formats a picture file is and what its header
// declares, as one reader reads it for every check (the walk before the
// decoder is asked, the decoder itself, the web view): the largest bitmap a
// decoder makes of it. Qt's reader reports less than its decoder allocates
// for an ICO, CUR or GIF: an icon is decoded entry by entry, each at the
// size its own data declares (a PNG inside at its own header's), a GIF at
// the largest of its screen and every frame's extent.
struct PictureExtent {
  enum Status {
    kOther,      // no PNG, JPEG, GIF, BMP, ICO or CUR
    kKnown,      // format, size and frames hold
    kNeedMore,   // the bytes end before the walk can tell
    kMalformed,  // a structure decoders read two ways, or lengths past the end
  };
  Status status = kOther;
  QByteArray format;     // Qt's name of its reader: "png", "jpeg", "gif", "bmp", "ico" or "cur"
  QSize size;            // the largest bitmap a decoder makes of it
  long long frames = 0;  // the frames an animation shows; 1 for the others
};
// Walks the header (a GIF: its structure) of `bytes` (the whole file when `complete`).
LUMISK_EXPORT PictureExtent WalkPicture(const uchar* bytes, qint64 size, bool complete);
inline PictureExtent WalkPicture(const QByteArray& bytes, bool complete) {
  return WalkPicture(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), complete);
}

// What the header of a picture file declares: its size (invalid when the
// header cannot be read) and whether that size is past the limits above.
struct PictureHeader {
  QSize declared;
  bool tooLarge = false;
};
// A picture file decoded by the picture decoder, a program of its own
// (quorvane-decoder) under its own memory and processor limits, and handed
// back as 8-bit pixels (Format_RGB32 or Format_ARGB32). Null when it is no
// PNG, JPEG, GIF, BMP, ICO or CUR picture, declares more than the limits
// above (its header is first walked here, WalkPicture), does not
// decode within the decoder's limits, or ends the decoder (logged; the next
// picture gets a fresh one). A valid `shownAt` decodes it no larger than it
// takes to cover that size. Blocks the calling thread until then: call it
// on a worker, never on the GUI thread.
LUMISK_EXPORT QImage ReadPicture(const QString& path, PictureHeader* header = nullptr,
                                 const QSize& shownAt = QSize());
// ReadPicture for a file whose bytes came from outside (a download kept in
// a cache): a file declaring more than the limits is also removed, and the
// program log says so. Every such file is decoded through here.
LUMISK_EXPORT QImage ReadDownloadedPicture(const QString& path, const QSize& shownAt = QSize());
// ReadPicture for bytes held in memory; `name` (an address) names them in the log.
LUMISK_EXPORT QImage ReadPictureBytes(const QByteArray& bytes, const QString& name, const QSize& shownAt = QSize(),
                                      PictureHeader* header = nullptr);

// Whether bytes (a reply's so far; all of it when `complete`) are a raster
// picture of the decoder's formats, as the one reader of headers reads them
// (WalkPicture's reader): one whose header it reads, or still arriving with
// nothing wrong past its first 64 bytes; none when they begin as no format
// or with a header no decoder reads (a text that begins "BM", "P1" or
// "/* XPM */"); kNeedMore while too little has come to tell.
enum class PictureBytes { kNeedMore, kPicture, kOther };
LUMISK_EXPORT PictureBytes SniffPicture(const QByteArray& bytes, bool complete);
// The format of a picture file by the same read of its first 64 KB: "png",
// "jpeg", "gif", "bmp", "ico" or "cur"; empty for a file that is none of
// them (or cannot be read).
LUMISK_EXPORT QByteArray PictureFormatOf(const QString& path);
// What a web view's engine is handed of a picture (PictureForView,
// qtservices/PictureAsk.h).
struct ViewPicture {
  QByteArray bytes;
  QByteArray mimeType;
  long long pixels = 0;
};
// Whether a size read from a picture's header (QImageReader::size) is one
// ReadPicture decodes: valid and within the limits above.
LUMISK_EXPORT bool PictureSizeWithinLimits(const QSize& size);

// Blurred copy in Format_RGB888; a radius below 1 only converts.
LUMISK_EXPORT QImage GaussFilter(const QImage& image, int radius);
// Fixed 5x5 smoothing of the red channel written as grey; border kept.
LUMISK_NO_EXPORT bool ImageGaussianFiltering(QImage& image);

LUMISK_EXPORT QPixmap PixmapToRound(const QPixmap& pixmap, int radius, int factor);

// Shapes made of a picture already decoded: the ring and the mask cut-out
// on any thread; the rounded pixmap on the GUI thread, stored in the pixmap
// cache under (size, radius, 0, 0) of `path` (null for a null picture).
LUMISK_EXPORT QImage RingRoundImage(const QImage& decoded, const QSize& size, int ringWidth, int ringAlpha);
LUMISK_EXPORT QImage MaskedImage(const QImage& decoded, const QString& maskPath, const QSize& size);
LUMISK_EXPORT QPixmap ToPixmapFrom(const QString& path, const QImage& decoded, const QSize& size, int radius);

// ---- pictures for the GUI thread (src/ImageLater.cpp) ----
// The GUI thread never decodes a picture file, nor waits for a decode: it
// asks here and shows its placeholder until `done` gets the picture.  Our
// own resources (":/...") may still be read directly, with Qt's reader.

// A picture of our own resources (":/..."), which the GUI thread may read
// with Qt's reader (QImage, QPixmap) instead of asking the decoder.
inline bool IsOwnResource(const QString& path) { return path.startsWith(QLatin1String(":/")); }
// One of our own resources read with Qt's reader; null for any other path,
// so a file from outside never reaches a reader without limits by mistake.
inline QImage OwnPicture(const QString& path) { return IsOwnResource(path) ? QImage(path) : QImage(); }

// How a picture file is read: a download kept in a cache
// (ReadDownloadedPicture, which removes a file past the limits), or a file
// that stays where it is, such as one the user chose (ReadPicture).
enum class PictureFrom { kDownload, kKeptFile };

// Decodes the file on a task of base::TaskManagerInstance(), no larger than
// it takes to cover `shownAt`, then runs `shape` on it there (when given and
// the picture is not null), and hands the result (null for no picture) to
// `done` on the GUI thread, only while `context` still lives.  Call on the
// GUI thread.  A caller whose place may want another picture by then (a
// carousel that moved on, a reused row) checks in `done` that it still
// wants this one.  Nothing is answered once the task manager is revoked.
LUMISK_EXPORT void ReadPictureLater(const QString& path, const QSize& shownAt, QObject* context,
                                    std::function<void(QImage)> done, PictureFrom from = PictureFrom::kDownload,
                                    std::function<QImage(const QImage&)> shape = {});
// ReadPictureLater for a place that makes more than one picture of one
// decode (an avatar's ring and the blurred background under it): `make`
// runs on the task with the decoded picture (null for none), and what it
// returns goes to `done` on the GUI thread while `context` lives.
template <class Made>
void ReadPictureLater(const QString& path, const QSize& shownAt, QObject* context, std::function<void(Made)> done,
                      PictureFrom from, std::function<Made(const QImage&)> make) {
  auto deliver = lumisk::OnGui(context, std::move(done));
  DecodeOnTask(path, shownAt, from, context,
               [deliver, make = std::move(make)](const QImage& picture) { deliver(make(picture)); });
}
// The task behind both forms: `then` runs there with the decoded picture;
// the decode is dropped before it starts once `context` is gone.
LUMISK_EXPORT void DecodeOnTask(const QString& path, const QSize& shownAt, PictureFrom from, QObject* context,
                                std::function<void(const QImage&)> then);

// The shaped pixmaps, made through ReadPictureLater of the file as it stays
// (kKeptFile) and kept in the pixmap cache: a pixmap the cache holds is
// handed to `done` at once, before the call returns; null when the file
// gives no picture.
// The picture scaled to `size` with rounded corners of `radius`.
LUMISK_EXPORT void ToPixmap(const QString& path, const QSize& size, int radius, QObject* context,
                            std::function<void(QPixmap)> done);
// ToPixmap with the radius min(width, height) / 2: a circle for a square size.
LUMISK_EXPORT void ToRoundPixmap(const QString& path, const QSize& size, QObject* context,
                                 std::function<void(QPixmap)> done);
// The picture shown where the mask picture is transparent (not cached).
LUMISK_EXPORT void ToRoundPixmap(const QString& path, const QString& maskPath, const QSize& size, QObject* context,
                                 std::function<void(QPixmap)> done);
// The picture as a circle inside a grey translucent ring.
LUMISK_EXPORT void ToRingRoundPixmap(const QString& path, const QSize& size, int ringWidth, int ringAlpha,
                                     QObject* context, std::function<void(QPixmap)> done);

}  // namespace ImageUtils
