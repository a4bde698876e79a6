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
//   without a turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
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
#include <unistd.h>

#include "BenchRatio.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"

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
    QElapsedTimer turn;
    turn.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, turn.nsecsElapsed() / 1e6);
      turn.restart();
    });
    tick.start();
    while (shown < static_cast<int>(g_page.size())) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    tick.stop();
    for (std::thread& thread : threads) thread.join();
    worst = std::max(worst, longest);
  }
  state.counters["gui_stall_ms"] = worst;
}

void BM_GuiStallThroughDecoder(benchmark::State& state) { GuiStall(state, ReadThroughDecoder); }
void BM_GuiStallInProcess(benchmark::State& state) { GuiStall(state, ReadInProcess); }

}  // namespace

BENCHMARK(BM_PageThroughDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuiStallThroughDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_GuiStallInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString dir = QDir::tempPath() + QString("/quorvane_picture_bench_%1").arg(getpid());
  QDir().mkpath(dir);
  MakePage(dir);
  // The decoders start with the first picture, as in a session: not timed.
  ReadThroughDecoder(g_page.front().path, g_page.front().shown);
  const int result = bench::RunWithRatios(argc, argv,
                                          {{"BM_PageThroughDecoder", "BM_PageInProcess"},
                                           {"BM_GuiStallThroughDecoder", "BM_GuiStallInProcess"}});
  QDir(dir).removeRecursively();
  return result;
}
