// A 深度 page's 26 pictures (6 carousel banners shown at 450 x 300, 20 list
// thumbnails at 120 x 80, JPEG photographs as the service serves them), each
// read on its own thread as the image cache's tasks read them:
// - BM_PageThroughDecoder: ImageUtils::ReadDownloadedPicture, which has the
//   picture decoder (quorvane-decoder, two processes) decode them;
// - BM_PageInProcess: the reading the client did before, in its own process
//   (a copy kept here: the walk, Qt's reader scaled to the size shown, one
//   budget of decoding pixels), on the same threads and files;
// - BM_GuiStall*: the same page read by workers that hand each picture to
//   the GUI thread (lumisk::OnGui, a QPixmap made there, as the pages show
//   them), the GUI thread meanwhile turning its event loop with a 1 ms
//   timer; the counter gui_stall_ms is the longest the GUI thread went
//   without a turn;
// - BM_LargeThroughDecoder / BM_LargeInProcess: one large still read whole
//   (4000 x 3000 JPEG and BMP, an 8000 x 5000 JPEG of 40 million pixels),
//   through the decoder beside Qt's reader in this process, timed by the
//   processor time of this process and of the decoders together (the
//   decoders' since the previous picture's end: late_ms, what they did
//   after an answer); the counter faults is their page faults a picture;
// - BM_AnimationThroughDecoder / BM_AnimationInProcess: an animated GIF of
//   the web (480 x 360, 40 frames 4 cs apart, a ball moving over a still
//   background) made ready for the web view's engine
//   (ImageUtils::PictureForView: the decoder composes its frames, the client
//   writes them again) beside Qt's reader decoding its frames here, by
//   processor time as above;
// - BM_AnimationShown: the engine (QWebView, offscreen) showing what
//   PictureForView made of it, and GIFs of full frames as they are (the
//   engine's own cost a frame's pixel, which the bounds of PictureForView
//   rest on), for two seconds: gui_stall_ms, the longest the GUI thread
//   went without a turn of its 1 ms timer, and gui_share, its processor
//   time over the wall time.
#include <gif_lib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWebView>
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"

namespace {

struct Picture {
  QString path;
  QSize shown;
};

std::vector<Picture> g_page;

// A photograph-like picture: gradients and noise, as JPEG compresses them.
QImage Photo(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(rng() & 15);
      line[x] = qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height + noise) & 0xFF, ((x + y) / 4 + noise) & 0xFF);
    }
  }
  QPainter painter(&image);
  painter.setBrush(QColor(200, 60, 40));
  painter.drawEllipse(QRect(width / 5, height / 5, width / 3, height / 2));
  return image;
}

void MakePage(const QString& dir) {
  for (int i = 0; i < 26; ++i) {
    const bool banner = i < 6;
    const QString path = dir + QString("/picture_%1.jpg").arg(i);
    Photo(banner ? 1200 : 480, banner ? 800 : 320, static_cast<unsigned>(i)).save(path, "JPEG", 85);
    g_page.push_back({path, banner ? QSize(450, 300) : QSize(120, 80)});
  }
}

// ---- the reading the client did in its own process, kept as the peer ----

class DecodingBudget {
 public:
  explicit DecodingBudget(long long pixels) : m_pixels(std::max(0LL, pixels)) {
    std::unique_lock<std::mutex> lock(Lock());
    Free().wait(lock, [this] { return Used() == 0 || Used() + m_pixels <= ImageUtils::kMaxPicturePixels; });
    Used() += m_pixels;
  }
  ~DecodingBudget() {
    {
      std::lock_guard<std::mutex> lock(Lock());
      Used() -= m_pixels;
    }
    Free().notify_all();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::condition_variable& Free() {
    static std::condition_variable free;
    return free;
  }
  static long long& Used() {
    static long long used = 0;
    return used;
  }
  const long long m_pixels;
};

QImage ReadInProcess(const QString& path, const QSize& shownAt) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  const qint64 length = file.size();
  const uchar* bytes = length > 0 ? file.map(0, length) : nullptr;
  const ImageUtils::PictureExtent walked = ImageUtils::WalkPicture(bytes, bytes ? length : 0, true);
  if (!file.seek(0)) return QImage();
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  QSize size;
  const QByteArray format = reader.format();
  // The walk then read icons and GIFs only; Qt's reader told the others' size.
  const bool walkedAlone = walked.format == "gif" || walked.format == "ico" || walked.format == "cur";
  if (walked.status == ImageUtils::PictureExtent::kKnown && walkedAlone) {
    size = walked.size;
  } else if (!walkedAlone && walked.status != ImageUtils::PictureExtent::kMalformed &&
             (format == "png" || format == "jpeg" || format == "jpg" || format == "bmp")) {
    size = reader.size();
  } else {
    return QImage();
  }
  if (!ImageUtils::PictureSizeWithinLimits(size)) return QImage();
  if (!walkedAlone && shownAt.isValid() && !shownAt.isEmpty()) {
    const QSize cover = size.scaled(shownAt, Qt::KeepAspectRatioByExpanding);
    if (cover.width() < size.width() && cover.height() < size.height()) reader.setScaledSize(cover);
  }
  const DecodingBudget budget(static_cast<long long>(size.width()) * size.height());
  return reader.read();
}

