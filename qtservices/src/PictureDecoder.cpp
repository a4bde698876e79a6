#include "PictureDecoder.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../decoder/DecoderProtocol.h"
#include "../decoder/PipedBytes.h"
#include "TestSeam.h"
#include "base/ProgramLog.h"
#include "platform/Processes.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"

namespace picturedecoder {
namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = decoderprotocol;

// Pictures decode at once side by side, each in its own decoder.
constexpr int kDecoders = 2;

// The processor time a picture may take in the decoder: its own limit
// (RLIMIT_CPU, whole seconds), or the milliseconds the setting
// QUORVANE_PICTURE_TIME_MS gives, which the watchdog reads off the decoder.
std::chrono::milliseconds ProcessorLimit() {
  static const std::chrono::milliseconds limit = [] {
    const char* text = std::getenv("QUORVANE_PICTURE_TIME_MS");
    char* end = nullptr;
    const long long value = text ? std::strtoll(text, &end, 10) : 0;
    const bool set = text && end != text && *end == '\0' && value > 0 && value <= INT_MAX / 16;
    return std::chrono::milliseconds(set ? value : protocol::kCpuSecondsPerPicture * 1000LL);
  }();
  return limit;
}
// A decoder that waits (asleep, stopped, starved of the processor) is ended
// only well past the time its work may take on a loaded machine.
std::chrono::milliseconds WallLimit() { return ProcessorLimit() * 8; }
// Past the wall limit of the two decodes ahead of it.
std::chrono::milliseconds WaitLimit() { return WallLimit() * 2; }
// A decoder that has not said it is ready this long after it was started
// never will.
constexpr std::chrono::seconds kStartLimit{30};

// Test seams (TestSeam.h): null or empty but in tests.
std::atomic<lumisk::seam::DecodeHook> g_decodeHook{nullptr};
std::mutex g_programLock;
std::string g_program;

std::string DecoderProgram() {
  {
    std::lock_guard<std::mutex> lock(g_programLock);
    if (!g_program.empty()) return g_program;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Decode), &info) == 0 || !info.dli_fname) return std::string();
  std::string library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
  return folder + "/" + protocol::kProgramName;
}

bool Dropped(const ImageUtils::PictureAsk* ask) { return ask && ask->IsDropped(); }

long long Pixels(const QSize& size) { return static_cast<long long>(size.width()) * size.height(); }

// Whether an answer of `made` is what the picture may come back as: within
// what it declares (turned, where its orientation turns it) and no larger
// than it takes to cover the size shown (either way round).
bool AnswerFits(const QSize& made, const QSize& declared, const QSize& shownAt) {
  if (!ImageUtils::PictureSizeWithinLimits(made)) return false;
  if (declared.isValid() && !(made.width() <= declared.width() && made.height() <= declared.height()) &&
      !(made.width() <= declared.height() && made.height() <= declared.width())) {
    return false;
  }
  if (!shownAt.isValid() || shownAt.isEmpty()) return true;
  return std::min(made.width(), made.height()) <= std::max(shownAt.width(), shownAt.height());
}

// What ends a decode: its wall time, and the decoder's processor time
// since the request.
struct Watchdog {
  enum Verdict { kNone, kLate, kCostly };
  Clock::time_point deadline;
  platform::process::Child* child = nullptr;  // null: the wall time only
  long long startNs = 0;
  long long limitNs = 0;
  Clock::time_point nextLook{};
  Verdict verdict = kNone;

  bool Holds() {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      verdict = kLate;
      return false;
    }
    if (child && now >= nextLook) {
      nextLook = now + LookEvery();
      const long long used = child->ProcessorNs();
      if (used >= 0 && used - startNs > limitNs) {
        verdict = kCostly;
        return false;
      }
    }
    return true;
  }
  std::chrono::milliseconds Wait() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto wait = std::min(left, std::chrono::milliseconds(1000));
    if (child) wait = std::min(wait, LookEvery());
    return std::max(wait, std::chrono::milliseconds(1));
  }
  static std::chrono::milliseconds LookEvery() {
    return std::clamp(ProcessorLimit() / 8, std::chrono::milliseconds(1), std::chrono::milliseconds(100));
  }
};

