// quorvane-decoder itself, one process driven over its descriptor 3 as the
// client drives it: its answer is the picture's own, whatever it decoded
// before, whatever its memory held and however many processors it sees.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPointF>
#include <QVector>
#include <QtEndian>

#include <QImageReader>

#include "DecoderDriver.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/AnimatedGif.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace decoderprocess {

namespace protocol = decoderprotocol;
using decoderdriver::DecoderAnswer;

// One decoder, started fresh, with `environment` ("NAME=value") added.
class DecoderProcess : public decoderdriver::DecoderProcess {
 public:
  explicit DecoderProcess(const std::vector<std::string>& environment = {})
      : decoderdriver::DecoderProcess(testsupport::BinDir() + "/" + protocol::kProgramName, environment,
                                      testsupport::WaitLimit()) {}
};

using decoderdriver::Saved;

QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
  }
  return image;
}

QByteArray Be16(quint16 value) {
  QByteArray out(2, '\0');
  qToBigEndian<quint16>(value, out.data());
  return out;
}

QByteArray PngOf(const QByteArray& header, const QByteArray& chunksBeforeData, const QByteArray& deflated) {
  using testsupport::hugepicture::Chunk;
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + chunksBeforeData + Chunk("IDAT", deflated) +
         Chunk("IEND", QByteArray());
}

// A 16-bit RGB PNG (colour type 2) of 32 x 4 holding `chunks` before its
// data, its pixels in turn the colour `kKeyA`, the colour `kKeyB`, one
// beside `kKeyA` (its blue one step off) and others; and what it shows with
// `key` (null: none) its transparent colour. Each sample is a multiple of
// 257, so its 8-bit value is exact.
constexpr quint16 kKeyA[3] = {0x1111, 0x2222, 0x3333};
constexpr quint16 kKeyB[3] = {0x4444, 0x5555, 0x6666};
struct KeyedPng {
  QByteArray bytes;
  QImage shown;
};
QByteArray Trns(const quint16* key) { return Be16(key[0]) + Be16(key[1]) + Be16(key[2]); }
QByteArray TrnsChunk(const QByteArray& data, bool crcHolds = true) {
  QByteArray chunk = testsupport::hugepicture::Chunk("tRNS", data);
  if (!crcHolds) chunk[chunk.size() - 1] = static_cast<char>(chunk[chunk.size() - 1] ^ 1);
  return chunk;
}
KeyedPng Rgb16KeyedPng(const QByteArray& chunks, const quint16* key) {
  const int width = 32, height = 4;
  QByteArray rows;
  KeyedPng png{QByteArray(), QImage(width, height, QImage::Format_ARGB32)};
  for (int y = 0; y < height; ++y) {
    rows.append('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      quint16 rgb[3] = {kKeyA[0], kKeyA[1], kKeyA[2]};
      if (x % 4 == 1) std::copy(kKeyB, kKeyB + 3, rgb);
      if (x % 4 == 2) rgb[2] = 0x3434;
      if (x % 4 == 3) {
        rgb[0] = static_cast<quint16>(257 * (x * 8));
        rgb[1] = static_cast<quint16>(257 * (255 - y * 40));
        rgb[2] = 0xFFFF;
      }
      for (const quint16 sample : rgb) rows += Be16(sample);
      const bool keyed = key && std::equal(rgb, rgb + 3, key);
      png.shown.setPixel(x, y, qRgba(rgb[0] / 257, rgb[1] / 257, rgb[2] / 257, keyed ? 0 : 255));
    }
  }
  png.bytes = PngOf(testsupport::PngHeader(width, height, 16, 2), chunks, qCompress(rows, 9).mid(4));
  return png;
}

QByteArray Le16(quint16 value) {
  QByteArray out(2, '\0');
  qToLittleEndian<quint16>(value, out.data());
  return out;
}
QByteArray Le32(quint32 value) {
  QByteArray out(4, '\0');
  qToLittleEndian<quint32>(value, out.data());
  return out;
}

