// quorvane-decoder itself, one process driven over its descriptor 3 as the
// client drives it: its answer is the picture's own, whatever it decoded
// before and however many processors it sees.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QPointF>
#include <QtEndian>

#include "../decoder/DecoderProtocol.h"
#include "platform/Processes.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace decoderprocess {

namespace protocol = decoderprotocol;

struct DecoderAnswer {
  int status = -1;  // -1: none came (the decoder ended, or kept still)
  QSize declared;
  QImage image;
  bool operator==(const DecoderAnswer& other) const {
    return status == other.status && declared == other.declared && image == other.image;
  }
};

std::ostream& operator<<(std::ostream& out, const DecoderAnswer& answer) {
  return out << "status " << answer.status << ", declared " << answer.declared.width() << "x"
             << answer.declared.height() << ", " << answer.image.width() << "x" << answer.image.height();
}

// One decoder, started fresh; `preload` names a library it loads first.
class DecoderProcess {
 public:
  explicit DecoderProcess(const std::string& preload = std::string()) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    platform::process::SpawnOptions options;
    options.new_session = false;
    options.channel_fd = pair[1];
    const std::string program = testsupport::BinDir() + "/" + protocol::kProgramName;
    const bool started = preload.empty()
                             ? platform::process::Spawn(program, {}, options, nullptr, &pid_)
                             : platform::process::Spawn("env", {"LD_PRELOAD=" + preload, program}, options, nullptr, &pid_);
    ::close(pair[1]);
    fd_ = pair[0];
    std::uint32_t hello = 0;
    ready_ = started && Move(false, &hello, sizeof hello) && hello == protocol::kHello;
  }
  ~DecoderProcess() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (fd_ >= 0) ::close(fd_);
  }
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  bool ready() const { return ready_; }

  // `pixels` false: the verdict only, and the decoder is done with.
  DecoderAnswer Decode(const QByteArray& bytes, const QSize& shown = QSize(), bool pixels = true) {
    DecoderAnswer answer;
    protocol::Request request{};
    request.shownWidth = shown.width() > 0 ? shown.width() : 0;
    request.shownHeight = shown.height() > 0 ? shown.height() : 0;
    request.maxSide = ImageUtils::kMaxPictureSide;
    request.maxPixels = ImageUtils::kMaxPicturePixels;
    request.length = static_cast<std::uint32_t>(bytes.size());
    protocol::Reply reply{};
    if (!ready_ || !Move(true, &request, sizeof request) ||
        !Move(true, const_cast<char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())) ||
        !Move(false, &reply, sizeof reply)) {
      return answer;
    }
    answer.declared = QSize(reply.declaredWidth, reply.declaredHeight);
    if (reply.status == protocol::kDecoded && !pixels) ready_ = false;
    if (reply.status == protocol::kDecoded && pixels) {
      QImage image(reply.width, reply.height,
                   reply.format == protocol::kArgb32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (image.isNull() || !Move(false, image.bits(), static_cast<std::size_t>(image.sizeInBytes()))) return answer;
      answer.image = image;
    }
    answer.status = reply.status;
    return answer;
  }

  // Its threads, as the kernel counts them.
  int Threads() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
  }

 private:
  // A decoder that keeps still past the suite's wait limit has failed.
  bool Move(bool sending, void* data, std::size_t size) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::WaitLimit();
    auto* at = static_cast<char*>(data);
    while (size > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{fd_, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
      if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t moved =
          sending ? ::send(fd_, at, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv(fd_, at, size, MSG_DONTWAIT);
      if (moved < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (moved <= 0) return false;
      at += moved;
      size -= static_cast<std::size_t>(moved);
    }
    return true;
  }

  int fd_ = -1;
  int pid_ = 0;
  bool ready_ = false;
};

QByteArray Saved(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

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

// A 16-bit RGB PNG (colour type 2) of 32 x 4 whose every third pixel is the
// tRNS chunk's colour, and what it shows: each sample a multiple of 257, so
// its 8-bit value is exact.
struct KeyedPng {
  QByteArray bytes;
  QImage shown;
};
KeyedPng Rgb16KeyedPng() {
  const int width = 32, height = 4;
  const quint16 key[3] = {0x1111, 0x2222, 0x3333};
  QByteArray rows;
  KeyedPng png{QByteArray(), QImage(width, height, QImage::Format_ARGB32)};
  for (int y = 0; y < height; ++y) {
    rows.append('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      // The key, a colour beside it (its blue one step off), and others.
      quint16 rgb[3] = {key[0], key[1], key[2]};
      if (x % 3 == 1) rgb[2] = 0x3434;
      if (x % 3 == 2) {
        rgb[0] = static_cast<quint16>(257 * (x * 8));
        rgb[1] = static_cast<quint16>(257 * (255 - y * 40));
        rgb[2] = 0xFFFF;
      }
      for (const quint16 sample : rgb) rows += Be16(sample);
      png.shown.setPixel(x, y, qRgba(rgb[0] / 257, rgb[1] / 257, rgb[2] / 257, x % 3 == 0 ? 0 : 255));
    }
  }
  const QByteArray trns = Be16(key[0]) + Be16(key[1]) + Be16(key[2]);
  png.bytes = PngOf(testsupport::PngHeader(width, height, 16, 2), testsupport::hugepicture::Chunk("tRNS", trns),
                    qCompress(rows, 9).mid(4));
  return png;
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

// Pictures Qt's readers on this system would hand back partly unwritten:
// each comes back as its own pixels, or refused, both times it is asked,
// with another picture decoded between.
TEST(DecoderProcess, APictureIsItsOwnPixelsOrRefusedEveryTimeItIsAsked) {
  using namespace decoderprocess;
  const KeyedPng keyed = Rgb16KeyedPng();
  const QImage gradient = Gradient(200, 200);
  QImage palette = gradient.convertToFormat(QImage::Format_Indexed8);
  const QByteArray bmp24 = Saved(gradient, "BMP");
  const QByteArray bmp8 = Saved(palette, "BMP");
  const struct {
    const char* name;
    QByteArray bytes;
    QImage expected;  // null: refused
  } cases[] = {
      {"png_16_bit_rgb_with_a_transparent_colour", keyed.bytes, keyed.shown},
      {"bmp_24_bit_whole", bmp24, gradient.convertToFormat(QImage::Format_ARGB32)},
      {"bmp_24_bit_cut_to_half", bmp24.left(bmp24.size() / 2), QImage()},
      {"bmp_24_bit_cut_to_nine_tenths", bmp24.left(bmp24.size() * 9 / 10), QImage()},
      {"bmp_8_bit_cut_to_half", bmp8.left(bmp8.size() / 2), QImage()},
  };
  // Solid pictures of the same size: what an unwritten row would show.
  QImage solid(200, 200, QImage::Format_RGB32);
  solid.fill(qRgb(10, 200, 30));
  const QByteArray between = Saved(solid, "BMP");
  DecoderProcess decoder;
  ASSERT_TRUE(decoder.ready());
  ASSERT_EQ(decoder.Decode(between).status, decoderprotocol::kDecoded);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int time = 0; time < 2; ++time) {
      SCOPED_TRACE(time == 0 ? "first" : "second");
      const DecoderAnswer answer = decoder.Decode(c.bytes);
      if (c.expected.isNull()) {
        EXPECT_EQ(answer.status, decoderprotocol::kBroken);
      } else {
        ASSERT_EQ(answer.status, decoderprotocol::kDecoded);
        // An opaque picture comes as RGB32: compared as ARGB32, the same pixels.
        EXPECT_TRUE(SamePixels(answer.image.convertToFormat(QImage::Format_ARGB32), c.expected));
      }
      ASSERT_EQ(decoder.Decode(between).status, decoderprotocol::kDecoded);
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
    DecoderProcess decoder(preload);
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