// ---- the page ----

using Reader = QImage (*)(const QString&, const QSize&);

QImage ReadThroughDecoder(const QString& path, const QSize& shownAt) {
  return ImageUtils::ReadDownloadedPicture(path, shownAt);
}

// Every picture on a thread of its own, all started together.
void ReadPage(benchmark::State& state, Reader read) {
  for (auto _ : state) {
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    for (const Picture& picture : g_page) {
      threads.emplace_back([&, picture] {
        if (!read(picture.path, picture.shown).isNull()) ++decoded;
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (decoded != static_cast<int>(g_page.size())) state.SkipWithError("a picture did not decode");
  }
}

void BM_PageThroughDecoder(benchmark::State& state) { ReadPage(state, ReadThroughDecoder); }
void BM_PageInProcess(benchmark::State& state) { ReadPage(state, ReadInProcess); }

// The GUI thread turning its event loop, a 1 ms timer keeping it busy: the
// longest it went without a turn.
class Turns {
 public:
  Turns() {
    m_turn.start();
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Note(); });
    m_tick.start();
  }
  // One turn, waiting for what comes.
  void Turn() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Note();
  }
  double LongestMs() const { return m_longest; }

 private:
  void Note() {
    m_longest = std::max(m_longest, m_turn.nsecsElapsed() / 1e6);
    m_turn.restart();
  }
  QElapsedTimer m_turn;
  QTimer m_tick;
  double m_longest = 0;
};

void GuiStall(benchmark::State& state, Reader read) {
  double worst = 0;
  for (auto _ : state) {
    QObject context;
    int shown = 0;
    std::vector<QPixmap> pixmaps;
    std::vector<std::thread> threads;
    for (const Picture& picture : g_page) {
      auto show = lumisk::OnGui(&context, [&](const QImage& image) {
        pixmaps.push_back(QPixmap::fromImage(image));
        ++shown;
      });
      threads.emplace_back([show, picture, read] { show(read(picture.path, picture.shown)); });
    }
    double longest = 0;
    {
      Turns turns;
      while (shown < static_cast<int>(g_page.size())) turns.Turn();
      longest = turns.LongestMs();
    }
    for (std::thread& thread : threads) thread.join();
    worst = std::max(worst, longest);
  }
  state.counters["gui_stall_ms"] = worst;
}

void BM_GuiStallThroughDecoder(benchmark::State& state) { GuiStall(state, ReadThroughDecoder); }
void BM_GuiStallInProcess(benchmark::State& state) { GuiStall(state, ReadInProcess); }

// ---- large stills, by processor time ----

struct Large {
  const char* name;
  QSize size;
  const char* format;
  QByteArray bytes;
};
std::vector<Large> g_large = {{"jpeg_4000x3000", QSize(4000, 3000), "JPEG", {}},
                              {"bmp_4000x3000", QSize(4000, 3000), "BMP", {}},
                              {"jpeg_8000x5000", QSize(8000, 5000), "JPEG", {}}};

long long CpuNs(clockid_t clock) {
  timespec used{};
  if (clock_gettime(clock, &used) != 0) return 0;
  return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

// The decoders this process started, found once: the pictures before the
// timing started both.
std::vector<pid_t> Decoders() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  const QByteArray parent = QByteArray::number(getpid());
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (line.contains("(quorvane-decod") && fields.size() > 1 && fields[1] == parent) pids.push_back(pid);
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// The processor time of `decoders`.
long long DecodersNs(const std::vector<pid_t>& decoders) {
  long long total = 0;
  for (const pid_t pid : decoders) {
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) == 0) total += CpuNs(clock);
  }
  return total;
}

// The processor time of this process and of `decoders`.
long long ProcessorNs(const std::vector<pid_t>& decoders) {
  return CpuNs(CLOCK_PROCESS_CPUTIME_ID) + DecodersNs(decoders);
}

