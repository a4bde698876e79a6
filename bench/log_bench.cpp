// The program log with 8 writing threads against a plain mutex-guarded fwrite
// of the same bytes: the ratio of the two is what to watch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "BenchRatio.h"
#include "base/ProgramLog.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-logbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

const wchar_t kLine[] = L"CTelegraphPublisher::RequestTelegraph Response Error Code: %d";

void BM_ProgramLog(benchmark::State& state) {
  if (state.thread_index() == 0) {
    const std::string path = Folder() + "/log.log";
    std::filesystem::remove(path);
    const std::wstring wide(path.begin(), path.end());
    InitProgramLogEx(-1, L"bench", wide.c_str());
  }
  for (auto _ : state) WriteProgramLogNoMask(kLine, 42);
  if (state.thread_index() == 0) CloseProgramLog();
}

std::mutex g_plain_mutex;
FILE* g_plain = nullptr;

// The baseline: the same UTF-16 bytes, appended under a mutex to a file that
// stays open.
void BM_PlainFwrite(benchmark::State& state) {
  if (state.thread_index() == 0) g_plain = std::fopen((Folder() + "/plain.log").c_str(), "wb");
  static const std::string line(2 * 100, 'x');  // about one log line
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(g_plain_mutex);
    std::fwrite(line.data(), 1, line.size(), g_plain);
  }
  if (state.thread_index() == 0) std::fclose(g_plain);
}

}  // namespace

BENCHMARK(BM_PlainFwrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_ProgramLog)->Threads(8)->UseRealTime();

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_ProgramLog", "BM_PlainFwrite"}}); }