// Moves `size` bytes while the watchdog holds; false on its verdict, or
// when the other side is gone. `moved` (when given) counts what was moved
// either way. `passed` (when given): sending, a descriptor to go with the
// first byte; receiving, where one that comes with them goes (it must be
// -1; any other that comes is closed).
bool Transfer(int fd, bool sending, void* data, std::size_t size, Watchdog* dog, std::size_t* moved = nullptr,
              int* passed = nullptr) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    if (!dog->Holds()) return false;
    pollfd ready{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&ready, 1, static_cast<int>(dog->Wait().count()));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    const ssize_t done = sending ? pipedbytes::SendWith(fd, at, size, passed ? *passed : -1, MSG_DONTWAIT)
                                 : pipedbytes::ReceiveWith(fd, at, size, passed, MSG_DONTWAIT);
    if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (done <= 0) return false;
    if (sending) passed = nullptr;
    at += done;
    size -= static_cast<std::size_t>(done);
    if (moved) *moved += static_cast<std::size_t>(done);
  }
  return true;
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// How long the next look at a pipe may wait, or -1 on the watchdog's verdict.
auto Looks(Watchdog* dog) {
  return [dog]() -> long long { return dog->Holds() ? dog->Wait().count() : -1; };
}

// A frame of `size`, its rows end to end. A large one is asked for in huge
// pages where the system gives them: as its pixels are read in, its memory
// is made a fault a 2 MB page, not one a 4 kB page.
QImage NewFrame(const QSize& size, QImage::Format format) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const std::size_t bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
  if (bytes < kHugePage) return QImage(size, format);
  void* memory = nullptr;
  if (posix_memalign(&memory, kHugePage, bytes) != 0) return QImage();
  // Its whole huge pages only: the block may lie in a mapping that goes on past it.
  madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  QImage image(static_cast<uchar*>(memory), size.width(), size.height(), size.width() * 4, format, std::free, memory);
  if (image.isNull()) std::free(memory);
  return image;
}

// A frame's pixels, `size` of `format` read whole from the pipe `fd` the
// decoder passed with it into memory of this process's own, while the
// watchdog holds; null where the descriptor is no pipe or it holds fewer.
QImage ReceivedFrame(int fd, const QSize& size, QImage::Format format, Watchdog* dog) {
  QImage image = NewFrame(size, format);
  if (image.isNull() || image.bytesPerLine() != size.width() * 4 ||
      !pipedbytes::Receive(fd, image.bits(), static_cast<std::size_t>(image.sizeInBytes()), Looks(dog))) {
    return QImage();
  }
  return image;
}

void LogWaitedTooLong(const QString& name) {
  WriteProgramLogNoMask(L"Picture refused: %s waited longer than %lld ms for a decoder", name.toStdWString().c_str(),
                        static_cast<long long>(WaitLimit().count()));
}

class Decoder {
 public:
  ~Decoder() { End(); }

  enum class Start { kReady, kFailed, kLate };

  // Starts the program unless it runs; what it says once ready is read by
  // Ready.  Quick: it waits for nothing.
  bool Spawn() {
    if (m_fd >= 0) return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    platform::process::SpawnOptions options;
    options.new_session = false;
    options.channel_fd = pair[1];
    m_program = DecoderProgram();
    m_child = m_program.empty() ? nullptr : platform::process::SpawnChild(m_program, {}, options);
    ::close(pair[1]);
    m_fd = pair[0];
    m_startBy = Clock::now() + kStartLimit;
    if (!m_child) End();
    return m_child != nullptr;
  }

  // Ready for a request by `deadline`: a decoder that ended while idle is
  // replaced silently, greeted or still starting; one still starting is
  // waited for until then (kLate: it goes on starting for the next picture)
  // or its own start limit (kFailed, logged).
  Start Ready(Clock::time_point deadline) {
    if (m_fd >= 0 && EndedWhileIdle()) End();
    if (m_fd < 0 && !Spawn()) return NotStarted();
    if (m_greeted) return Start::kReady;
    Watchdog dog;
    dog.deadline = std::min(deadline, m_startBy);
    // Kept across calls: a hello cut by one picture's deadline goes on with the next.
    if (Transfer(m_fd, false, reinterpret_cast<char*>(&m_hello) + m_helloRead, sizeof m_hello - m_helloRead, &dog,
                 &m_helloRead)) {
      if (m_hello != protocol::kHello) return NotStarted();
      m_greeted = true;
      return Start::kReady;
    }
    if (dog.verdict == Watchdog::kLate && deadline < m_startBy) return Start::kLate;
    return NotStarted();
  }