// A BMP of a 40-byte information header, then `tables` (its palette of
// `colours` entries, or its masks) and `pixels`, the rows read from `offset`
// (0: right after the tables).
QByteArray Bmp(int width, int height, int bits, quint32 compression, quint32 colours, const QByteArray& tables,
               const QByteArray& pixels, quint32 offset = 0) {
  const quint32 start = 14 + 40 + static_cast<quint32>(tables.size());
  const QByteArray info = Le32(40) + Le32(static_cast<quint32>(width)) + Le32(static_cast<quint32>(height)) +
                          Le16(1) + Le16(static_cast<quint16>(bits)) + Le32(compression) +
                          Le32(static_cast<quint32>(pixels.size())) + Le32(0) + Le32(0) + Le32(colours) + Le32(0);
  return "BM" + Le32(start + static_cast<quint32>(pixels.size())) + Le32(0) + Le32(offset ? offset : start) + info +
         tables + pixels;
}

// A BMP of a 108-byte (V4) information header whose colour masks are
// `masks` (red, green, blue, alpha), then `pixels`.
QByteArray BmpV4(int width, int height, int bits, const std::vector<quint32>& masks, const QByteArray& pixels) {
  QByteArray info = Le32(108) + Le32(static_cast<quint32>(width)) + Le32(static_cast<quint32>(height)) + Le16(1) +
                    Le16(static_cast<quint16>(bits)) + Le32(3) + Le32(static_cast<quint32>(pixels.size())) +
                    Le32(0) + Le32(0) + Le32(0) + Le32(0);
  for (const quint32 mask : masks) info += Le32(mask);
  info += Le32(0x73524742) + QByteArray(36 + 12, '\0');  // sRGB, no end points or gamma
  const quint32 start = 14 + 108;
  return "BM" + Le32(start + static_cast<quint32>(pixels.size())) + Le32(0) + Le32(start) + info + pixels;
}

QByteArray BmpPalette(const QVector<QRgb>& colours) {
  QByteArray out;
  for (const QRgb colour : colours) {
    out.append(static_cast<char>(qBlue(colour)));
    out.append(static_cast<char>(qGreen(colour)));
    out.append(static_cast<char>(qRed(colour)));
    out.append('\0');
  }
  return out;
}

// A BMP's rows, bottom row first, of which the file keeps the first `kept`.
QByteArray BmpKeepingRows(const QByteArray& bmp, int height, int kept) {
  const qint64 start = qFromLittleEndian<quint32>(bmp.constData() + 10);
  const qint64 row = (bmp.size() - start) / height;
  return bmp.left(static_cast<int>(start + row * kept));
}

// A run of a run-length picture as Qt's reader and the others lay it out:
// `count` pixels from (x, row) of the indices `first`, `second` in turn (a
// 4-bit run's two nibbles; the same index twice for an 8-bit run).
struct Run {
  int row, x, count, first, second;
};

// A 64 x 64 run-length BMP (RLE8 or RLE4) of `stream`, and what it shows:
// its runs, and every pixel the stream skips or never reaches a zero index,
// the palette's first colour.
struct RlePicture {
  QByteArray bytes;
  QImage shown;
};
RlePicture Rle(int bits, const QByteArray& stream, const std::vector<Run>& runs) {
  const int side = 64;
  QVector<QRgb> palette;
  for (int i = 0; i < (1 << bits); ++i) palette.append(qRgb(i * (256 >> bits), 255 - i * (256 >> bits), 90 + i / 4));
  QImage indices(side, side, QImage::Format_Indexed8);
  indices.setColorTable(palette);
  indices.fill(0);
  for (const Run& run : runs) {
    for (int i = 0; i < run.count; ++i) indices.setPixel(run.x + i, run.row, i % 2 ? run.second : run.first);
  }
  const QByteArray bytes = Bmp(side, side, bits, bits == 8 ? 1 : 2, 0, BmpPalette(palette), stream);
  return {bytes, indices.convertToFormat(QImage::Format_ARGB32)};
}

