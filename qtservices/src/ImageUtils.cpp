#include "qtservices/ImageUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include <QBitmap>
#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QPainter>

#include "AskedPictures.h"
#include "GifWriter.h"
#include "base/ProgramLog.h"
#include "PictureDecoder.h"
#include "PictureHeaders.h"
#include "TestSeam.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/PixmapCache.h"

namespace ImageGaussian {

void MakeGauss(filter_t& filter, int radius) {
  static const double kSqrt2Pi = std::sqrt(2.0 * M_PI);
  filter.radius = radius;
  if (!filter.reset(static_cast<std::size_t>(2 * radius + 1))) {
    filter.radius = 0;
    return;
  }
  const double sigma = radius / 3.0;
  for (int d = -radius; d <= radius; ++d) {
    filter[static_cast<std::size_t>(d + radius)] =
        std::exp(-(double(d) * d) / (2.0 * sigma * sigma)) / (kSqrt2Pi * sigma);
  }
}

// The taps below are plain multiply-adds over contiguous rows; let the
// compiler vectorise them whatever the build's optimisation level.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

void RunSeparable(const filter_t& filter, bitmap_t& bitmap) {
  const int r = filter.radius;
  const int w = bitmap.width;
  const int h = bitmap.height;
  if (r < 1 || w <= 0 || h <= 0 || !bitmap.bits || filter.count() != std::size_t(2 * r + 1)) return;

  std::vector<double> weight(filter.data(), filter.data() + filter.count());
  double sum = 0;
  for (double v : weight) sum += v;
  if (std::fabs(sum - 1.0) >= 1e-6) {
    for (double& v : weight) v /= sum;
  }

  // Horizontal results are kept for a band of 2r+1 rows only (a ring), which
  // is all the vertical pass of one row reads; it stays in the cache where a
  // whole-picture buffer would not.
  const std::size_t band = std::min<std::size_t>(std::size_t(2) * r + 1, std::size_t(h));
  const std::size_t ring = std::size_t(2) * r + 1;
  const std::size_t stride = std::size_t(w) * 3;
  buffer_t acc;
  if (!acc.reset(band * std::size_t(w))) return;
  std::vector<double> row;
  std::vector<double> line;
  try {
    row.resize((std::size_t(w) + 2 * std::size_t(r)) * 3);
    line.resize(stride);
  } catch (const std::bad_alloc&) {
    return;
  }
  double* const a = &acc[0].c[0];

  // Horizontal pass of row y into its slot; the row is first widened by r
  // repeated edge pixels each side so no tap needs clamping.
  auto horizontal = [&](int y) {
    const unsigned char* src = bitmap.bits + std::size_t(y) * stride;
    for (int x = -r; x < w + r; ++x) {
      const int cx = std::clamp(x, 0, w - 1);
      double* dst = &row[(std::size_t(x + r)) * 3];
      dst[0] = src[cx * 3];
      dst[1] = src[cx * 3 + 1];
      dst[2] = src[cx * 3 + 2];
    }
    double* out = a + (std::size_t(y) % ring) * stride;
    const double* centre = &row[std::size_t(r) * 3];
    for (std::size_t i = 0; i < stride; ++i) out[i] = weight[std::size_t(r)] * centre[i];
    // The weights are symmetric: one multiply serves both taps at +-t.
    for (int t = 1; t <= r; ++t) {
      const double wt = weight[std::size_t(r + t)];
      const double* left = &row[std::size_t(r - t) * 3];
      const double* right = &row[std::size_t(r + t) * 3];
      for (std::size_t i = 0; i < stride; ++i) out[i] += wt * (left[i] + right[i]);
    }
  };

  // Vertical pass back into the bitmap, rows clamped at the edges.
  int ready = 0;  // rows [0, ready) have their horizontal results
  for (int y = 0; y < h; ++y) {
    const int need = std::min(h - 1, y + r);
    while (ready <= need) horizontal(ready++);
    auto rowAt = [&](int t) { return a + (std::size_t(std::clamp(y + t, 0, h - 1)) % ring) * stride; };
    const double* centre = rowAt(0);
    for (std::size_t i = 0; i < stride; ++i) line[i] = weight[std::size_t(r)] * centre[i];
    for (int t = 1; t <= r; ++t) {
      const double wt = weight[std::size_t(r + t)];
      const double* up = rowAt(-t);
      const double* down = rowAt(t);
      for (std::size_t i = 0; i < stride; ++i) line[i] += wt * (up[i] + down[i]);
    }
    unsigned char* dst = bitmap.bits + std::size_t(y) * stride;
    for (std::size_t i = 0; i < stride; ++i) {
      const double v = std::min(line[i], 255.0);
      dst[i] = static_cast<unsigned char>(v > 0 ? v : 0);
    }
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

bool Filter(maker_t maker, runner_t runner, bitmap_t& bitmap, int radius) {
  if (radius < 1) return false;
  filter_t filter;
  maker(filter, radius);
  runner(filter, bitmap);
  filter.release();
  return true;
}

}  // namespace ImageGaussian

namespace ImageUtils {

namespace {

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// A rounded rectangle as QPainterPath::addRoundedRect makes it (radii limited
// to half the sides), tested point by point without building a path: the
// ring is tested for every pixel of a four-times picture.
struct RoundedRect {
  double x0, y0, x1, y1, rx, ry;
  RoundedRect(double x, double y, double w, double h, double radius)
      : x0(x), y0(y), x1(x + w), y1(y + h), rx(std::min(radius, w / 2)), ry(std::min(radius, h / 2)) {}
  bool contains(double px, double py) const {
    if (!(x1 > x0 && y1 > y0) || px < x0 || px > x1 || py < y0 || py > y1) return false;
    if (rx <= 0 || ry <= 0) return true;
    const double dx = (px - std::clamp(px, x0 + rx, x1 - rx)) / rx;
    const double dy = (py - std::clamp(py, y0 + ry, y1 - ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
  }
};

}  // namespace

PictureExtent WalkPicture(const uchar* bytes, qint64 size, bool complete) {
  using pictureheaders::Header;
  const Header header = pictureheaders::Read(bytes, bytes ? size : 0, complete);
  PictureExtent extent;
  switch (header.status) {
    case Header::kOther:
      return extent;
    case Header::kKnown:
      extent.status = PictureExtent::kKnown;
      extent.size = header.size;
      extent.frames = header.frames;
      break;
    case Header::kNeedMore:
      extent.status = PictureExtent::kNeedMore;
      break;
    case Header::kMalformed:
      extent.status = PictureExtent::kMalformed;
      break;
  }
  extent.format = pictureheaders::FormatName(header.format);
  return extent;
}

namespace {

// The walk refuses at once what it knows to be past the limits or reads two
// ways; everything else is for the decoder to judge.
QImage Decode(const uchar* bytes, qint64 size, PictureHeader* header, const QSize& shownAt, const QString& name,
              const PictureAsk* ask, picturedecoder::Outcome* answer = nullptr,
              const picturedecoder::Animation* animation = nullptr) {
  PictureHeader found;
  const PictureExtent walked = WalkPicture(bytes, bytes ? size : 0, true);
  if (walked.status == PictureExtent::kMalformed) {
    if (header) *header = found;
    return QImage();
  }
  if (walked.status == PictureExtent::kKnown) {
    found.declared = walked.size;
    found.tooLarge = !PictureSizeWithinLimits(walked.size);
    if (header) *header = found;
    if (found.tooLarge) return QImage();
  }
  const picturedecoder::Outcome outcome = picturedecoder::Decode(
      ask, bytes, size, shownAt, name, walked.status == PictureExtent::kKnown ? walked.size : QSize(), animation);
  // The decoder's is the size as shown: a photo turned as its orientation says.
  if (outcome.declared.isValid()) found.declared = outcome.declared;
  found.tooLarge = outcome.status == picturedecoder::Outcome::kTooLarge;
  if (header) *header = found;
  if (answer) *answer = outcome;
  return outcome.image;
}

QImage ReadPictureBytesOf(const PictureAsk* ask, const QByteArray& bytes, const QString& name, const QSize& shownAt,
                          PictureHeader* header) {
  if (const lumisk::seam::PictureDecoder decoder = lumisk::seam::TestPictureDecoder()) {
    if (header) *header = PictureHeader();
    return decoder(name, shownAt);
  }
  return Decode(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), header, shownAt, name, ask);
}

}  // namespace

QImage ReadPictureOf(const PictureAsk* ask, const QString& path, PictureHeader* header, const QSize& shownAt) {
  if (header) *header = PictureHeader();
  if (path.isEmpty()) return QImage();
  if (const lumisk::seam::PictureDecoder decoder = lumisk::seam::TestPictureDecoder()) return decoder(path, shownAt);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  // Read, never mapped: a file cut short by another program while it is
  // read (a cache entry replaced, the user's own file) would end the client
  // with SIGBUS through a mapping.  A file past what the decoder takes is
  // refused unread; one that grew past it while read, once read.
  const qint64 length = file.size();
  if (length > picturedecoder::kMaxBytes) return QImage();
  const QByteArray bytes = file.read(length + 1);
  if (bytes.size() > picturedecoder::kMaxBytes) return QImage();
  return Decode(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), header, shownAt, path, ask);
}

QImage ReadPicture(const QString& path, PictureHeader* header, const QSize& shownAt) {
  return ReadPictureOf(nullptr, path, header, shownAt);
}

QImage ReadPictureBytes(const QByteArray& bytes, const QString& name, const QSize& shownAt, PictureHeader* header) {
  return ReadPictureBytesOf(nullptr, bytes, name, shownAt, header);
}

QImage ReadDownloadedPictureOf(const PictureAsk* ask, const QString& path, const QSize& shownAt) {
  PictureHeader header;
  QImage picture = ReadPictureOf(ask, path, &header, shownAt);
  if (header.tooLarge) {
    // Gone from its cache, it is never handed out; a later request fetches it anew.
    const bool removed = QFile::remove(path);
    WriteProgramLogNoMask(L"Picture refused: %s declares %d x %d pixels, past the limits; %s",
                          path.toStdWString().c_str(), header.declared.width(), header.declared.height(),
                          removed ? L"removed" : L"not removed");
  }
  return picture;
}

QImage ReadDownloadedPicture(const QString& path, const QSize& shownAt) {
  return ReadDownloadedPictureOf(nullptr, path, shownAt);
}

namespace {

// What the one reader of headers reads of `bytes` so far: a picture when it
// reads one of the decoder's formats (a header known, or, past the first
// bytes, one still arriving with nothing wrong in it); none when the bytes
// begin as no format or with a header no decoder reads (a text that begins
// "BM"); kNeedMore while too little has come to tell.
PictureBytes ReadHeader(const uchar* bytes, qint64 size, bool complete, pictureheaders::Format* format) {
  using pictureheaders::Header;
  // Past this many bytes a header still arriving is a picture's: every
  // format's signature and first fields lie within them.
  constexpr qint64 kTellingBytes = 64;
  const Header header = pictureheaders::Read(bytes, size, complete);
  if (format) *format = header.format;
  switch (header.status) {
    case Header::kKnown:
      return PictureBytes::kPicture;
    case Header::kNeedMore:
      if (header.format != pictureheaders::Format::kNone && size >= kTellingBytes) return PictureBytes::kPicture;
      return PictureBytes::kNeedMore;
    case Header::kOther:
    case Header::kMalformed:
      break;
  }
  if (format) *format = pictureheaders::Format::kNone;
  return PictureBytes::kOther;
}

}  // namespace

PictureBytes SniffPicture(const QByteArray& bytes, bool complete) {
  return ReadHeader(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), complete, nullptr);
}

QByteArray PictureFormatOf(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return QByteArray();
  // Enough for any header but a long GIF's or JPEG's, which the reader
  // tells by then.
  constexpr qint64 kHeadBytes = 64 * 1024;
  const QByteArray head = file.read(kHeadBytes + 1);
  const bool complete = head.size() <= kHeadBytes;
  pictureheaders::Format format = pictureheaders::Format::kNone;
  if (ReadHeader(reinterpret_cast<const uchar*>(head.constData()), complete ? head.size() : kHeadBytes, complete,
                 &format) != PictureBytes::kPicture) {
    return QByteArray();
  }
  return pictureheaders::FormatName(format);
}

namespace {

// An animation written again from the decoder's frames, or null (its first
// frame then stands alone): one whose frames came all (within what its
// page has left and the 40 million pixels), within the bounds of a frame's
// pixels and of pixels a second, and that giflib writes as they are.
QByteArray AnimationFromFrames(const QByteArray& bytes, const QString& name, const PictureAsk* ask,
                               QImage* first, long long* pixels) {
  const long long left = ask && ask->Page() ? ask->Page()->PixelsLeft() : kMaxPicturePixels;
  std::unique_ptr<gifwriter::Animation> writer;
  picturedecoder::Animation animation;
  animation.maxPixels = std::min(left, kMaxPicturePixels);
  animation.frame = [&writer](const QImage& frame, const QRect& changed, int delayMs) {
    if (!writer) {
      if (static_cast<long long>(frame.width()) * frame.height() > kMostAnimationFramePixels) return false;
      writer = std::make_unique<gifwriter::Animation>(frame.size(), kMostAnimationPixelsASecond);
    }
    return writer->Add(frame, changed, delayMs);
  };
  picturedecoder::Outcome outcome;
  *first = Decode(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), nullptr, QSize(), name, ask,
                  &outcome, &animation);
  if (first->isNull() || outcome.frames < 2 || outcome.cut || !writer) return QByteArray();
  QByteArray gif = writer->Finish(outcome.loops);
  if (gif.isEmpty() || writer->Frames() < 2) return QByteArray();
  *pixels = writer->Frames() * first->width() * first->height();
  return gif;
}

}  // namespace

ViewPicture PictureForView(const QByteArray& bytes, const QString& name, const std::shared_ptr<const PictureAsk>& ask) {
  ViewPicture view;
  if (ask && ask->IsDropped()) return view;
  QImage still;
  // The engine is handed nothing of a picture's own bytes: a GIF's frames,
  // as the decoder composed them, written again; one whose frames are past
  // the bound (by its header) is asked for as a still.
  const PictureExtent walked = WalkPicture(bytes, true);
  const long long framePixels = static_cast<long long>(walked.size.width()) * walked.size.height();
  const bool animated = walked.format == "gif" && walked.frames > 1 && framePixels <= kMostAnimationFramePixels &&
                        !lumisk::seam::TestPictureDecoder();
  if (animated) {
    view.bytes = AnimationFromFrames(bytes, name, ask.get(), &still, &view.pixels);
    if (!view.bytes.isEmpty()) {
      view.mimeType = "image/gif";
      return view;
    }
  } else {
    still = ReadPictureBytesOf(ask.get(), bytes, name, QSize(), nullptr);
  }
  if (still.isNull()) return view;
  QBuffer out(&view.bytes);
  out.open(QIODevice::WriteOnly);
  // Fast compression (zlib's level 1): the engine reads it once, at once.
  if (!still.save(&out, "PNG", 80)) return ViewPicture();
  view.mimeType = "image/png";
  view.pixels = static_cast<long long>(still.width()) * still.height();
  return view;
}

bool PictureSizeWithinLimits(const QSize& size) {
  return size.isValid() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide &&
         static_cast<long long>(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage GaussFilter(const QImage& image, int radius) {
  if (image.isNull()) return QImage();
  QImage copy = image.convertToFormat(QImage::Format_RGB888);
  if (copy.isNull()) return copy;
  const int w = copy.width();
  const int h = copy.height();
  const std::size_t rowBytes = std::size_t(w) * 3;

  // The filter wants rows without the scan-line padding.
  std::vector<unsigned char> packed(rowBytes * std::size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(&packed[rowBytes * y], copy.constScanLine(y), rowBytes);

  ImageGaussian::bitmap_t bmp;
  bmp.bits = packed.data();
  bmp.width = w;
  bmp.height = h;

  const std::clock_t start = std::clock();
  const bool filtered = ImageGaussian::Filter(ImageGaussian::MakeGauss, ImageGaussian::RunSeparable, bmp, radius);
  qDebug() << "ImageGaussian::Filter(pair[0], bmp, radius)" << 1 << "->" << (std::clock() - start);

  if (filtered) {
    for (int y = 0; y < h; ++y) std::memcpy(copy.scanLine(y), &packed[rowBytes * y], rowBytes);
  }
  return copy;
}

bool ImageGaussianFiltering(QImage& image) {
  static const int kWeights[5][5] = {
      {1, 2, 3, 2, 1}, {2, 4, 6, 4, 2}, {3, 6, 7, 6, 3}, {2, 4, 6, 4, 2}, {1, 2, 3, 2, 1}};
  if (image.isNull()) return true;
  if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
  const QImage source = image.copy();
  const int w = image.width();
  const int h = image.height();
  for (int y = 2; y <= h - 3; ++y) {
    uchar* dst = image.scanLine(y);
    for (int x = 2; x <= w - 3; ++x) {
      int sum = 0;
      for (int j = -2; j <= 2; ++j) {
        const uchar* src = source.constScanLine(y + j);
        for (int i = -2; i <= 2; ++i) sum += kWeights[j + 2][i + 2] * src[(x + i) * 3];
      }
      const int v = std::min(sum / 79, 255);
      dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = static_cast<uchar>(v);
    }
  }
  return true;
}

QPixmap PixmapToRound(const QPixmap& pixmap, int radius, int factor) {
  if (pixmap.isNull()) return QPixmap();
  const QSize big(RoundHalfAway(pixmap.width() * double(factor)), RoundHalfAway(pixmap.height() * double(factor)));
  if (big.isEmpty()) return QPixmap();

  QBitmap mask(big);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(mask.rect(), Qt::white);
    painter.setBrush(Qt::black);
    const double r = double(radius) * factor;
    painter.drawRoundedRect(mask.rect(), r, r, Qt::AbsoluteSize);
  }
  QPixmap scaled = pixmap.scaled(big, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setMask(mask);
  return scaled.scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap ToPixmapFrom(const QString& path, const QImage& decoded, const QSize& size, int radius) {
  if (decoded.isNull()) return QPixmap();
  const QPixmap rounded = PixmapToRound(
      QPixmap::fromImage(decoded).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), radius, 4);
  if (rounded.isNull()) return QPixmap();
  QPixmap stored = CImageCache::Instance()->Insert(path, PixmapKey(size, radius, 0, 0), rounded);
  return stored;
}

QImage MaskedImage(const QImage& decoded, const QString& maskPath, const QSize& size) {
  if (decoded.isNull() || size.isEmpty()) return QImage();
  const QImage mask = ReadPicture(maskPath, nullptr, size);

  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(result.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!mask.isNull()) painter.drawImage(0, 0, mask.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOut);
    painter.drawImage(0, 0, decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }
  return result;
}

QImage RingRoundImage(const QImage& loaded, const QSize& size, int ringWidth, int ringAlpha) {
  if (loaded.isNull()) return QImage();
  const QImage picture = loaded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (picture.isNull()) return QImage();

  const QSize bigSize(RoundHalfAway(picture.width() * 4.0), RoundHalfAway(picture.height() * 4.0));
  const QImage big =
      picture.scaled(bigSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
  const int W = big.width();
  const int H = big.height();
  const int m = std::min(W, H);
  if (m <= 0) return QImage();

  const RoundedRect outer(0, 0, W, H, m / 2);
  const RoundedRect inner(ringWidth, ringWidth, W - 2.0 * ringWidth, H - 2.0 * ringWidth, W / 2 - ringWidth);

  const QRgb ring = qRgba(115, 115, 115, ringAlpha & 0xFF);
  QImage shaped(m, m, QImage::Format_ARGB32);
  for (int y = 0; y < m; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(big.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(shaped.scanLine(y));
    for (int x = 0; x < m; ++x) {
      const QRgb c = src[x];
      if (!outer.contains(x, y)) {
        dst[x] = qRgba(qRed(c), qGreen(c), qBlue(c), 0);
      } else if (inner.contains(x, y)) {
        dst[x] = qRgba(qRed(c), qGreen(c), qBlue(c), 255);
      } else {
        dst[x] = ring;
      }
    }
  }
  return shaped.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace ImageUtils