  Outcome Run(const uchar* bytes, qint64 size, const QSize& shownAt, const QString& name, const QSize& declared,
              const Animation* animation) {
    Outcome outcome;
    Watchdog dog;
    dog.deadline = Clock::now() + WallLimit();
    dog.child = m_child.get();
    dog.startNs = std::max(m_child->ProcessorNs(), 0LL);
    dog.limitNs = std::chrono::nanoseconds(ProcessorLimit()).count();
    protocol::Request request{};
    request.id = ++m_requests;
    if (shownAt.isValid() && !shownAt.isEmpty()) {
      request.shownWidth = shownAt.width();
      request.shownHeight = shownAt.height();
    }
    request.maxSide = ImageUtils::kMaxPictureSide;
    request.maxPixels = ImageUtils::kMaxPicturePixels;
    request.maxAnimationPixels = animation ? std::max(animation->maxPixels, 0LL) : 0;
    request.length = static_cast<std::uint32_t>(size);
    // The decoder gets the reading end; this one is kept open too, so that
    // splicing into it never raises SIGPIPE here, whenever the decoder ends.
    int ends[2];
    const pipedbytes::Copy copy(bytes, static_cast<std::size_t>(size));
    if ((size > 0 && !copy.data()) || !pipedbytes::Open(ends, static_cast<std::size_t>(size))) {
      WriteProgramLogNoMask(L"Picture refused: %s found no memory or pipe to hand to the decoder",
                            name.toStdWString().c_str());
      return outcome;
    }
    const Descriptor reading(ends[0]);
    const Descriptor file(ends[1]);
    int passed = reading.fd;
    protocol::Reply reply{};
    bool ok = Transfer(m_fd, true, &request, sizeof request, &dog, nullptr, &passed) &&
              pipedbytes::MoveAll(file.fd, true, copy.data(), static_cast<std::size_t>(size), m_fd, Looks(&dog)) &&
              Transfer(m_fd, false, &reply, sizeof reply, &dog);
    const wchar_t* fault = L"ended the decoder";
    // The decoder answers only once it has read the whole file.
    if (ok && !pipedbytes::Emptied(file.fd)) {
      ok = false;
      fault = L"came back before its file was read";
    }
    if (ok && reply.id != request.id) {
      ok = false;
      fault = L"came back as the answer to another request";
    }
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
      // Only what this picture may come back as is taken, whatever the decoder says.
      ok =
          reply.status == protocol::kDecoded && (reply.format == protocol::kRgb32 || reply.format == protocol::kArgb32);
      if (ok && !AnswerFits(made, declared, shownAt)) {
        ok = false;
        fault = L"came back larger than it declares or is shown";
      }
      if (ok) ok = ReadFrames(made, reply.format, animation, &dog, &outcome, &fault);
      if (ok) {
        outcome.status = Outcome::kDecoded;
        return outcome;
      }
      outcome.image = QImage();
    }
    if (dog.verdict == Watchdog::kLate) {
      WriteProgramLogNoMask(L"Picture refused: %s took longer than %lld ms to decode; decoder ended",
                            name.toStdWString().c_str(), static_cast<long long>(WallLimit().count()));
    } else if (dog.verdict == Watchdog::kCostly) {
      WriteProgramLogNoMask(L"Picture refused: %s took more than %lld ms of processor time to decode; decoder ended",
                            name.toStdWString().c_str(), static_cast<long long>(ProcessorLimit().count()));
    } else {
      WriteProgramLogNoMask(L"Picture refused: %s %s", name.toStdWString().c_str(), fault);
    }
    End();
    return outcome;
  }

  // The frames after a decoded picture's reply, to their end: a still's
  // one, or an animation's (asked for) each in turn, each `made` in size,
  // the first whole (the outcome's image), the others composed here from
  // the parts that changed.
  bool ReadFrames(const QSize& made, int format, const Animation* animation, Watchdog* dog, Outcome* outcome,
                  const wchar_t** fault) {
    const QImage::Format pixels = format == protocol::kArgb32 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QRect whole(QPoint(), made);
    bool taking = animation && animation->frame;
    QImage composed;
    for (long long count = 0;;) {
      protocol::Frame frame{};
      Descriptor passed;
      if (!Transfer(m_fd, false, &frame, sizeof frame, dog, nullptr, &passed.fd)) return false;
      if (frame.kind == protocol::kEnd || frame.kind == protocol::kCut) {
        outcome->frames = count;
        outcome->cut = frame.kind == protocol::kCut;
        outcome->loops = frame.loops;
        return count > 0 && (count == 1 || animation) && !(outcome->cut && !animation);
      }
      if (frame.kind != protocol::kPixels) return false;
      ++count;
      const QRect changed(frame.x, frame.y, frame.width, frame.height);
      if ((count == 1 && changed != whole) || (!changed.isEmpty() && !whole.contains(changed)) ||
          (count > 1 && (!animation || count > protocol::kMaxFrames || pixels != QImage::Format_ARGB32 ||
                         count * made.width() * made.height() > animation->maxPixels))) {
        *fault = L"came back larger than it declares or is shown";
        return false;
      }
      // Past what the animation takes, frames are only read to their end:
      // their pipes closed unread.
      if (count > 1 && !taking) continue;
      const QImage part = changed.isEmpty() ? QImage() : ReceivedFrame(passed.fd, changed.size(), pixels, dog);
      // Read: the decoder goes on meanwhile.
      passed.Close();
      if (!changed.isEmpty() && part.isNull()) {
        if (dog->verdict == Watchdog::kNone) *fault = L"came back without its pixels";
        return false;
      }
      if (count == 1) {
        outcome->image = part;
        if (taking) taking = animation->frame(part, changed, std::max(frame.delayMs, 0));
        continue;
      }
      if (composed.isNull()) composed = outcome->image.copy();
      if (composed.isNull()) return false;
      for (int y = 0; y < changed.height(); ++y) {
        std::memcpy(composed.scanLine(changed.y() + y) + changed.x() * 4, part.constScanLine(y),
                    static_cast<std::size_t>(changed.width()) * 4);
      }
      taking = animation->frame(composed, changed, std::max(frame.delayMs, 0));
    }
  }

 private:
  // A greeted decoder sends nothing while idle: anything readable is its
  // end.  One still starting may have sent part of its hello: only its
  // socket's close tells that it ended.
  bool EndedWhileIdle() const {
    char byte;
    const ssize_t got = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return m_greeted;
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  Start NotStarted() {
    WriteProgramLogNoMask(L"Picture decoder did not start: %s", std::wstring(m_program.begin(), m_program.end()).c_str());
    End();
    return Start::kFailed;
  }

  void End() {
    // Signalled only while it is ours: its reaper (SpawnChild's) collects it.
    if (m_child) m_child->Signal(SIGKILL);
    m_child.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_greeted = false;
    m_hello = 0;
    m_helloRead = 0;
  }

  int m_fd = -1;
  std::shared_ptr<platform::process::Child> m_child;
  std::string m_program;
  Clock::time_point m_startBy{};
  // What it has said of its hello so far, and whether it said it whole.
  std::uint32_t m_hello = 0;
  std::size_t m_helloRead = 0;
  bool m_greeted = false;
  std::uint32_t m_requests = 0;
};

