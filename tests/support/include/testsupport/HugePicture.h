#pragma once
// A picture file of a few hundred bytes whose header declares a huge
// picture, as an attacker serves it. Its data holds only its first rows, so
// a decoder that believed the header would stop there: a regression shows
// as one huge block asked of the heap (testsupport/AllocationWatch.h),
// never as memory really filled.
#include <cstddef>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtEndian>

namespace testsupport {

constexpr int kHugeSide = 23000;
// What a decoder would ask for: 32-bit pixels.
constexpr std::size_t kHugeBytes = std::size_t(kHugeSide) * kHugeSide * 4;
// Far above anything the code under test needs, far below kHugeBytes.
constexpr std::size_t kNothingLarge = std::size_t(64) << 20;

namespace hugepicture {

inline quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
  const QByteArray body = QByteArray(type) + data;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(Crc32(body), crc.data());
  return out + body + crc;
}

}  // namespace hugepicture

// An RGBA PNG declaring width x height, with the data of four rows.
inline QByteArray HugePng(int width = kHugeSide, int height = kHugeSide) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(width), header.data());
  qToBigEndian<quint32>(static_cast<quint32>(height), header.data() + 4);
  header[8] = 8;  // bits a channel
  header[9] = 6;  // RGBA
  const QByteArray rows(4 * (width * 4 + 1), '\0');
  const QByteArray deflated = qCompress(rows, 9).mid(4);  // a zlib stream, without Qt's length
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + hugepicture::Chunk("IHDR", header) +
         hugepicture::Chunk("IDAT", deflated) + hugepicture::Chunk("IEND", QByteArray());
}

// An icon (type 1; a cursor with type 2) of one directory entry that lists
// 16 x 16 and holds `data` (a PNG is decoded at its own size), claiming
// `claimed` bytes for it (its own length when 0).
inline QByteArray Icon(const QByteArray& data, int type = 1, quint32 claimed = 0) {
  QByteArray icon(22, '\0');
  icon[2] = static_cast<char>(type);
  icon[4] = 1;       // one entry
  icon[6] = 16;      // listed width
  icon[7] = 16;      // listed height
  icon[10] = 1;      // planes
  icon[12] = 32;     // bits a pixel
  qToLittleEndian<quint32>(claimed ? claimed : static_cast<quint32>(data.size()), icon.data() + 14);
  qToLittleEndian<quint32>(22, icon.data() + 18);
  return icon + data;
}

// A GIF with a screen of screenWidth x screenHeight and one frame at each
// rectangle, each frame's data a single pixel: Qt's reader may report
// either the screen or a frame, its decoder and the web view's make the
// bitmap as large as the screen or a frame's extent.
inline QByteArray Gif(int screenWidth, int screenHeight, const std::vector<QRect>& frames) {
  QByteArray gif("GIF89a");
  auto put16 = [&gif](int value) {
    gif.append(static_cast<char>(value & 0xFF));
    gif.append(static_cast<char>((value >> 8) & 0xFF));
  };
  put16(screenWidth);
  put16(screenHeight);
  gif.append(QByteArray(3, '\0'));  // no colour table
  for (const QRect& frame : frames) {
    gif.append(',');
    put16(frame.x());
    put16(frame.y());
    put16(frame.width());
    put16(frame.height());
    gif.append('\0');
    gif.append(QByteArray("\x02\x02\x44\x01\x00", 5));  // clear, one pixel, end
  }
  return gif + ';';
}

// A PNG of one colour.
inline QByteArray SolidPng(const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The forms whose decoding costs more than their header tells: built here,
// a few bytes to a few hundred KB each.

// `rows` rows of zero pixels of `rowBytes` each (a filter byte ahead of
// each row), as a PNG's IDAT or fdAT data.
inline QByteArray PngRows(int rowBytes, int rows) {
  const QByteArray raw(rows * (rowBytes + 1), '\0');
  return qCompress(raw, 9).mid(4);
}

inline QByteArray PngHeader(int width, int height, int depth, int colourType) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(width), header.data());
  qToBigEndian<quint32>(static_cast<quint32>(height), header.data() + 4);
  header[8] = static_cast<char>(depth);
  header[9] = static_cast<char>(colourType);
  return header;
}

// A 16-bit RGBA PNG (8 bytes a pixel decoded) declaring width x height,
// with the data of its first `rows` rows.
inline QByteArray Png16(int width, int height, int rows) {
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + hugepicture::Chunk("IHDR", PngHeader(width, height, 16, 6)) +
         hugepicture::Chunk("IDAT", PngRows(width * 8, rows)) + hugepicture::Chunk("IEND", QByteArray());
}

