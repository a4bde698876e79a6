// Image services:
// - GaussFilter on a 1920x1080 picture at radius 10, beside QImage::scaled
//   smooth down to a quarter and up again of the same picture;
// - the image cache answering 200 requests for 20 distinct URLs (one download
//   each), beside the same 20 downloads and processings run all at once, one
//   thread each (the cache runs its downloads in parallel too), so the ratio
//   is the cache's own cost, not a difference in parallelism.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <limits.h>
#include <unistd.h>

#include "BenchBinDir.h"
#include "BenchRatio.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "network/Http.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/LocalService.h"

namespace {

constexpr int kUrls = 20;
constexpr int kRequests = 200;
// Borrowed pointer that main sets while its LocalService is alive. Url() dereferences it without a
// check, so the benchmarks may run only inside that block.
testsupport::LocalService* g_service = nullptr;

// The fixed seed gives both filter benchmarks the same pixels. Format_RGB32 stores one 32-bit
// value per pixel, which is what makes the cast of scanLine to QRgb* valid.
QImage Picture() {
  QImage image(1920, 1080, QImage::Format_RGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The masks wrap the ramps instead of saturating them: x = 250 with noise 10 gives 260 & 0xFF
    // = 4, so the picture has hard edges as well as noise.
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x + (rng() & 31)) & 0xFF, (y * 3) & 0xFF, rng() & 0xFF);
  }
  return image;
}

void BM_GaussFilter(benchmark::State& state) {
  const QImage image = Picture();
  for (auto _ : state) benchmark::DoNotOptimize(ImageUtils::GaussFilter(image, 10));
}

void BM_ScaledDownUp(benchmark::State& state) {
  const QImage image = Picture();
  for (auto _ : state) {
    // A quarter of each side, 480x270, so the small picture has a sixteenth of the pixels.
    const QImage small = image.scaled(image.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
}

std::wstring Url(int i) {
  const std::string url = g_service->BaseUrl() + "/files/bench/pic" + std::to_string(i) + ".png";
  return std::wstring(url.begin(), url.end());
}

void BM_ImageCache(benchmark::State& state) {
  for (auto _ : state) {
    ImageProcessCache cache;  // a fresh run: every URL is downloaded once
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0;
    int failed = 0;
    for (int n = 0; n < kRequests; ++n) {
      // The modulo spreads the requests evenly: n = 3, 23, 43 and so on ask for pic3, ten requests
      // per URL. The callback holds references to this iteration's locals, so the iteration must
      // not end before the last answer.
      cache.AsynImageCache(QString::fromStdWString(Url(n % kUrls)), 120, 80, [&](bool ok, const QString&) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) ++failed;
        // Notifying with the mutex still held keeps the waiter from returning, and so from
        // destroying the condition variable, while notify_one is running.
        if (++answered == kRequests) done.notify_one();
      });
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers answers that came before the wait began. Failures count as answers too,
    // so the wait ends only if each request calls back, whatever its outcome.
    done.wait(lock, [&] { return answered == kRequests; });
    if (failed) state.SkipWithError("failed requests");
  }
  // Items here are requests, while the baseline counts downloads. Compare the time per iteration,
  // which covers the same 20 pictures in both, and not the item rates.
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_DownloadAndProcessInParallel(benchmark::State& state) {
  const QString folder = QString::fromStdWString(common::GetProductDataFolder()) + "/bench-baseline";
  QDir().mkpath(folder);
  for (auto _ : state) {
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kUrls; ++i) {
      // i is copied because the loop changes it while the threads run. The other captures are
      // references, valid because the threads are joined before failed and folder go away.
      workers.emplace_back([&, i] {
        // One path per thread, so no two workers write the same download. Processing starts only
        // if the download succeeded.
        const QString path = folder + "/pic" + QString::number(i) + ".download";
        QString result;
        if (!DownloadFileSync(Url(i), path.toStdWString(), {}, 60) ||
            !ImageProcessCache::ImageProcessing(path, result, 120, 80)) {
          ++failed;
        }
      });
    }
    // Joining comes before failed is read, so the count is final. Destroying a thread that is
    // still joinable would end the program.
    for (std::thread& worker : workers) worker.join();
    if (failed) state.SkipWithError("failed download");
  }
  state.SetItemsProcessed(state.iterations() * kUrls);
}

BENCHMARK(BM_GaussFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledDownUp)->Unit(benchmark::kMillisecond);
// The work happens on other threads, so the CPU time of the benchmark's own thread would show
// little more than the waiting. Wall time is measured here and in the baseline.
BENCHMARK(BM_ImageCache)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadAndProcessInParallel)->UseRealTime()->Unit(benchmark::kMillisecond);

// Lets warnings and worse through to stderr and drops debug and info messages.
void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
  UseBenchBinDir();
  // The cache writes below the application-data folder: keep it out of the
  // user's own.
  std::string home = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on home holds the name of the folder actually
  // created.
  if (!mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

  QCoreApplication app(argc, argv);
  qInstallMessageHandler(Quiet);
  base::TaskManagerInstance().Initialize(-1);
  // Stays 1 if the local service does not start, so a run without benchmarks is reported as a
  // failure.
  int rc = 1;
  {
    // The block ends the service before the temporary folder is removed, and the tasks are revoked
    // while the service still exists.
    testsupport::LocalService service;
    if (service.Running()) {
      g_service = &service;
      for (int i = 0; i < kUrls; ++i) {
        // Width and colour differ per picture, so no two files are alike: i = 19 is 419x300 with
        // red 190.
        QImage picture(400 + i, 300, QImage::Format_RGB32);
        picture.fill(QColor(i * 10, 100, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The path must match the one Url() builds.
        service.PutFile("/files/bench/pic" + std::to_string(i) + ".png", bytes.toStdString());
      }
      rc = bench::RunWithRatios(argc, argv,
                                {{"BM_GaussFilter", "BM_ScaledDownUp"}, {"BM_ImageCache", "BM_DownloadAndProcessInParallel"}});
    }
    base::TaskManagerInstance().RevokeAllTasks(true);
  }
  std::error_code ec;
  // The error_code overload does not throw, so a failed cleanup leaves the result unchanged.
  std::filesystem::remove_all(home, ec);
  return rc;
}