// The decoders and the pictures waiting for one: the client's own first,
// then the pages' in turn (round robin), each page's in the order they came.
// Nothing slow happens under the lock (the GUI thread takes it to drop a
// page's pictures): a decoder is started by the picture that takes it.
class Decoders {
 public:
  Decoders() {
    for (Decoder& decoder : m_decoders) m_idle.push_back(&decoder);
  }

  Outcome Decode(const ImageUtils::PictureAsk* ask, const uchar* bytes, qint64 size, const QSize& shownAt,
                 const QString& name, const QSize& declared, const Animation* animation) {
    Outcome outcome;
    const Turn turn = Take(ask);
    if (!turn.decoder) {
      if (turn.late) LogWaitedTooLong(name);
      return outcome;
    }
    // It waited: its page's budget may be spent meanwhile, or it is no longer wanted.
    if (!Dropped(ask) && (!declared.isValid() || WithinPageBudget(ask, Pixels(declared), name))) {
      if (const lumisk::seam::DecodeHook hook = g_decodeHook.load()) hook(name);
      // Its decoder's start counts as waiting for it.
      switch (turn.decoder->Ready(turn.deadline)) {
        case Decoder::Start::kReady:
          outcome = turn.decoder->Run(bytes, size, shownAt, name, declared, animation);
          break;
        case Decoder::Start::kLate:
          if (!Dropped(ask)) LogWaitedTooLong(name);
          break;
        case Decoder::Start::kFailed:
          break;
      }
    }
    Give(turn.decoder, ask);
    return outcome;
  }

