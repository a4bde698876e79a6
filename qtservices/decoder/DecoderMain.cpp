// quorvane-decoder: decodes the pictures the client's library hands it over
// descriptor 3, one at a time, under this process's own memory and processor
// limits, and hands back plain 32-bit pixels no larger than the picture is
// shown. A picture that breaks a limit ends this process; the client then
// refuses it and starts another.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QSemaphore>
#include <QThreadPool>

#include "DecoderProtocol.h"
#include "FileFixes.h"
#include "PictureHeaders.h"
#include "PipedBytes.h"

namespace {

using namespace decoderprotocol;

// Reads or writes all `size` bytes; false once the client is gone. A
// descriptor that comes with what is read goes to `*fd` (given, -1), one
// given to send goes with the first byte sent.
bool Move(int fd, bool writing, void* data, std::size_t size, int* passed = nullptr) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = writing ? pipedbytes::SendWith(fd, at, size, passed ? *passed : -1, 0)
                              : pipedbytes::ReceiveWith(fd, at, size, passed, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (writing) passed = nullptr;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
bool ReadAll(int fd, void* data, std::size_t size, int* passed = nullptr) {
  return Move(fd, false, data, size, passed);
}
bool WriteAll(int fd, const void* data, std::size_t size, int passed = -1) {
  return Move(fd, true, const_cast<void*>(data), size, passed >= 0 ? &passed : nullptr);
}

// The address space this process holds now.
rlim_t AddressSpace() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

rlim_t ProcessorSecondsUsed() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return static_cast<rlim_t>(std::ceil(seconds));
}

bool SetLimit(int resource, rlim_t soft) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return false;
  if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) soft = limit.rlim_max;
  limit.rlim_cur = soft;
  return setrlimit(resource, &limit) == 0;
}

bool WithinLimits(const QSize& size, const Request& request) {
  return size.isValid() && size.width() <= request.maxSide && size.height() <= request.maxSide &&
         static_cast<long long>(size.width()) * size.height() <= request.maxPixels;
}

// What covers the size shown, or the picture's own size when that is no larger.
QSize Cover(const QSize& size, const QSize& shown) {
  if (!shown.isValid() || shown.isEmpty()) return size;
  const QSize cover = size.scaled(shown, Qt::KeepAspectRatioByExpanding);
  return cover.width() < size.width() && cover.height() < size.height() ? cover : size;
}

// A picture as it is read: its reader stays for an animation's later frames.
struct Picture {
  QByteArray data;
  QBuffer device;
  std::unique_ptr<QImageReader> reader;
  // Whether later frames may follow: a GIF read at its own size.
  bool animates = false;
  // Its first frame as the reader composed it: the later are compared to it.
  QImage raw;
  int delayMs = 0;  // the frame read last shows this long
};

