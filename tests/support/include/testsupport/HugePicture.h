#pragma once
// A picture file of a few hundred bytes whose header declares a huge
// picture, as an attacker serves it. Its data holds only its first rows, so
// a decoder that believed the header would stop there: a regression shows
// as one huge block asked of the heap (testsupport/AllocationWatch.h),
// never as memory really filled.
#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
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

inline std::string HugePngBytes() { return HugePng().toStdString(); }

// Writes HugePng() to `path`; false when it cannot be written.
inline bool WriteHugePng(const QString& path) {
  const QByteArray bytes = HugePng();
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A real picture, large but within the limits: a grey JPEG of 4000 x 4000
// whose full decode asks for kLargeJpegBytes, where one decoded at an
// avatar's or a banner's size asks for a small part of that.
constexpr int kLargeJpegSide = 4000;
constexpr std::size_t kLargeJpegBytes = std::size_t(kLargeJpegSide) * kLargeJpegSide;
// Far below a full decode of it, far above one at the size shown.
constexpr std::size_t kShownSizeBytes = std::size_t(4) << 20;
inline bool WriteLargeJpeg(const QString& path) {
  QImage picture(kLargeJpegSide, kLargeJpegSide, QImage::Format_Grayscale8);
  picture.fill(160);
  return picture.save(path, "JPEG", 90);
}

}  // namespace testsupport