  // Each waiting picture looks again whether it is still wanted.
  void Wake() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (Waiter& waiter : m_waiting) waiter.turn.notify_one();
  }

  int Waiting() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_waiting.size());
  }

 private:
  struct Waiter {
    Waiter(const ImageUtils::PictureAsk* a, std::uint64_t r) : ask(a), round(r) {}
    const ImageUtils::PictureAsk* const ask;
    const std::uint64_t round;
    Decoder* granted = nullptr;
    // Woken alone when it is given a decoder.
    std::condition_variable turn;
  };

  // A decoder for a picture, and by when it must be ready; no decoder when
  // the picture is dropped or `late`.
  struct Turn {
    Decoder* decoder = nullptr;
    Clock::time_point deadline{};
    bool late = false;
  };

  // A page with pictures here, waiting or decoding: the round its next
  // picture takes.
  struct PageTurns {
    int pictures = 0;
    std::uint64_t next = 0;
  };

  static const ImageUtils::PicturePage* PageOf(const ImageUtils::PictureAsk* ask) {
    return ask ? ask->Page() : nullptr;
  }

  // Whether `a` goes before `b`, which came earlier.
  static bool Before(const Waiter& a, const Waiter& b) {
    const bool ownA = !PageOf(a.ask);
    const bool ownB = !PageOf(b.ask);
    if (ownA != ownB) return ownA;
    return a.round < b.round;
  }

  // Refused for waiting only once no decoder has come free for that long:
  // the time the decoders went to other pictures does not count.
  Clock::time_point Deadline(Clock::time_point came) const { return std::max(came, m_lastFree) + WaitLimit(); }

  // A page's pictures take one round each, from the round being served
  // on: a page that comes later waits behind no backlog of another.
  std::uint64_t Enter(const ImageUtils::PictureAsk* ask) {
    const ImageUtils::PicturePage* page = PageOf(ask);
    if (!page) return 0;
    PageTurns& turns = m_pages[page];
    ++turns.pictures;
    const std::uint64_t round = std::max(turns.next, m_round);
    turns.next = round + 1;
    return round;
  }

  // Under the lock.
  void Leave(const ImageUtils::PictureAsk* ask) {
    const ImageUtils::PicturePage* page = PageOf(ask);
    if (!page) return;
    const auto it = m_pages.find(page);
    if (--it->second.pictures == 0) m_pages.erase(it);
  }

  // A decoder for the picture of `ask`, or none: it leaves the queue then.
  Turn Take(const ImageUtils::PictureAsk* ask) {
    Turn turn;
    std::vector<Decoder*> others;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      const std::uint64_t round = Enter(ask);
      if (Dropped(ask)) {
        Leave(ask);
        return turn;
      }
      const Clock::time_point came = Clock::now();
      // A decoder is idle only while nobody waits.
      if (!m_idle.empty()) {
        turn.decoder = m_idle.back();
        m_idle.pop_back();
        m_round = std::max(m_round, round);
        turn.deadline = Deadline(came);
        // All of them start with the first picture: a page's pictures come together.
        if (!m_started) {
          m_started = true;
          others.swap(m_idle);
        }
      } else {
        m_waiting.emplace_back(ask, round);
        const auto me = std::prev(m_waiting.end());
        Clock::time_point deadline = Deadline(came);
        while (!me->turn.wait_until(lock, deadline, [&] { return me->granted || Dropped(ask); })) {
          const Clock::time_point later = Deadline(came);
          if (later == deadline) break;
          deadline = later;
        }
        turn.decoder = me->granted;
        turn.deadline = Deadline(came);
        turn.late = !turn.decoder && !Dropped(ask);
        m_waiting.erase(me);
        if (!turn.decoder) Leave(ask);
        return turn;
      }
    }
    if (!others.empty()) {
      turn.decoder->Spawn();
      for (Decoder* decoder : others) decoder->Spawn();
      for (Decoder* decoder : others) {
        decoder->Ready(turn.deadline);
        Give(decoder, nullptr);
      }
    }
    return turn;
  }

  // `decoder` comes free, and the picture of `leaving` (null: none, or one
  // of the client's own) leaves the queue.
  void Give(Decoder* decoder, const ImageUtils::PictureAsk* leaving) {
    std::lock_guard<std::mutex> lock(m_lock);
    Leave(leaving);
    m_lastFree = Clock::now();
    auto next = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
      // A dropped one that was passed over leaves at once.
      if (!it->granted && Dropped(it->ask)) it->turn.notify_one();
      if (it->granted || Dropped(it->ask)) continue;
      if (next == m_waiting.end() || Before(*it, *next)) next = it;
    }
    if (next == m_waiting.end()) {
      m_idle.push_back(decoder);
      return;
    }
    next->granted = decoder;
    m_round = std::max(m_round, next->round);
    next->turn.notify_one();
  }

  Decoder m_decoders[kDecoders];
  std::mutex m_lock;
  std::vector<Decoder*> m_idle;
  std::list<Waiter> m_waiting;
  std::unordered_map<const ImageUtils::PicturePage*, PageTurns> m_pages;
  // The round of the last page picture given a decoder.
  std::uint64_t m_round = 0;
  Clock::time_point m_lastFree{};
  bool m_started = false;
};