// A GIF of `rows` rows of width 64 (its colour table the index's own colour,
// no transparency) whose data ends after `written` rows, and what it shows:
// those rows, the rest transparent. Each 8 pixels follow a clear code, so
// every code is 9 bits and a row 81 bytes.
struct CutGif {
  QByteArray bytes;
  QImage shown;
};
CutGif GifCutAfter(int rows, int written) {
  const int width = 64;
  auto colour = [](int index) { return qRgb(index, 255 - index, 100); };
  auto index = [](int x, int y) { return (x + y * 3) & 0xFF; };
  QByteArray gif("GIF89a");
  gif += Le16(width) + Le16(static_cast<quint16>(rows));
  gif += QByteArray("\xF7\x00\x00", 3);  // a table of 256 colours
  for (int i = 0; i < 256; ++i) {
    gif.append(static_cast<char>(qRed(colour(i))));
    gif.append(static_cast<char>(qGreen(colour(i))));
    gif.append(static_cast<char>(qBlue(colour(i))));
  }
  gif += ',' + Le16(0) + Le16(0) + Le16(width) + Le16(static_cast<quint16>(rows)) + QByteArray(1, '\0');
  gif.append('\x08');  // the LZW code size
  QByteArray data;
  quint32 bits = 0;
  int held = 0;
  auto put = [&](int code) {
    bits |= quint32(code) << held;
    for (held += 9; held >= 8; held -= 8, bits >>= 8) data.append(static_cast<char>(bits & 0xFF));
  };
  for (int y = 0; y < written; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x % 8 == 0) put(256);
      put(index(x, y));
    }
  }
  for (int i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    gif.append(static_cast<char>(block.size()));
    gif += block;
  }
  CutGif cut{gif, QImage(width, rows, QImage::Format_ARGB32)};
  cut.shown.fill(Qt::transparent);
  for (int y = 0; y < written; ++y) {
    for (int x = 0; x < width; ++x) cut.shown.setPixel(x, y, colour(index(x, y)));
  }
  return cut;
}

// The same pixels, a transparent one's colour aside (nobody sees it).
bool SamePixels(const QImage& made, const QImage& expected) {
  if (made.size() != expected.size() || made.format() != QImage::Format_ARGB32) return false;
  for (int y = 0; y < made.height(); ++y) {
    for (int x = 0; x < made.width(); ++x) {
      const QRgb a = made.pixel(x, y), b = expected.pixel(x, y);
      if (qAlpha(a) != qAlpha(b) || (qAlpha(b) != 0 && a != b)) return false;
    }
  }
  return true;
}

// A 16-bit RGBA PNG of width x height, every row of its data there (zero
// pixels: a few hundred KB of file for 8 bytes a pixel decoded).
QByteArray WholePng16(int width, int height) {
  z_stream stream{};
  deflateInit(&stream, 1);
  const QByteArray row(1 + width * 8, '\0');
  QByteArray out;
  QByteArray buffer(1 << 16, '\0');
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.constData(), buffer.size() - static_cast<int>(stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return PngOf(testsupport::PngHeader(width, height, 16, 6), QByteArray(), out);
}

// A JPEG with an Exif segment whose orientation is `orientation` (1 upright,
// 3 turned 180°, 6 turned 90° clockwise, 8 turned 270°), its pixels stored
// as `stored`.
QByteArray OrientedJpeg(const QImage& stored, int orientation) {
  const QByteArray jpeg = Saved(stored, "JPEG");
  // Little-endian TIFF: one entry, the orientation (0x0112) as one SHORT.
  QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
  tiff += QByteArray("\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00", 10);
  tiff += QByteArray(1, static_cast<char>(orientation)) + QByteArray(3, '\0');
  tiff += QByteArray(4, '\0');  // no further entries
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  segment += Be16(static_cast<quint16>(body.size() + 2));
  return jpeg.left(2) + segment + body + jpeg.mid(2);
}

}  // namespace decoderprocess

