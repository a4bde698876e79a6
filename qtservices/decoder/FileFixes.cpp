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
    // Cut short before its data: libpng refuses it as it is.
    if (!chunk.whole) return png;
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

template <typename Pixel>
void ShowAsTransparent(QImage* image, bool (*opaque)(Pixel), QImage::Format withAlpha) {
  bool cleared = false;
  for (int y = 0; y < image->height(); ++y) {
    auto* row = reinterpret_cast<Pixel*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) {
      if (opaque(row[x])) continue;
      row[x] = Pixel();
      cleared = true;
    }
  }
  if (cleared) image->reinterpretAsFormat(withAlpha);
}

bool Opaque32(quint32 pixel) { return (pixel >> 24) == 0xFF; }
// RGBX8888 keeps its bytes in memory order: the fourth is the alpha.
bool OpaqueBytes(quint32 pixel) { return reinterpret_cast<const uchar*>(&pixel)[3] == 0xFF; }
bool Opaque64(QRgba64 pixel) { return pixel.isOpaque(); }

}  // namespace

void ShowUnwrittenAsTransparent(QImage* image) {
  switch (image->format()) {
    case QImage::Format_RGB32:
      ShowAsTransparent<quint32>(image, Opaque32, QImage::Format_ARGB32);
      break;
    case QImage::Format_RGBX8888:
      ShowAsTransparent<quint32>(image, OpaqueBytes, QImage::Format_RGBA8888);
      break;
    case QImage::Format_RGBX64:
      ShowAsTransparent<QRgba64>(image, Opaque64, QImage::Format_RGBA64);
      break;
    default:
      break;
  }
}

}  // namespace decoderfixes