// An animated PNG of `frames` full-size RGBA frames of width x height.
inline QByteArray Apng(int width, int height, int frames) {
  auto be32 = [](quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
  };
  quint32 sequence = 0;
  auto control = [&] {
    QByteArray fctl = be32(sequence++) + be32(width) + be32(height) + be32(0) + be32(0);
    fctl += QByteArray("\x00\x01\x00\x01\x00\x00", 6);  // 1/1 s, no disposal, no blending
    return hugepicture::Chunk("fcTL", fctl);
  };
  const QByteArray rows = PngRows(width * 4, height);
  QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + hugepicture::Chunk("IHDR", PngHeader(width, height, 8, 6)) +
                   hugepicture::Chunk("acTL", be32(frames) + be32(0)) + control() + hugepicture::Chunk("IDAT", rows);
  for (int i = 1; i < frames; ++i) {
    png += control();
    png += hugepicture::Chunk("fdAT", be32(sequence++) + rows);
  }
  return png + hugepicture::Chunk("IEND", QByteArray());
}

// A progressive CMYK JPEG of width x height whose `scans` DC scans carry no
// data: a decoder keeps every block's coefficients and walks all of them
// once a scan.
inline QByteArray ProgressiveCmykJpeg(int width, int height, int scans) {
  auto segment = [](char marker, const QByteArray& data) {
    QByteArray out("\xFF", 1);
    out.append(marker);
    out.append(static_cast<char>(((data.size() + 2) >> 8) & 0xFF));
    out.append(static_cast<char>((data.size() + 2) & 0xFF));
    return out + data;
  };
  QByteArray jpeg("\xFF\xD8", 2);
  // Adobe: CMYK, not transformed.
  jpeg += segment('\xEE', QByteArray("Adobe\x00\x64\x00\x00\x00\x00\x00", 12));
  jpeg += segment('\xDB', QByteArray(1, '\0') + QByteArray(64, '\x01'));
  QByteArray frame;
  frame.append('\x08');
  frame.append(static_cast<char>((height >> 8) & 0xFF));
  frame.append(static_cast<char>(height & 0xFF));
  frame.append(static_cast<char>((width >> 8) & 0xFF));
  frame.append(static_cast<char>(width & 0xFF));
  frame.append('\x04');
  for (char id = 1; id <= 4; ++id) frame += QByteArray(1, id) + QByteArray("\x11\x00", 2);
  jpeg += segment('\xC2', frame);
  // One DC code, of one bit, for "no difference".
  QByteArray table(1, '\0');
  table += QByteArray(1, '\x01') + QByteArray(15, '\0') + QByteArray(1, '\0');
  jpeg += segment('\xC4', table);
  QByteArray scan(1, '\x04');
  for (char id = 1; id <= 4; ++id) scan += QByteArray(1, id) + QByteArray(1, '\0');
  scan += QByteArray(3, '\0');  // DC only, first pass
  for (int i = 0; i < scans; ++i) jpeg += segment('\xDA', scan) + QByteArray(1, '\0');
  return jpeg + QByteArray("\xFF\xD9", 2);
}

// `text` as a gzip file (an SVGZ picture, which Qt's SVG reader takes by its
// first bytes): Qt's deflate stream, framed.
inline QByteArray Gzipped(const QByteArray& text) {
  const auto le = [](quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(v, out.data());
    return out;
  };
  // qCompress: the length (4 bytes), zlib's header (2), the stream, its Adler-32 (4).
  const QByteArray zlib = qCompress(text);
  return QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + zlib.mid(6, zlib.size() - 10) +
         le(hugepicture::Crc32(text)) + le(static_cast<quint32>(text.size()));
}

inline std::string HugePngBytes() { return HugePng().toStdString(); }

// Writes HugePng() to `path`; false when it cannot be written.
inline bool WriteHugePng(const QString& path) {
  const QByteArray bytes = HugePng();
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A real picture, large but within the limits: a grey JPEG of 4000 x 4000
// whose full decode comes back as kLargeJpegBytes of 32-bit pixels, where
// one decoded at an avatar's or a banner's size is a small part of that.
constexpr int kLargeJpegSide = 4000;
constexpr std::size_t kLargeJpegBytes = std::size_t(kLargeJpegSide) * kLargeJpegSide * 4;
// Far below a full decode of it, far above one at the size shown.
constexpr std::size_t kShownSizeBytes = std::size_t(4) << 20;
inline bool WriteLargeJpeg(const QString& path) {
  QImage picture(kLargeJpegSide, kLargeJpegSide, QImage::Format_Grayscale8);
  picture.fill(160);
  return picture.save(path, "JPEG", 90);
}

}  // namespace testsupport
