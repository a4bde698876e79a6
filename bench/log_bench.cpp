// The program log with 8 writing threads beside two peers writing the same
// bytes per line: one write(2) per line to a descriptor kept open with
// O_APPEND (the fair peer: each line reaches the file at once, as the log's
// do), and a mutex-guarded, buffered fwrite to a file kept open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "base/ProgramLog.h"
#include "base/Utf.h"
#include "base/WideFormat.h"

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

// One log line as the log writes it: prefixes, text, "\r\n", UTF-16LE.
const std::string& LineBytes() {
  static const std::string bytes = [] {
    const std::wstring text = base::FormatWide(L"%10u %10.3f %s<%u>:: ", 123456789u, 12.345, L"bench", 4242u) +
                              base::FormatWide(kLine, 42) + L"\r\n";
    std::string out;
    for (char16_t unit : base::WideToUtf16(text)) {
      out += static_cast<char>(unit & 0xFF);
      out += static_cast<char>(unit >> 8);
    }
    return out;
  }();
  return bytes;
}

int g_append = -1;

// The fair peer: every line is one write(2) to a descriptor kept open with
// O_APPEND; the kernel orders the writers.
void BM_AppendWrite(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_append = ::open((Folder() + "/append.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  }
  const std::string& line = LineBytes();
  for (auto _ : state) {
    if (::write(g_append, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("write failed");
      break;
    }
  }
  if (state.thread_index() == 0) ::close(g_append);
}

std::mutex g_plain_mutex;
FILE* g_plain = nullptr;

// The buffered peer: the same bytes, appended under a mutex through stdio's
// buffer to a file that stays open (lines reach the file in blocks).
void BM_PlainFwrite(benchmark::State& state) {
  if (state.thread_index() == 0) g_plain = std::fopen((Folder() + "/plain.log").c_str(), "wb");
  const std::string& line = LineBytes();
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(g_plain_mutex);
    std::fwrite(line.data(), 1, line.size(), g_plain);
  }
  if (state.thread_index() == 0) std::fclose(g_plain);
}

}  // namespace

BENCHMARK(BM_AppendWrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlainFwrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_ProgramLog)->Threads(8)->UseRealTime();

int main(int argc, char** argv) {
  const int result =
      bench::RunWithRatios(argc, argv, {{"BM_ProgramLog", "BM_AppendWrite"}, {"BM_ProgramLog", "BM_PlainFwrite"}});
  std::filesystem::remove_all(Folder());  // some hundred MB of lines
  return result;
}