// Every pixel of an answer is the picture's own or a defined fill, whatever
// the reader leaves unwritten (a run-length BMP that skips pixels or ends
// early, a file cut short) and whatever the decoder's memory held: the same
// answer after bright pictures of its size, in a fresh decoder, and with
// the C library filling the heap with other bytes (MALLOC_PERTURB_), and the
// pixels the picture defines. A pixel never written shows as a zero index
// does (the palette's first colour) or, in a 32-bit picture, transparent;
// a 16-bit RGB PNG's transparent colour is libpng's; a BMP whose rows start
// inside its palette or masks (read two ways) is refused.
TEST(DecoderProcess, APictureIsItsOwnPixelsOrRefusedEveryTimeItIsAsked) {
  using namespace decoderprocess;
  const QImage gradient = Gradient(200, 200);
  const QImage palette = gradient.convertToFormat(QImage::Format_Indexed8);
  const QByteArray bmp24 = Saved(gradient, "BMP");
  const QByteArray bmp8 = Saved(palette, "BMP");
  // The bottom `kept` rows of a picture, the rest as a reader leaves them.
  auto keepingRows = [](const QImage& image, int kept) {
    QImage shown = image.convertToFormat(image.format() == QImage::Format_Indexed8 ? QImage::Format_Indexed8
                                                                                   : QImage::Format_ARGB32);
    for (int y = 0; y < shown.height() - kept; ++y) {
      std::fill_n(shown.scanLine(y), shown.bytesPerLine(), '\0');
    }
    return shown.convertToFormat(QImage::Format_ARGB32);
  };
  const KeyedPng keyed = Rgb16KeyedPng(TrnsChunk(Trns(kKeyA)), kKeyA);
  const QImage topDown = Gradient(64, 48);
  // Its rows as they are, top row first: a negative height.
  QByteArray topDownBmp = Saved(topDown.mirrored(), "BMP");
  topDownBmp.replace(22, 4, Le32(static_cast<quint32>(-48)));
  const CutGif gif = GifCutAfter(64, 20);
  QVector<QRgb> grey;
  for (int i = 0; i < 256; ++i) grey.append(qRgb(i, i, i));
  const QByteArray masks = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
  QByteArray red565;
  for (int i = 0; i < 16 * 16; ++i) red565 += Le16(0xF800);
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(qRgb(0xF8, 0, 0));
  // Runs from the bottom row up: a line's end (00 00), the bitmap's (00 01),
  // a delta (00 02 dx dy).
  const RlePicture rle8Cut = Rle(8, QByteArray("\x40\x05\x00\x00\x20\x09", 6), {{63, 0, 64, 5, 5}, {62, 0, 32, 9, 9}});
  const RlePicture rle8Ended = Rle(8, QByteArray("\x00\x01", 2), {});
  const RlePicture rle8Delta = Rle(8, QByteArray("\x04\x07\x00\x02\x10\x02\x04\x08\x00\x01", 10),
                                   {{63, 0, 4, 7, 7}, {61, 20, 4, 8, 8}});
  const RlePicture rle4Cut = Rle(4, QByteArray("\x40\x12\x00\x00\x20\x34", 6), {{63, 0, 64, 1, 2}, {62, 0, 32, 3, 4}});
  const RlePicture rle4Ended = Rle(4, QByteArray("\x08\x56\x00\x01", 4), {{63, 0, 8, 5, 6}});
  const RlePicture rle4Delta = Rle(4, QByteArray("\x04\x78\x00\x02\x10\x02\x04\x9A\x00\x01", 10),
                                   {{63, 0, 4, 7, 8}, {61, 20, 4, 9, 10}});
  const struct {
    const char* name;
    QByteArray bytes;
    QImage expected;  // null: refused
    bool alpha;       // the answer is ARGB32
  } cases[] = {
      {"png_16_bit_rgb_with_a_transparent_colour", keyed.bytes, keyed.shown, true},
      {"png_16_bit_rgb_with_two_transparent_colours",
       Rgb16KeyedPng(TrnsChunk(Trns(kKeyA)) + TrnsChunk(Trns(kKeyB)), kKeyA).bytes, keyed.shown, true},
      {"png_16_bit_rgb_with_a_short_trns_first",
       Rgb16KeyedPng(TrnsChunk(Trns(kKeyB).left(4)) + TrnsChunk(Trns(kKeyA)), kKeyA).bytes, keyed.shown, true},
      {"png_16_bit_rgb_with_a_bad_crc_trns_first",
       Rgb16KeyedPng(TrnsChunk(Trns(kKeyB), false) + TrnsChunk(Trns(kKeyA)), kKeyA).bytes, keyed.shown, true},
      {"png_16_bit_rgb_with_a_lone_bad_crc_trns", Rgb16KeyedPng(TrnsChunk(Trns(kKeyA), false), nullptr).bytes,
       Rgb16KeyedPng(QByteArray(), nullptr).shown, false},
      {"ico_holding_a_16_bit_png_with_a_transparent_colour", testsupport::Icon(keyed.bytes, 1), keyed.shown, true},
      {"cur_holding_a_16_bit_png_with_a_transparent_colour", testsupport::Icon(keyed.bytes, 2), keyed.shown, true},
      {"bmp_24_bit_whole", bmp24, gradient.convertToFormat(QImage::Format_ARGB32), false},
      {"bmp_24_bit_cut_to_half", BmpKeepingRows(bmp24, 200, 100), keepingRows(gradient, 100), true},
      {"bmp_24_bit_cut_to_nine_tenths", BmpKeepingRows(bmp24, 200, 180), keepingRows(gradient, 180), true},
      {"bmp_8_bit_cut_to_half", BmpKeepingRows(bmp8, 200, 100), keepingRows(palette, 100), false},
      {"bmp_top_down", topDownBmp, topDown.convertToFormat(QImage::Format_ARGB32), false},
      {"rle8_cut_short", rle8Cut.bytes, rle8Cut.shown, false},
      {"rle8_ending_at_once", rle8Ended.bytes, rle8Ended.shown, false},
      {"rle8_with_a_delta", rle8Delta.bytes, rle8Delta.shown, false},
      {"rle4_cut_short", rle4Cut.bytes, rle4Cut.shown, false},
      {"rle4_ending_early", rle4Ended.bytes, rle4Ended.shown, false},
      {"rle4_with_a_delta", rle4Delta.bytes, rle4Delta.shown, false},
      {"bmp_rows_offset_inside_its_palette",
       Bmp(16, 16, 8, 0, 256, BmpPalette(grey), QByteArray(8 * 16, '\x80'), 54), QImage(), false},
      {"bmp_rows_offset_inside_its_masks", Bmp(16, 16, 16, 3, 0, masks, QByteArray(16 * 32, '\x40'), 54), QImage(),
       false},
      // Qt's reader scales a channel of more than 8 bits to nothing.
      {"bmp_masks_of_5_6_5_bits", Bmp(16, 16, 16, 3, 0, masks, red565), red, false},
      {"bmp_masks_of_10_bits", Bmp(16, 16, 32, 3, 0, Le32(0x3FF00000) + Le32(0x000FFC00) + Le32(0x000003FF),
                                   QByteArray(16 * 64, '\x40')),
       QImage(), false},
      {"bmp_a_green_mask_of_10_bits", Bmp(16, 16, 16, 3, 0, Le32(0xE000) + Le32(0x1FF8) + Le32(0x0007),
                                          QByteArray(16 * 32, '\x40')),
       QImage(), false},
      {"bmp_v4_an_alpha_mask_of_10_bits",
       BmpV4(16, 16, 32, {0x000000FF, 0x0000FF00, 0x003F0000, 0xFFC00000}, QByteArray(16 * 64, '\x40')), QImage(),
       false},
      {"gif_cut_short", gif.bytes, gif.shown, true},
  };
  const struct {
    const char* name;
    std::vector<std::string> environment;
    bool fresh;  // a decoder of its own for each picture, asked nothing before
  } ways[] = {
      {"after_bright_pictures", {}, false},
      {"in_a_fresh_decoder", {}, true},
      {"heap_filled_by_85", {"MALLOC_PERTURB_=85"}, false},
      {"heap_filled_by_170", {"MALLOC_PERTURB_=170"}, false},
      {"heap_filled_by_204", {"MALLOC_PERTURB_=204"}, false},
  };
  std::vector<std::unique_ptr<DecoderProcess>> decoders;
  for (const auto& way : ways) {
    decoders.push_back(way.fresh ? nullptr : std::make_unique<DecoderProcess>(way.environment));
    if (decoders.back()) {
      ASSERT_TRUE(decoders.back()->ready()) << way.name;
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size = c.expected.isNull() ? QSize(16, 16) : c.expected.size();
    DecoderAnswer first;
    for (std::size_t w = 0; w < std::size(ways); ++w) {
      SCOPED_TRACE(ways[w].name);
      const std::unique_ptr<DecoderProcess> fresh =
          ways[w].fresh ? std::make_unique<DecoderProcess>(ways[w].environment) : nullptr;
      DecoderProcess& decoder = fresh ? *fresh : *decoders[w];
      ASSERT_TRUE(decoder.ready());
      if (!ways[w].fresh) {
        for (const QByteArray& bright : decoderdriver::BrightPictures(size, qRgb(250, 250, 10))) {
          ASSERT_EQ(decoder.Decode(bright).status, decoderprotocol::kDecoded);
        }
      }
      const DecoderAnswer answer = decoder.Decode(c.bytes);
      if (w == 0) first = answer;
      EXPECT_EQ(answer, first);
      if (c.expected.isNull()) {
        EXPECT_EQ(answer.status, decoderprotocol::kNoPicture);
        continue;
      }
      EXPECT_EQ(answer.status, decoderprotocol::kDecoded);
      if (answer.status != decoderprotocol::kDecoded) continue;
      EXPECT_EQ(answer.image.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      // An opaque picture comes as RGB32: compared as ARGB32, the same pixels.
      EXPECT_TRUE(SamePixels(answer.image.convertToFormat(QImage::Format_ARGB32), c.expected));
    }
  }
}

// A picture's answer is the same in a fresh decoder and after a picture
// shown smaller (which Qt scales on its thread pool), with the processor
// count the decoder sees as it is and far higher: no thread is started for
// a picture, and none costs a later picture its allowance.
TEST(DecoderProcess, AnAnswerIsTheSameInAFreshDecoderAfterOthersAndOnAnyProcessorCount) {
  using namespace decoderprocess;
  const QByteArray scaled = Saved(Gradient(2000, 2000), "PNG");
  // The coefficients of every block kept: near the allowance.
  const QByteArray heavy = testsupport::ProgressiveCmykJpeg(6000, 6666, 1);
  const QSize shown(100, 100);
  DecoderAnswer scaledFresh, heavyFresh;
  {
    DecoderProcess fresh;
    ASSERT_TRUE(fresh.ready());
    scaledFresh = fresh.Decode(scaled, shown);
  }
  {
    DecoderProcess fresh;
    ASSERT_TRUE(fresh.ready());
    heavyFresh = fresh.Decode(heavy, shown);
  }
  ASSERT_EQ(scaledFresh.status, decoderprotocol::kDecoded);
  EXPECT_EQ(scaledFresh.image.size(), shown);
  EXPECT_EQ(heavyFresh.status, decoderprotocol::kDecoded);

  const std::string manyProcessors = testsupport::BinDir() + "/libquorvane_sixty_four_processors.so";
  for (const std::string& preload : {std::string(), manyProcessors}) {
    SCOPED_TRACE(preload.empty() ? "this machine's processors" : "64 processors");
    DecoderProcess decoder(preload.empty() ? std::vector<std::string>()
                                           : std::vector<std::string>{"LD_PRELOAD=" + preload});
    ASSERT_TRUE(decoder.ready());
    const int threads = decoder.Threads();
    ASSERT_GT(threads, 0);
    for (int time = 0; time < 2; ++time) {
      EXPECT_EQ(decoder.Decode(scaled, shown), scaledFresh);
      EXPECT_EQ(decoder.Threads(), threads);
      EXPECT_EQ(decoder.Decode(heavy, shown), heavyFresh);
    }
  }
}

// A 16-bit picture within the limits at its full size decodes at a smaller
// shown size too: it is made 8-bit before it is scaled.
TEST(DecoderProcess, APictureShownSmallerIsDecodedWhereItsFullSizeIs) {
  using namespace decoderprocess;
  // 8 bytes a pixel: 288 MB decoded, its 8-bit form half that.
  const QByteArray png = WholePng16(6000, 6000);
  DecoderAnswer whole, smaller;
  {
    DecoderProcess decoder;
    ASSERT_TRUE(decoder.ready());
    whole = decoder.Decode(png, QSize(), false);
  }
  {
    DecoderProcess decoder;
    ASSERT_TRUE(decoder.ready());
    smaller = decoder.Decode(png, QSize(100, 100));
  }
  EXPECT_EQ(whole.status, decoderprotocol::kDecoded);
  ASSERT_EQ(smaller.status, decoderprotocol::kDecoded);
  EXPECT_EQ(smaller.image.size(), QSize(100, 100));
  EXPECT_EQ(smaller.image.pixel(50, 50), 0u);  // transparent black, as the file holds
}

// A photo tagged with an orientation comes back turned, at the size that
// covers the size shown in its turned form, and declares its turned size.
TEST(DecoderProcess, APhotoComesBackTurnedAsItsOrientationSays) {
  using namespace decoderprocess;
  // Stored 400 x 200: the left half red, the right half blue.
  QImage stored(400, 200, QImage::Format_RGB32);
  stored.fill(Qt::blue);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
  }
  const struct {
    const char* name;
    int orientation;
    QSize shown;
    QSize made;
    QSize declared;
    QPointF red, blue;  // where each half is seen, as parts of the width and height
  } cases[] = {
      {"upright", 1, QSize(), QSize(400, 200), QSize(400, 200), {0.25, 0.5}, {0.75, 0.5}},
      {"turned_180", 3, QSize(), QSize(400, 200), QSize(400, 200), {0.75, 0.5}, {0.25, 0.5}},
      {"turned_90", 6, QSize(), QSize(200, 400), QSize(200, 400), {0.5, 0.25}, {0.5, 0.75}},
      {"turned_270", 8, QSize(), QSize(200, 400), QSize(200, 400), {0.5, 0.75}, {0.5, 0.25}},
      {"turned_90_shown_smaller", 6, QSize(50, 100), QSize(50, 100), QSize(200, 400), {0.5, 0.25}, {0.5, 0.75}},
      {"upright_shown_smaller", 1, QSize(50, 100), QSize(200, 100), QSize(400, 200), {0.25, 0.5}, {0.75, 0.5}},
  };
  DecoderProcess decoder;
  ASSERT_TRUE(decoder.ready());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecoderAnswer answer = decoder.Decode(OrientedJpeg(stored, c.orientation), c.shown);
    ASSERT_EQ(answer.status, decoderprotocol::kDecoded);
    ASSERT_EQ(answer.image.size(), c.made);
    EXPECT_EQ(answer.declared, c.declared);
    const auto at = [&](const QPointF& part) {
      return answer.image.pixel(static_cast<int>(part.x() * c.made.width()), static_cast<int>(part.y() * c.made.height()));
    };
    EXPECT_GT(qRed(at(c.red)), 200);
    EXPECT_LT(qBlue(at(c.red)), 60);
    EXPECT_GT(qBlue(at(c.blue)), 200);
    EXPECT_LT(qRed(at(c.blue)), 60);
  }
}