// Never destroyed: a worker may still decode while the process ends.
Decoders& Instance() {
  static Decoders* decoders = new Decoders;
  return *decoders;
}

}  // namespace

Outcome Decode(const ImageUtils::PictureAsk* ask, const uchar* bytes, qint64 size, const QSize& shownAt,
               const QString& name, const QSize& declared, const Animation* animation) {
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
  if (Dropped(ask) || (declared.isValid() && !WithinPageBudget(ask, Pixels(declared), name))) return outcome;
  return Instance().Decode(ask, bytes, size, shownAt, name, declared, animation);
}

bool WithinPageBudget(const ImageUtils::PictureAsk* ask, long long pixels, const QString& name) {
  const ImageUtils::PicturePage* page = ask ? ask->Page() : nullptr;
  if (!page || pixels <= page->PixelsLeft()) return true;
  WriteProgramLogNoMask(L"Picture refused: %s holds %lld pixels, more than its page has left",
                        name.toStdWString().c_str(), pixels);
  return false;
}

}  // namespace picturedecoder

namespace ImageUtils {

PicturePage::PicturePage(long long budgetPixels) : m_left(std::max(budgetPixels, 0LL)) {}

PicturePage::~PicturePage() { Close(); }

void PicturePage::Close() {
  if (!m_closed.exchange(true)) picturedecoder::Instance().Wake();
}

bool PicturePage::Charge(long long pixels) {
  long long left = m_left.load();
  do {
    if (IsClosed() || pixels < 0 || pixels > left) return false;
  } while (!m_left.compare_exchange_weak(left, left - pixels));
  return true;
}

PictureAsk::PictureAsk(std::shared_ptr<PicturePage> page, QObject* asker)
    : m_page(std::move(page)), m_asker(asker), m_hasAsker(asker != nullptr) {}

void PictureAsk::Cancel() {
  if (!m_cancelled.exchange(true)) picturedecoder::Instance().Wake();
}

bool PictureAsk::IsDropped() const {
  return m_cancelled.load() || (m_page && m_page->IsClosed()) || (m_hasAsker && m_asker.isNull());
}

}  // namespace ImageUtils

void lumisk::seam::SetDecodeHook(DecodeHook hook) { picturedecoder::g_decodeHook.store(hook); }

int lumisk::seam::WaitingPictures() { return picturedecoder::Instance().Waiting(); }

void lumisk::seam::SetDecoderProgram(const char* path) {
  std::lock_guard<std::mutex> lock(picturedecoder::g_programLock);
  picturedecoder::g_program = path ? path : "";
}