Reply Decode(const QByteArray& bytes, const Request& request, Picture* picture, QImage* out) {
  Reply reply{request.id, kNoPicture, 0, 0, 0, 0, kRgb32};
  // The format is the one the header reader tells, and only that format's
  // reader of Qt's reads it.
  const pictureheaders::Header header = pictureheaders::Read(bytes, true);
  if (header.status != pictureheaders::Header::kKnown) return reply;
  picture->data = bytes;
  QByteArray format = pictureheaders::FormatName(header.format);
  decoderfixes::Rgb16Key key;
  // An icon whose first entry is a PNG is that PNG to Qt's reader.
  if (header.png.at >= 0) {
    picture->data = decoderfixes::WithoutRgb16Key(
        bytes.mid(static_cast<int>(header.png.at), static_cast<int>(header.png.length)), &key);
    format = "png";
  }
  picture->device.setData(picture->data);
  picture->device.open(QIODevice::ReadOnly);
  picture->reader = std::make_unique<QImageReader>(&picture->device, format);
  QImageReader& reader = *picture->reader;
  reader.setDecideFormatFromContent(false);
  // A photo's orientation: every size below, the limits and the cover, is the turned one.
  reader.setAutoTransform(true);
  QSize declared = header.size;
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (turned) declared.transpose();
  reply.declaredWidth = declared.width();
  reply.declaredHeight = declared.height();
  if (!WithinLimits(declared, request)) {
    reply.status = kTooLarge;
    return reply;
  }
  const QSize shown(request.shownWidth, request.shownHeight);
  reply.status = kBroken;
  // A JPEG is scaled while it is decoded, before it is turned.
  const QSize cover = Cover(declared, shown);
  if (cover != declared && header.format == pictureheaders::Format::kJpeg) {
    reader.setScaledSize(turned ? cover.transposed() : cover);
  }
  QImage image = reader.read();
  if (image.isNull()) return reply;
  picture->delayMs = reader.nextImageDelay();
  if (header.format == pictureheaders::Format::kGif) picture->raw = image;
  decoderfixes::ShowUnwrittenAsTransparent(&image);
  decoderfixes::ApplyRgb16Key(key, &image);
  // An icon or a GIF may come out larger than its header said.
  if (!WithinLimits(image.size(), request)) {
    reply.status = kTooLarge;
    reply.declaredWidth = image.width();
    reply.declaredHeight = image.height();
    return reply;
  }
  // Eight bits a channel whatever the file held (16-bit, CMYK, a palette),
  // before any scaling: Qt scales a 16-bit picture through a 16-bit copy of
  // it, which would make a picture shown smaller cost more than shown whole.
  const bool alpha = image.hasAlphaChannel();
  const QSize target = Cover(image.size(), shown);
  picture->animates = header.format == pictureheaders::Format::kGif && target == image.size();
  if (target != image.size()) {
    // Premultiplied, as Qt's smooth scaling takes it, so it makes no copy of
    // its own; in place where Qt can (a 16-bit picture's own memory).
    image = std::move(image).convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!image.isNull()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  image = std::move(image).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return reply;
  reply.status = kDecoded;
  reply.width = image.width();
  reply.height = image.height();
  reply.format = alpha ? kArgb32 : kRgb32;
  *out = image;
  return reply;
}

// The rectangle in which `frame` differs from `before` (the same size and
// format), by their bytes.
QRect Differing(const QImage& frame, const QImage& before) {
  const int width = frame.width();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  int top = -1, bottom = -1, left = width, right = -1;
  for (int y = 0; y < frame.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(frame.constScanLine(y));
    const auto* b = reinterpret_cast<const quint32*>(before.constScanLine(y));
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = width - 1;
    while (a[last] == b[last]) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// An animation's next frame as its reader composes it; null at its end.
// `odd` is set for a frame that cannot follow the one before (another size
// or format: its reader's canvas changed).
QImage NextFrame(Picture* picture, const QImage& before, bool* odd) {
  QImage frame = picture->reader->read();
  if (frame.isNull()) return frame;
  picture->delayMs = picture->reader->nextImageDelay();
  *odd = frame.size() != before.size() || frame.format() != before.format() || frame.depth() != 32;
  return frame;
}

// The part `rect` of an animation's frame as its reader composed it, as the
// answer shows it: with alpha, what the reader left unwritten transparent.
QImage Part(const QImage& frame, const QRect& rect) {
  QImage part = frame.copy(rect);
  decoderfixes::ShowUnwrittenAsTransparent(&part);
  return std::move(part).convertToFormat(QImage::Format_ARGB32);
}

// The request's file: `length` bytes read from the pipe `fd` into this
// process's own memory; null when fewer come.
QByteArray ReadFile(int fd, std::uint32_t length) {
  if (fd < 0 || length == 0) return QByteArray();
  QByteArray bytes(static_cast<int>(length), Qt::Uninitialized);
  char* at = bytes.data();
  std::size_t left = length;
  while (left > 0) {
    const ssize_t n = ::read(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return QByteArray();
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return bytes;
}

// A frame, and the pixels of its part `rect` (none where it is empty) of
// `image` through a pipe passed with it, spliced from where they lie; back
// once the client has closed its end of the pipe (read them, or taken
// none), as the pipe holds this memory's pages till then. False once the
// client is gone.
bool SendFrame(int channel, const QImage& image, const QRect& rect, int delayMs) {
  const Frame frame{kPixels, delayMs, 0, rect.x(), rect.y(), rect.width(), rect.height()};
  if (rect.isEmpty()) return WriteAll(channel, &frame, sizeof frame);
  const auto* at = reinterpret_cast<const char*>(image.constBits());
  auto left = static_cast<std::size_t>(image.sizeInBytes());
  int ends[2];
  if (!pipedbytes::Open(ends, left)) return false;
  const bool sent = WriteAll(channel, &frame, sizeof frame, ends[0]);
  // The client's end only: its close is what tells that the pages are read.
  ::close(ends[0]);
  while (sent && left > 0) {
    const ssize_t n = pipedbytes::Splice(ends[1], at, left);
    if (n < 0 && errno == EINTR) continue;
    // A client that closed its end takes no more of them.
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  pollfd closed{ends[1], 0, 0};
  while (sent && ::poll(&closed, 1, -1) <= 0) {
  }
  ::close(ends[1]);
  return sent;
}

// Answers one request; false once the client is gone.
bool Answer(int channel, const Request& request, const QByteArray& bytes) {
  Picture picture;
  QImage first;
  Reply reply = Decode(bytes, request, &picture, &first);
  if (reply.status != kDecoded) return WriteAll(channel, &reply, sizeof reply);
  const int firstDelay = picture.delayMs;
  // An animation is every frame at the picture's own size, with alpha, each
  // but the first sent where it changed; a second frame tells that it is
  // one. Its frames are compared as its reader composed them.
  bool odd = false;
  QImage before = picture.raw;
  QImage next;
  if (request.maxAnimationPixels > 0 && picture.animates) next = NextFrame(&picture, before, &odd);
  const bool animation = !next.isNull();
  if (animation) {
    first = std::move(first).convertToFormat(QImage::Format_ARGB32);
    reply.format = kArgb32;
  }
  const QSize size = first.size();
  if (!WriteAll(channel, &reply, sizeof reply) || !SendFrame(channel, first, QRect(QPoint(), size), firstDelay)) {
    return false;
  }
  first = QImage();
  Frame end{kEnd, 0, 0, 0, 0, 0, 0};
  const long long pixels = static_cast<long long>(size.width()) * size.height();
  for (long long frames = 2; !next.isNull(); ++frames) {
    if (odd || frames > kMaxFrames || frames * pixels > request.maxAnimationPixels) {
      end.kind = kCut;
      break;
    }
    const QRect changed = Differing(next, before);
    before = next;
    if (!SendFrame(channel, changed.isEmpty() ? QImage() : Part(before, changed), changed, picture.delayMs)) {
      return false;
    }
    next = NextFrame(&picture, before, &odd);
  }
  if (animation && end.kind == kEnd) end.loops = picture.reader->loopCount();
  return WriteAll(channel, &end, sizeof end);
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  const int channel = kChannelFd;
  if (fcntl(channel, F_GETFD) < 0) {
    std::fprintf(stderr, "%s: started by the client only\n", kProgramName);
    return 2;
  }
  // One heap: every other arena would reserve its own address space.
  mallopt(M_ARENA_MAX, 1);
  // A client that closes a pipe of pixels takes no more of them; its end is told by the socket.
  std::signal(SIGPIPE, SIG_IGN);
  qInstallMessageHandler(Quiet);
  QCoreApplication app(argc, argv);
  // The plug-ins are loaded now, while the address space is still free.
  for (const char* format : {"png", "jpeg", "gif", "bmp", "ico"}) {
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader(&empty, format).canRead();
  }
  // Qt scales and converts on its global pool, by default a thread a
  // processor, each with a stack of its own: one thread, started now and kept,
  // so that its stack is inside what the allowance is counted from and no
  // answer depends on the processor count or on the pictures before it.
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);
  QSemaphore started;
  pool->start([&started] { started.release(); });
  started.acquire();
  // The picture libraries' own complaints about a file are no news.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
  if (!SetLimit(RLIMIT_AS, AddressSpace() + kMemoryAllowance)) return 3;
  // No core files of a picture that ran out of time.
  SetLimit(RLIMIT_CORE, 0);
  if (!WriteAll(channel, &kHello, sizeof kHello)) return 0;

  for (;;) {
    Request request{};
    int file = -1;
    if (!ReadAll(channel, &request, sizeof request, &file)) return 0;
    if (request.length > kMaxRequestBytes) return 4;
    const QByteArray bytes = ReadFile(file, request.length);
    if (file >= 0) ::close(file);
    if (bytes.isNull()) return 4;
    // Each picture gets its own processor seconds; past them the kernel ends us.
    SetLimit(RLIMIT_CPU, ProcessorSecondsUsed() + kCpuSecondsPerPicture);
    if (!Answer(channel, request, bytes)) return 0;
  }
}