// An animation asked for its frames comes frame by frame as Qt's reader
// composes them, each with the delay it gives, then how often it plays
// again; asked as a still, its first frame; asked for fewer pixels than its
// frames hold, the frames that fit and then word that it was cut; anything
// but a GIF, its one picture.
TEST(DecoderProcess, AnAnimationComesFrameByFrameAsItsReaderComposesIt) {
  using namespace decoderprocess;
  const QSize screen(40, 30);
  std::vector<testsupport::GifFrame> frames(3);
  for (int i = 0; i < 3; ++i) {
    QImage pixels(i == 0 ? screen : QSize(10, 8), QImage::Format_Indexed8);
    pixels.setColorTable({qRgb(200, 30 * i, 10), qRgb(10, 200, 30 * i), qRgb(40, 40, 40)});
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, static_cast<uint>((x + y + i) % 3));
    }
    frames[i].pixels = pixels;
    frames[i].at = QPoint(5 * i, 4 * i);
    frames[i].delayCs = 4 + 3 * i;
    frames[i].transparent = i == 0 ? -1 : 2;
  }
  const QByteArray gif = testsupport::AnimatedGif(screen, frames, 2);
  std::vector<QImage> read;
  std::vector<int> delays;
  {
    QBuffer device;
    device.setData(gif);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "gif");
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
      read.push_back(frame.convertToFormat(QImage::Format_ARGB32));
      delays.push_back(reader.nextImageDelay());
    }
  }
  ASSERT_EQ(read.size(), 3u);
  const long long pixels = static_cast<long long>(screen.width()) * screen.height();
  const struct {
    const char* name;
    QByteArray bytes;
    long long animationPixels;
    std::size_t frames;
    int end;
    int loops;
  } cases[] = {
      {"asked_for_its_frames", gif, ImageUtils::kMaxPicturePixels, 3, protocol::kEnd, 2},
      {"asked_as_a_still", gif, 0, 1, protocol::kEnd, 0},
      {"more_frames_than_asked_for", gif, pixels * 5 / 2, 2, protocol::kCut, 0},
      {"no_gif", Saved(Gradient(20, 10), "PNG"), ImageUtils::kMaxPicturePixels, 1, protocol::kEnd, 0},
  };
  DecoderProcess decoder;
  ASSERT_TRUE(decoder.ready());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecoderAnswer answer = decoder.Decode(c.bytes, QSize(), true, c.animationPixels);
    ASSERT_EQ(answer.status, protocol::kDecoded);
    EXPECT_EQ(1 + answer.later.size(), c.frames);
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(answer.loops, c.loops);
    if (!c.bytes.startsWith("GIF")) continue;
    ASSERT_LE(answer.later.size() + 1, read.size());
    EXPECT_EQ(answer.image.convertToFormat(QImage::Format_ARGB32), read[0]);
    for (std::size_t i = 0; i < answer.later.size(); ++i) EXPECT_EQ(answer.later[i], read[i + 1]) << i;
    EXPECT_EQ(answer.delays, std::vector<int>(delays.begin(), delays.begin() + static_cast<long>(c.frames)));
  }
}
