// The update checker's download: 200 MB from the local service through
// network::DownloadFileChecked (the published digest fetched, SHA-256 while
// streaming, the low-speed guard on) beside DownloadFileSync of the same URL
// without any check, in the same run.  Each download runs in a child process
// of its own, so each resident-memory peak is that download's alone; the time
// is measured inside the child, around the download.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchBinDir.h"
#include "BenchRatio.h"
#include "network/Http.h"
#include "testsupport/LocalService.h"

namespace {

constexpr unsigned long long kBytes = 200ull << 20;
testsupport::LocalService* g_service = nullptr;
std::string g_folder;
std::map<std::string, long> g_peak_kb;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string PackageUrl() { return g_service->BaseUrl() + "/update/big.zip"; }

// Runs `download` in a child; its seconds (negative on failure) and peak RSS.
double InChild(const std::function<bool()>& download, long* peak_kb) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = download();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) seconds = -1;
    const ssize_t n = write(pipefd[1], &seconds, sizeof seconds);
    _exit(n == sizeof seconds ? 0 : 1);
  }
  close(pipefd[1]);
  double seconds = -1;
  if (read(pipefd[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  *peak_kb = usage.ru_maxrss;
  return seconds;
}

void Measure(benchmark::State& state, const std::string& name, const std::function<bool()>& download) {
  long peak = 0;
  for (auto _ : state) {
    long kb = 0;
    const double seconds = InChild(download, &kb);
    if (seconds < 0) {
      state.SkipWithError("download failed");
      return;
    }
    peak = std::max(peak, kb);
    state.SetIterationTime(seconds);
  }
  g_peak_kb[name] = peak;
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_DownloadChecked(benchmark::State& state) {
  Measure(state, "checked", [] {
    std::vector<char> digest;
    if (!GetSync(Wide(PackageUrl() + ".sha256"), digest, {}, 30)) return false;
    network::DownloadCheck check;
    check.sha256 = std::string(digest.begin(), digest.begin() + std::min<size_t>(64, digest.size()));
    check.low_speed_bytes = 1024;
    check.low_speed_time = std::chrono::seconds(60);
    check.max_bytes = kBytes;
    return network::DownloadFileChecked(Wide(PackageUrl()), Wide(g_folder + "/checked.zip"), check).ok();
  });
}

void BM_DownloadFileSync(benchmark::State& state) {
  Measure(state, "plain", [] {
    return DownloadFileSync(Wide(PackageUrl()), Wide(g_folder + "/plain.zip"), {}, 0x80000000u, kBytes);
  });
}

BENCHMARK(BM_DownloadChecked)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadFileSync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  UseBenchBinDir();  // where the local service lies, from any folder
  testsupport::LocalService service;
  if (!service.Running()) return 1;
  g_service = &service;
  char folder[] = "/tmp/quorvane-update-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  g_folder = folder;
  std::string body;
  if (service.Http("POST", "/__control/version?name=big.zip&gen=" + std::to_string(kBytes), "", &body) != 200) return 1;
  const int result = bench::RunWithRatios(argc, argv, {{"BM_DownloadChecked", "BM_DownloadFileSync"}});
  std::printf("peak RSS: checked %.1f MB, DownloadFileSync %.1f MB, difference %.1f MB\n",
              g_peak_kb["checked"] / 1024.0, g_peak_kb["plain"] / 1024.0,
              (g_peak_kb["checked"] - g_peak_kb["plain"]) / 1024.0);
  std::remove((g_folder + "/checked.zip").c_str());
  std::remove((g_folder + "/plain.zip").c_str());
  rmdir(folder);
  return result;
}
