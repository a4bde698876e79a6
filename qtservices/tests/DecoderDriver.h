#pragma once
// One quorvane-decoder, started fresh and driven over its descriptor 3 as
// the client drives it: for the decoder's own tests and fuzz target.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include "../decoder/DecoderProtocol.h"
#include "../decoder/PipedBytes.h"
#include "platform/Processes.h"
#include "qtservices/ImageUtils.h"

namespace decoderdriver {

struct DecoderAnswer {
  int status = -1;  // -1: none came (the decoder ended, or kept still)
  QSize declared;
  QImage image;  // the first frame
  // An animation's later frames and every frame's delay; how it ended
  // (kEnd or kCut) and how often it plays again.
  std::vector<QImage> later;
  std::vector<int> delays;
  int end = -1;
  int loops = 0;
  bool operator==(const DecoderAnswer& other) const {
    return status == other.status && declared == other.declared && image == other.image && later == other.later &&
           delays == other.delays && end == other.end && loops == other.loops;
  }
  bool operator!=(const DecoderAnswer& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, const DecoderAnswer& answer) {
  return out << "status " << answer.status << ", declared " << answer.declared.width() << "x"
             << answer.declared.height() << ", " << answer.image.width() << "x" << answer.image.height()
             << " format " << answer.image.format();
}

// `image` as a file of `format` ("BMP", "PNG", ...).
inline QByteArray Saved(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Pictures of `size` in one bright colour, as 8-bit and 24-bit BMPs and a
// 16-bit PNG: asked of a decoder first, their buffers may be what the next
// picture's reader gets.
inline std::vector<QByteArray> BrightPictures(const QSize& size, QRgb colour) {
  QImage bright(size, QImage::Format_RGB32);
  bright.fill(colour);
  return {Saved(bright.convertToFormat(QImage::Format_Indexed8), "BMP"), Saved(bright, "BMP"),
          Saved(bright.convertToFormat(QImage::Format_RGBX64), "PNG")};
}

// `program` started with `environment` ("NAME=value") added to ours; a
// decoder that keeps still past `waitLimit` has failed.
class DecoderProcess {
 public:
  DecoderProcess(const std::string& program, const std::vector<std::string>& environment,
                 std::chrono::milliseconds waitLimit)
      : waitLimit_(waitLimit) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    platform::process::SpawnOptions options;
    options.new_session = false;
    options.channel_fd = pair[1];
    std::vector<std::string> args = environment;
    args.push_back(program);
    child_ = environment.empty() ? platform::process::SpawnChild(program, {}, options)
                                 : platform::process::SpawnChild("env", args, options);
    ::close(pair[1]);
    fd_ = pair[0];
    std::uint32_t hello = 0;
    ready_ = child_ && Move(false, &hello, sizeof hello) && hello == decoderprotocol::kHello;
  }
  ~DecoderProcess() {
    if (child_) child_->Signal(SIGKILL);
    if (fd_ >= 0) ::close(fd_);
  }
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  bool ready() const { return ready_; }

  // `pixels` false: the verdict only, and the decoder is done with.
  // `animationPixels`: an animation's frames are asked for, that many
  // pixels of them at most.
  DecoderAnswer Decode(const QByteArray& bytes, const QSize& shown = QSize(), bool pixels = true,
                       long long animationPixels = 0) {
    DecoderAnswer answer;
    decoderprotocol::Request request{};
    request.shownWidth = shown.width() > 0 ? shown.width() : 0;
    request.shownHeight = shown.height() > 0 ? shown.height() : 0;
    request.maxSide = ImageUtils::kMaxPictureSide;
    request.maxPixels = ImageUtils::kMaxPicturePixels;
    request.maxAnimationPixels = animationPixels;
    request.length = static_cast<std::uint32_t>(bytes.size());
    decoderprotocol::Reply reply{};
    // Its reading end kept here too, as the client keeps it: no SIGPIPE
    // whenever the decoder ends.
    int ends[2] = {-1, -1};
    const pipedbytes::Copy copy(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bool asked = pipedbytes::Open(ends, static_cast<std::size_t>(bytes.size()));
    int file = ends[0];
    asked = asked && Move(true, &request, sizeof request, &file) &&
            pipedbytes::MoveAll(ends[1], true, copy.data(), static_cast<std::size_t>(bytes.size()), fd_, Looks());
    const bool replied = ready_ && asked && Move(false, &reply, sizeof reply);
    for (const int end : ends) {
      if (end >= 0) ::close(end);
    }
    if (!replied) {
      ready_ = false;
      return answer;
    }
    answer.declared = QSize(reply.declaredWidth, reply.declaredHeight);
    if (reply.status == decoderprotocol::kDecoded && !pixels) ready_ = false;
    if (reply.status == decoderprotocol::kDecoded && pixels && !ReadFrames(reply, &answer)) {
      ready_ = false;
      return DecoderAnswer();
    }
    answer.status = reply.status;
    return answer;
  }

  // Its threads, as the kernel counts them.
  int Threads() const {
    if (!child_) return -1;
    std::ifstream status("/proc/" + std::to_string(child_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
  }

 private:
  // Each frame composed whole from the part of it that came, to the end.
  bool ReadFrames(const decoderprotocol::Reply& reply, DecoderAnswer* answer) {
    const QImage::Format format =
        reply.format == decoderprotocol::kArgb32 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage composed(reply.width, reply.height, format);
    for (;;) {
      decoderprotocol::Frame frame{};
      int fd = -1;
      const bool read = Move(false, &frame, sizeof frame, &fd);
      const QRect part(frame.x, frame.y, frame.width, frame.height);
      std::vector<char> pixels(static_cast<std::size_t>(part.width()) * part.height() * 4);
      const bool came = read && (part.isEmpty() || pipedbytes::Receive(fd, pixels.data(), pixels.size(), Looks()));
      if (fd >= 0) ::close(fd);
      if (!read) return false;
      if (frame.kind != decoderprotocol::kPixels) {
        answer->end = frame.kind;
        answer->loops = frame.loops;
        return !answer->image.isNull();
      }
      if (!came || (!part.isEmpty() && !composed.rect().contains(part))) return false;
      for (int y = 0; y < part.height(); ++y) {
        std::memcpy(composed.scanLine(part.y() + y) + part.x() * 4, pixels.data() + y * part.width() * 4,
                    static_cast<std::size_t>(part.width()) * 4);
      }
      (answer->image.isNull() ? answer->image : answer->later.emplace_back()) = composed.copy();
      answer->delays.push_back(frame.delayMs);
    }
  }

  bool Move(bool sending, void* data, std::size_t size, int* passed = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    auto* at = static_cast<char*>(data);
    while (size > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{fd_, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
      if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t moved = sending ? pipedbytes::SendWith(fd_, at, size, passed ? *passed : -1, MSG_DONTWAIT)
                                    : pipedbytes::ReceiveWith(fd_, at, size, passed, MSG_DONTWAIT);
      if (moved < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (moved <= 0) return false;
      if (sending) passed = nullptr;
      at += moved;
      size -= static_cast<std::size_t>(moved);
    }
    return true;
  }

  // How long the next look at a pipe may wait: each a wait limit at most.
  std::function<long long()> Looks() const {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    return [deadline]() -> long long {
      return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    };
  }

  const std::chrono::milliseconds waitLimit_;
  std::shared_ptr<platform::process::Child> child_;
  int fd_ = -1;
  bool ready_ = false;
};

}  // namespace decoderdriver
