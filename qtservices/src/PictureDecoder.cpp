#include "PictureDecoder.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../decoder/DecoderProtocol.h"
#include "base/ProgramLog.h"
#include "platform/Processes.h"
#include "qtservices/ImageUtils.h"

namespace picturedecoder {
namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = decoderprotocol;

// Pictures decode at once side by side, each in its own decoder.
constexpr int kDecoders = 2;
// The most a picture's decoding may last, from its request to its pixels:
// 5 s, or the milliseconds the setting QUORVANE_PICTURE_TIME_MS gives.
std::chrono::milliseconds DecodeLimit() {
  static const std::chrono::milliseconds limit = [] {
    const char* text = std::getenv("QUORVANE_PICTURE_TIME_MS");
    char* end = nullptr;
    const long long value = text ? std::strtoll(text, &end, 10) : 0;
    return std::chrono::milliseconds(text && end != text && *end == '\0' && value > 0 ? value : 5000);
  }();
  return limit;
}
// A decoder that has not said it is ready by then never will.
constexpr std::chrono::seconds kStartLimit{30};

std::string DecoderProgram() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Decode), &info) == 0 || !info.dli_fname) return std::string();
  std::string library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
  return folder + "/" + protocol::kProgramName;
}

// Moves `size` bytes within the deadline; false on its end, or when the
// other side is gone.
bool Transfer(int fd, bool sending, void* data, std::size_t size, Clock::time_point deadline, bool* late) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      *late = true;
      return false;
    }
    pollfd ready{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    const ssize_t moved = sending ? ::send(fd, at, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                  : ::recv(fd, at, size, MSG_DONTWAIT);
    if (moved < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (moved <= 0) return false;
    at += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return true;
}

class Decoder {
 public:
  ~Decoder() { End(); }

  // Ready for a request: a decoder that ended while idle is replaced silently.
  bool Ready() {
    if (m_fd >= 0) {
      pollfd idle{m_fd, POLLIN, 0};
      // An idle decoder sends nothing: anything readable is its end.
      if (::poll(&idle, 1, 0) != 0) End();
    }
    return m_fd >= 0 || Start();
  }

  Outcome Run(const uchar* bytes, qint64 size, const QSize& shownAt, const QString& name) {
    Outcome outcome;
    const auto limit = DecodeLimit();
    const Clock::time_point deadline = Clock::now() + limit;
    protocol::Request request{};
    if (shownAt.isValid() && !shownAt.isEmpty()) {
      request.shownWidth = shownAt.width();
      request.shownHeight = shownAt.height();
    }
    request.maxSide = ImageUtils::kMaxPictureSide;
    request.maxPixels = ImageUtils::kMaxPicturePixels;
    request.length = static_cast<std::uint32_t>(size);
    bool late = false;
    protocol::Reply reply{};
    bool ok = Transfer(m_fd, true, &request, sizeof request, deadline, &late) &&
              Transfer(m_fd, true, const_cast<uchar*>(bytes), static_cast<std::size_t>(size), deadline, &late) &&
              Transfer(m_fd, false, &reply, sizeof reply, deadline, &late);
    if (ok) {
      outcome.declared = QSize(reply.declaredWidth, reply.declaredHeight);
      if (reply.status == protocol::kNoPicture) {
        outcome.status = Outcome::kNoPicture;
        outcome.declared = QSize();
        return outcome;
      }
      if (reply.status == protocol::kTooLarge) {
        outcome.status = Outcome::kTooLarge;
        return outcome;
      }
      if (reply.status == protocol::kBroken) {
        WriteProgramLogNoMask(L"Picture refused: %s does not decode within the decoder's limits",
                              name.toStdWString().c_str());
        return outcome;
      }
      const QSize made(reply.width, reply.height);
      // Only what the limits allow is allocated here, whatever the decoder says.
      ok = reply.status == protocol::kDecoded && ImageUtils::PictureSizeWithinLimits(made) &&
           (reply.format == protocol::kRgb32 || reply.format == protocol::kArgb32);
      if (ok) {
        QImage image(made, reply.format == protocol::kArgb32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        ok = !image.isNull() && image.bytesPerLine() == made.width() * 4 &&
             Transfer(m_fd, false, image.bits(), static_cast<std::size_t>(image.sizeInBytes()), deadline, &late);
        if (ok) {
          outcome.status = Outcome::kDecoded;
          outcome.image = image;
          return outcome;
        }
      }
    }
    if (late) {
      WriteProgramLogNoMask(L"Picture refused: %s took longer than %lld ms to decode; decoder ended",
                            name.toStdWString().c_str(), static_cast<long long>(limit.count()));
    } else {
      WriteProgramLogNoMask(L"Picture refused: %s ended the decoder", name.toStdWString().c_str());
    }
    End();
    return outcome;
  }

 private:
  bool Start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    platform::process::SpawnOptions options;
    options.new_session = false;
    options.channel_fd = pair[1];
    const std::string program = DecoderProgram();
    int pid = 0;
    const bool started = !program.empty() && platform::process::Spawn(program, {}, options, nullptr, &pid);
    ::close(pair[1]);
    m_fd = pair[0];
    m_pid = started ? pid : 0;
    std::uint32_t hello = 0;
    bool late = false;
    if (!started || !Transfer(m_fd, false, &hello, sizeof hello, Clock::now() + kStartLimit, &late) ||
        hello != protocol::kHello) {
      WriteProgramLogNoMask(L"Picture decoder did not start: %s", std::wstring(program.begin(), program.end()).c_str());
      End();
      return false;
    }
    return true;
  }

  void End() {
    // Its reaper (platform::process::Spawn's) collects it.
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
    if (m_fd >= 0) ::close(m_fd);
    m_pid = 0;
    m_fd = -1;
  }

  int m_fd = -1;
  int m_pid = 0;
};

class Decoders {
 public:
  Decoders() {
    for (Decoder& decoder : m_decoders) m_idle.push_back(&decoder);
  }

  Outcome Decode(const uchar* bytes, qint64 size, const QSize& shownAt, const QString& name) {
    Decoder* decoder = Take();
    Outcome outcome;
    if (decoder->Ready()) outcome = decoder->Run(bytes, size, shownAt, name);
    Give(decoder);
    return outcome;
  }

 private:
  Decoder* Take() {
    std::unique_lock<std::mutex> lock(m_lock);
    // All of them start with the first picture: a page's pictures come together.
    if (!m_started) {
      m_started = true;
      for (Decoder& decoder : m_decoders) decoder.Ready();
    }
    m_freed.wait(lock, [this] { return !m_idle.empty(); });
    Decoder* decoder = m_idle.back();
    m_idle.pop_back();
    return decoder;
  }
  void Give(Decoder* decoder) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_idle.push_back(decoder);
    }
    m_freed.notify_one();
  }

  Decoder m_decoders[kDecoders];
  std::mutex m_lock;
  std::condition_variable m_freed;
  std::vector<Decoder*> m_idle;
  bool m_started = false;
};

}  // namespace

Outcome Decode(const uchar* bytes, qint64 size, const QSize& shownAt, const QString& name) {
  static_assert(kMaxBytes == decoderprotocol::kMaxRequestBytes, "the decoder reads what the client sends");
  Outcome outcome;
  if (size > kMaxBytes) {
    WriteProgramLogNoMask(L"Picture refused: %s holds %lld bytes, more than the decoder reads",
                          name.toStdWString().c_str(), static_cast<long long>(size));
    return outcome;
  }
  if (!bytes || size <= 0) {
    outcome.status = Outcome::kNoPicture;
    return outcome;
  }
  // Never destroyed: a worker may still decode while the process ends.
  static Decoders* decoders = new Decoders;
  return decoders->Decode(bytes, size, shownAt, name);
}

}  // namespace picturedecoder
