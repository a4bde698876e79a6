#include "FileFixes.h"

#include <zlib.h>

#include <QtEndian>

#include "PictureHeaders.h"

namespace decoderfixes {
namespace {

quint16 Be16(const QByteArray& bytes, qint64 at) { return qFromBigEndian<quint16>(bytes.constData() + at); }

// Whether the CRC after a chunk is that of its type and data.
bool CrcHolds(const QByteArray& png, const pictureheaders::PngChunk& chunk) {
  const auto* typeAndData = reinterpret_cast<const Bytef*>(png.constData() + chunk.at + 4);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), typeAndData, static_cast<uInt>(chunk.length + 4));
  return crc == qFromBigEndian<quint32>(png.constData() + chunk.at + 8 + chunk.length);
}

}  // namespace

QByteArray WithoutRgb16Key(const QByteArray& png, Rgb16Key* key) {
  *key = Rgb16Key();
  const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
  const pictureheaders::Header header = pictureheaders::Read(bytes, png.size(), true);
  if (header.format != pictureheaders::Format::kPng || header.status != pictureheaders::Header::kKnown ||
      header.png.depth != 16 || header.png.colourType != 2) {
    return png;
  }
  QByteArray without;
  qint64 kept = 0;  // what is copied up to
  pictureheaders::PngChunk chunk;
  for (qint64 at = pictureheaders::kPngFirstChunk; pictureheaders::PngChunkAt(bytes, png.size(), at, &chunk);
       at = chunk.end()) {
    // libpng reads one after the image data, if at all, once the pixels are made.
    if (chunk.type == "IDAT") break;
    // Cut short before its data: libpng refuses it as it is, key and all.
    if (!chunk.whole) {
      *key = Rgb16Key();
      return png;
    }
    if (chunk.type != "tRNS") continue;
    if (!key->set && chunk.length == 6 && CrcHolds(png, chunk)) {
      key->set = true;
      key->red = Be16(png, chunk.at + 8);
      key->green = Be16(png, chunk.at + 10);
      key->blue = Be16(png, chunk.at + 12);
    }
    without += png.mid(static_cast<int>(kept), static_cast<int>(chunk.at - kept));
    kept = chunk.end();
  }
  if (kept == 0) return png;
  return without + png.mid(static_cast<int>(kept));
}

void ApplyRgb16Key(const Rgb16Key& key, QImage* image) {
  if (!key.set || image->isNull()) return;
  // Qt reads it as RGBX64, whose fourth sample is an opaque alpha.
  if (image->format() == QImage::Format_RGBX64) {
    image->reinterpretAsFormat(QImage::Format_RGBA64);
  } else if (image->format() != QImage::Format_RGBA64) {
    *image = image->convertToFormat(QImage::Format_RGBA64);
  }
  for (int y = 0; y < image->height(); ++y) {
    auto* row = reinterpret_cast<QRgba64*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) {
      if (row[x].red() == key.red && row[x].green() == key.green && row[x].blue() == key.blue) row[x].setAlpha(0);
    }
  }
}

namespace {

// RGB32 is 0xffRRGGBB as a word; RGBX8888 keeps its bytes in memory order,
// the fourth the alpha; so does RGBX64, of 16-bit samples.
constexpr quint32 kAlpha32 = 0xFF000000u;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr quint32 kAlphaBytes = 0xFF000000u;
constexpr quint64 kAlpha64 = quint64(0xFFFF) << 48;
#else
constexpr quint32 kAlphaBytes = 0x000000FFu;
constexpr quint64 kAlpha64 = 0xFFFF;
#endif

// A pixel is opaque where all the bits of `kAlpha` are set. Every row is
// looked over once (its pixels and-ed together, as fast as memory goes);
// only a row with a pixel not opaque is walked again to clear it: a reader
// wrote every row of nearly every picture.
template <typename Word, Word kAlpha>
void ShowAsTransparent(QImage* image, QImage::Format withAlpha) {
  const int width = image->width();
  const int height = image->height();
  bool cleared = false;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<Word*>(image->scanLine(y));
    Word all = kAlpha;
    for (int x = 0; x < width; ++x) all &= row[x];
    if (all == kAlpha) continue;
    for (int x = 0; x < width; ++x) {
      if ((row[x] & kAlpha) != kAlpha) row[x] = 0;
    }
    cleared = true;
  }
  if (cleared) image->reinterpretAsFormat(withAlpha);
}

}  // namespace

void ShowUnwrittenAsTransparent(QImage* image) {
  switch (image->format()) {
    case QImage::Format_RGB32:
      ShowAsTransparent<quint32, kAlpha32>(image, QImage::Format_ARGB32);
      break;
    case QImage::Format_RGBX8888:
      ShowAsTransparent<quint32, kAlphaBytes>(image, QImage::Format_RGBA8888);
      break;
    case QImage::Format_RGBX64:
      ShowAsTransparent<quint64, kAlpha64>(image, QImage::Format_RGBA64);
      break;
    default:
      break;
  }
}

}  // namespace decoderfixes
