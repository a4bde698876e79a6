// Requests per second of GetAsyn with 64 requests in flight against the local
// service, beside plain libcurl doing the same: a multi handle with the same
// 64 requests in flight, one fresh easy handle and connection per request (as
// GetAsyn has), in the same run.  The ratio is the cost of the library, not of
// a difference in parallelism.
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

#include "BenchBinDir.h"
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

void BM_CurlMulti(benchmark::State& state) {
  const std::vector<std::string> urls = Urls();
  CURLM* multi = curl_multi_init();
  int failures = 0;
  for (auto _ : state) {
    for (const auto& url : urls) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
      // Each GetAsyn request opens its own connection; so does each here.
      curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
      curl_multi_add_handle(multi, easy);
    }
    int running = 0;
    do {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        if (msg->data.result != CURLE_OK) ++failures;
        curl_multi_remove_handle(multi, msg->easy_handle);
        curl_easy_cleanup(msg->easy_handle);
      }
    } while (running);
  }
  curl_multi_cleanup(multi);
  if (failures) state.SkipWithError("failed requests");
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

BENCHMARK(BM_GetAsyn)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  UseBenchBinDir();
  curl_global_init(CURL_GLOBAL_ALL);
  // Room for every request of a batch to run at once.
  base::TaskManagerInstance().Initialize(kInFlight);
  testsupport::LocalService service;
  if (!service.Running()) return 1;
  g_service = &service;
  const int rc = bench::RunWithRatios(argc, argv, {{"BM_GetAsyn", "BM_CurlMulti"}});
  base::TaskManagerInstance().RevokeAllTasks(true);
  return rc;
}
