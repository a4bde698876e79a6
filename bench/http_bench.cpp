// Requests per second of GetAsyn with 64 requests in flight against the local
// service, beside plain libcurl easy requests of the same URLs, one after the
// other, in the same run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <limits.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "base/TaskManager.h"
#include "network/Http.h"
#include "testsupport/LocalService.h"

namespace {

constexpr int kInFlight = 64;
testsupport::LocalService* g_service = nullptr;

std::vector<std::string> Urls() {
  std::vector<std::string> urls;
  for (int i = 0; i < kInFlight; ++i) urls.push_back(g_service->BaseUrl() + "/files/gen/" + std::to_string(512 + i));
  return urls;
}

void BM_GetAsyn(benchmark::State& state) {
  std::vector<std::wstring> urls;
  for (const auto& u : Urls()) urls.emplace_back(u.begin(), u.end());
  std::mutex mutex;
  std::condition_variable done;
  int pending = 0;
  int failures = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pending = kInFlight;
    }
    for (const auto& url : urls) {
      GetAsyn(url, [&](bool ok, const char*, unsigned long long) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) ++failures;
        if (--pending == 0) done.notify_one();
      }, std::map<std::string, std::string>(), 30);
    }
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return pending == 0; });
  }
  if (failures) state.SkipWithError("failed requests");
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlEasy(benchmark::State& state) {
  const std::vector<std::string> urls = Urls();
  int failures = 0;
  for (auto _ : state) {
    for (const auto& url : urls) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
      if (curl_easy_perform(easy) != CURLE_OK) ++failures;
      curl_easy_cleanup(easy);
    }
  }
  if (failures) state.SkipWithError("failed requests");
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

BENCHMARK(BM_GetAsyn)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlEasy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QUORVANE_BIN_DIR")) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
      std::string dir(self);
      setenv("QUORVANE_BIN_DIR", dir.substr(0, dir.rfind('/')).c_str(), 1);
    }
  }
  curl_global_init(CURL_GLOBAL_ALL);
  // Room for every request of a batch to run at once.
  base::TaskManagerInstance().Initialize(kInFlight);
  testsupport::LocalService service;
  if (!service.Running()) return 1;
  g_service = &service;
  const int rc = bench::RunWithRatios(argc, argv, {{"BM_GetAsyn", "BM_CurlEasy"}});
  base::TaskManagerInstance().RevokeAllTasks(true);
  return rc;
}
