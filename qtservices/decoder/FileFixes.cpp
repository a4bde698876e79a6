#include "FileFixes.h"

#include <algorithm>
#include <cstdlib>

#include <QtEndian>

namespace decoderfixes {
namespace {

constexpr int kPngSignature = 8;
// A chunk's length and type ahead of its data, its CRC after.
constexpr int kChunkFrame = 12;

quint32 Be32(const QByteArray& bytes, int at) { return qFromBigEndian<quint32>(bytes.constData() + at); }
quint16 Be16(const QByteArray& bytes, int at) { return qFromBigEndian<quint16>(bytes.constData() + at); }
quint32 Le32(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 Le16(const QByteArray& bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

}  // namespace

QByteArray WithoutRgb16Key(const QByteArray& png, Rgb16Key* key) {
  *key = Rgb16Key();
  int at = kPngSignature;
  const int size = png.size();
  if (size < at + kChunkFrame + 13 || png.mid(at + 4, 4) != "IHDR" || Be32(png, at) != 13) return png;
  const char depth = png[at + 8 + 8];
  const char colourType = png[at + 8 + 9];
  if (depth != 16 || colourType != 2) return png;
  // The chunk may stand anywhere before the first IDAT.
  while (at + kChunkFrame <= size) {
    const quint32 length = Be32(png, at);
    if (length > static_cast<quint32>(size - at - kChunkFrame)) return png;
    const QByteArray type = png.mid(at + 4, 4);
    if (type == "IDAT") return png;
    if (type == "tRNS") {
      // libpng ignores a tRNS of another length, and so does the picture.
      if (length == 6) {
        key->set = true;
        key->red = Be16(png, at + 8);
        key->green = Be16(png, at + 10);
        key->blue = Be16(png, at + 12);
      }
      return png.left(at) + png.mid(at + kChunkFrame + static_cast<int>(length));
    }
    at += kChunkFrame + static_cast<int>(length);
  }
  return png;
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

bool BmpHoldsItsRows(const QByteArray& bmp) {
  constexpr int kFileHeader = 14;
  if (bmp.size() < kFileHeader + 4) return true;
  const qint64 offset = Le32(bmp, 10);
  const qint64 infoSize = Le32(bmp, kFileHeader);
  qint64 width = 0;
  qint64 height = 0;
  qint64 bits = 0;
  quint32 compression = 0;
  if (infoSize == 12 && bmp.size() >= kFileHeader + 12) {
    width = Le16(bmp, 18);
    height = Le16(bmp, 20);
    bits = Le16(bmp, 24);
  } else if (infoSize >= 40 && bmp.size() >= kFileHeader + 20) {
    width = std::llabs(static_cast<qint32>(Le32(bmp, 18)));
    height = std::llabs(static_cast<qint32>(Le32(bmp, 22)));
    bits = Le16(bmp, 28);
    compression = Le32(bmp, 30);
  } else {
    return true;  // Qt's reader refuses the header itself
  }
  // Past the decoder's limits anyway; no product below overflows.
  if (width > (1 << 20) || height > (1 << 20)) return true;
  // Rows of run-length data vary; Qt's reader refuses such data cut short.
  constexpr quint32 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) return true;
  const qint64 rowBytes = (width * bits + 31) / 32 * 4;
  const qint64 start = std::max(offset, kFileHeader + infoSize);
  return start + rowBytes * height <= bmp.size();
}

}  // namespace decoderfixes