// The page faults of this process and of `decoders`: each a page (or a
// huge page) made or mapped.
long long Faults(const std::vector<pid_t>& decoders) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  long long total = usage.ru_minflt + usage.ru_majflt;
  for (const pid_t pid : decoders) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 9) total += fields[7].toLongLong() + fields[9].toLongLong();
  }
  return total;
}

void ReadLarge(benchmark::State& state, bool throughDecoder) {
  const Large& large = g_large[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(large.name);
  const std::vector<pid_t> decoders = throughDecoder ? Decoders() : std::vector<pid_t>();
  if (throughDecoder && decoders.size() != 2) state.SkipWithError("the two decoders are not running");
  long long ownNs = 0;
  long long faults = 0;
  long long lateNs = 0;
  // A decoder goes on after its answer (it frees the picture's memory):
  // each picture counts the decoders' time since the previous one's end.
  long long decodersAfter = DecodersNs(decoders);
  for (auto _ : state) {
    const long long faultsBefore = Faults(decoders);
    const long long ownBefore = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
    const long long decodersBefore = DecodersNs(decoders);
    lateNs += decodersBefore - decodersAfter;
    QImage image;
    if (throughDecoder) {
      image = ImageUtils::ReadPictureBytes(large.bytes, large.name);
    } else {
      QBuffer buffer;
      buffer.setData(large.bytes);
      buffer.open(QIODevice::ReadOnly);
      image = QImageReader(&buffer, large.format).read();
    }
    if (image.size() != large.size) state.SkipWithError("the picture did not decode whole");
    // Read, as whatever shows it reads it: a byte of every page.
    unsigned sum = 0;
    for (qsizetype at = 0; at < image.sizeInBytes(); at += 4096) sum += image.constBits()[at];
    benchmark::DoNotOptimize(sum);
    image = QImage();
    const long long ownAfter = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
    const long long own = ownAfter - ownBefore;
    const long long previous = decodersAfter;
    decodersAfter = DecodersNs(decoders);
    ownNs += own;
    faults += Faults(decoders) - faultsBefore;
    state.SetIterationTime((own + decodersAfter - previous) / 1e9);
  }
  // The same decoders throughout: no start is timed.
  if (throughDecoder && Decoders() != decoders) state.SkipWithError("a decoder was started while timed");
  // This process's share: the client's own work.
  state.counters["own_ms"] = benchmark::Counter(ownNs / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  // The decoders' share that came after an answer was taken.
  state.counters["late_ms"] = benchmark::Counter(lateNs / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_LargeThroughDecoder(benchmark::State& state) { ReadLarge(state, true); }
void BM_LargeInProcess(benchmark::State& state) { ReadLarge(state, false); }

// ---- an animation ----

int AppendTo(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// A GIF of whole frames of `width` x `height`, `cs` apart, looping, over
// `colours`: `index(x, y, frame)` gives each pixel.
template <typename Index>
QByteArray WholeFrames(int width, int height, int frames, int cs, std::vector<GifColorType> colours, Index index) {
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendTo, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  std::vector<GifByteType> row(static_cast<std::size_t>(width));
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock control{};
    control.DelayTime = cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = index(x, y, f);
      EGifPutLine(gif, row.data(), width);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return bytes;
}

// 480 x 360, 40 whole frames of 64 colours 4 cs apart, looping: a ball over
// a still background, as a converter of a clip writes it.
QByteArray Animation() {
  std::vector<GifColorType> colours(64);
  for (int i = 0; i < 64; ++i) {
    colours[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(i * 4), static_cast<GifByteType>(120),
                                                         static_cast<GifByteType>(255 - i * 4)};
  }
  return WholeFrames(480, 360, 40, 4, colours, [](int x, int y, int f) {
    const int cx = 40 + f * 10, cy = 180;
    const bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 900;
    return static_cast<GifByteType>(ball ? 63 : (x / 16 + y / 32) % 40);
  });
}

QByteArray g_animation;

void MakeReady(benchmark::State& state, bool throughDecoder) {
  const std::vector<pid_t> decoders = throughDecoder ? Decoders() : std::vector<pid_t>();
  if (throughDecoder && decoders.size() != 2) state.SkipWithError("the two decoders are not running");
  for (auto _ : state) {
    const long long before = ProcessorNs(decoders);
    long long frames = 0;
    if (throughDecoder) {
      const ImageUtils::ViewPicture view = ImageUtils::PictureForView(g_animation, "animation.gif", nullptr);
      frames = view.mimeType == "image/gif" ? view.pixels / (480 * 360) : 0;
    } else {
      QBuffer buffer;
      buffer.setData(g_animation);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, "gif");
      for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) ++frames;
    }
    if (frames != 40) state.SkipWithError("the animation did not come whole");
    state.SetIterationTime((ProcessorNs(decoders) - before) / 1e9);
  }
}

void BM_AnimationThroughDecoder(benchmark::State& state) { MakeReady(state, true); }
void BM_AnimationInProcess(benchmark::State& state) { MakeReady(state, false); }

long long ThreadCpuNs() { return CpuNs(CLOCK_THREAD_CPUTIME_ID); }

// Full frames of `side` x `side`, each all new, `cs` apart: what the engine
// costs the GUI thread for a frame's pixels, shown as they are.
QByteArray FullFrames(int side, int cs) {
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                                         static_cast<GifByteType>(i * 7)};
  }
  return WholeFrames(side, side, 8, cs, colours, [](int x, int y, int f) {
    return static_cast<GifByteType>((x / 8 + y / 8 + f * 37) & 255);
  });
}

// Shown by the engine: 0, the clip as PictureForView made it; then full
// frames as they are, by side and hundredths of a second.
void BM_AnimationShown(benchmark::State& state) {
  QByteArray gif;
  if (state.range(0) == 0) {
    const ImageUtils::ViewPicture view = ImageUtils::PictureForView(g_animation, "animation.gif", nullptr);
    if (view.mimeType != "image/gif") {
      state.SkipWithError("no animation to show");
      return;
    }
    gif = view.bytes;
    state.SetLabel("the clip, written again");
  } else {
    const int side = static_cast<int>(state.range(0));
    const int cs = static_cast<int>(state.range(1));
    gif = FullFrames(side, cs);
    state.SetLabel(QString("%1 Mpx a frame, %2 Mpx/s, as it is")
                       .arg(side * side / 1e6, 0, 'f', 2)
                       .arg(side * side / 1e6 * 100 / cs, 0, 'f', 1)
                       .toStdString());
  }
  double worst = 0, share = 0;
  for (auto _ : state) {
    QWebView web;
    web.resize(640, 480);
    web.show();
    bool loaded = false;
    QObject::connect(&web, &QWebView::loadFinished, [&loaded] { loaded = true; });
    web.setHtml("<html><body style='margin:0'><img src='data:image/gif;base64," +
                QString::fromLatin1(gif.toBase64()) + "'></body></html>");
    while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Past its first second (the engine decodes the first frames as it
    // lays the page out), two seconds of it.
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wall.restart();
    Turns turns;
    const long long cpu = ThreadCpuNs();
    while (wall.elapsed() < 2000) turns.Turn();
    share = std::max(share, (ThreadCpuNs() - cpu) / 1e6 / static_cast<double>(wall.elapsed()));
    worst = std::max(worst, turns.LongestMs());
  }
  state.counters["gui_stall_ms"] = worst;
  state.counters["gui_share"] = share;
}

}  // namespace

BENCHMARK(BM_PageThroughDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuiStallThroughDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_GuiStallInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_LargeThroughDecoder)->Unit(benchmark::kMillisecond)->UseManualTime()->DenseRange(0, 2);
BENCHMARK(BM_LargeInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->DenseRange(0, 2);
BENCHMARK(BM_AnimationThroughDecoder)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AnimationInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AnimationShown)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Args({0, 0})
    ->Args({200, 10})
    ->Args({1000, 10})
    ->Args({1000, 2})
    ->Args({2000, 10})
    ->Args({2000, 50});

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString dir = QDir::tempPath() + QString("/quorvane_picture_bench_%1").arg(getpid());
  QDir().mkpath(dir);
  MakePage(dir);
  g_animation = Animation();
  for (Large& large : g_large) {
    QBuffer buffer(&large.bytes);
    buffer.open(QIODevice::WriteOnly);
    Photo(large.size.width(), large.size.height(), 7).save(&buffer, large.format, 85);
  }
  // The decoders start with the first picture, as in a session: not timed.
  ReadThroughDecoder(g_page.front().path, g_page.front().shown);
  const int result = bench::RunWithRatios(argc, argv,
                                          {{"BM_PageThroughDecoder", "BM_PageInProcess"},
                                           {"BM_GuiStallThroughDecoder", "BM_GuiStallInProcess"},
                                           {"BM_LargeThroughDecoder", "BM_LargeInProcess"},
                                           {"BM_AnimationThroughDecoder", "BM_AnimationInProcess"}});
  QDir(dir).removeRecursively();
  return result;
}
