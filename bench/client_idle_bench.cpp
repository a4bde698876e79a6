// The idle client after sign-in (the mini and main windows built, the index
// ticker and the telegraph polls running against the local service, no
// input) against a bare Qt window that loads the same libraries: CPU time
// of each process over the same fixed span from its launch (10 s for start-up
// and sign-in, then QUORVANE_BENCH_SPAN_S seconds, 20 by default), CPU time
// over an idle span of that length (from 35 s after sign-in) and resident
// memory at its end, measured in the same run, offscreen.  The client is
// measured three times: with only the mini window shown, on the quotation
// page's panorama (every tile live) and on the stock-detail page.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

extern char** environ;

namespace {

std::string g_bin;
std::map<std::string, double> g_rss;  // kB, by benchmark

// Friday 2024-01-05, 10:00 China time.
const long long kTradingMinute = 1704420000;

// Start-up and sign-in lie within this many seconds of the launch.
const int kSettleSeconds = 10;
// The idle span starts this long after sign-in: past the windows' and pages'
// first fetches and past the end of the thread pools' start-up threads (Qt
// lets a pooled thread go 30 s after its last task), which fell into the
// span or not from run to run.
const int kQuietSeconds = 35;

int SpanSeconds() {
  const char* value = std::getenv("QUORVANE_BENCH_SPAN_S");
  const int span = value ? std::atoi(value) : 20;
  return span > 0 ? span : 20;
}

// CPU time of the whole process so far, in seconds: the kernel's process
// clock, which keeps the time of threads that have ended (a sum over
// /proc/<pid>/task lost the short-lived request threads, and a thread ending
// inside the span took its earlier time off the span's figure).
double CpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec now{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return 0;
  return now.tv_sec + now.tv_nsec / 1e9;
}

double RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& env, const std::string& out) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs `program` until `ready` holds, lets it settle, then measures its CPU
// time over the span and its resident memory at the end.
void Measure(benchmark::State& state, const std::string& program, bool client, const std::string& page = "") {
  for (auto _ : state) {
    // The pages run during a session, every tile polling: the service's
    // clock stands at a trading minute, which sign-in hands to the client.
    std::vector<std::string> args;
    if (!page.empty()) args.push_back("--now=" + std::to_string(kTradingMinute));
    testsupport::LocalService service(args);
    if (!service.Running()) {
      state.SkipWithError("the local service did not start");
      return;
    }
    char pattern[] = "/tmp/quorvane-bench-XXXXXX";
    const std::string home = mkdtemp(pattern);
    const std::string out = home + "/stdout";
    const auto launched = std::chrono::steady_clock::now();
    std::vector<std::string> env = ChildEnvironment(home, service.BaseUrl());
    if (!page.empty()) env.push_back("QUORVANE_PROBE=" + page);
    const pid_t pid = Spawn(g_bin + "/" + program, env, out);
    if (pid <= 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    // The client is signed in once its windows start the message centre.
    const bool ready = client ? service.WaitForRequests("/pc/msg/center", 1, std::chrono::seconds(60))
                              : testsupport::WaitFor([&] { return testsupport::ReadFile(out).find("ready") != std::string::npos; },
                                                     std::chrono::seconds(60));
    // Both processes' totals are measured over the same times from their
    // launch; the idle span starts after sign-in has settled, so a late
    // sign-in does not count its start-up work as idle.
    const auto span = std::chrono::seconds(SpanSeconds());
    const auto totalEnd = launched + std::chrono::seconds(kSettleSeconds) + span;
    const auto idleStart = std::max(launched + std::chrono::seconds(kSettleSeconds),
                                    std::chrono::steady_clock::now() + std::chrono::seconds(ready ? kQuietSeconds : 0));
    double total = 0;
    std::this_thread::sleep_until(idleStart);
    if (idleStart >= totalEnd) total = CpuSeconds(pid);
    const double before = CpuSeconds(pid);
    if (idleStart < totalEnd) {
      std::this_thread::sleep_until(totalEnd);
      total = CpuSeconds(pid);
    }
    std::this_thread::sleep_until(idleStart + span);
    const double cpu = CpuSeconds(pid) - before;
    const double rss = RssKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::system(("rm -rf " + home).c_str());
    if (!ready) {
      state.SkipWithError("the program never came up");
      return;
    }
    state.SetIterationTime(total);
    state.counters["rss_kB"] = rss;
    state.counters["idle_cpu_ms_per_s"] = cpu * 1000.0 / SpanSeconds();
    const std::string name = client ? (page.empty() ? "client" : page) : "bare";
    g_rss[name] = rss;
    g_rss[name + "_total"] = total;
    g_rss[name + "_idle"] = cpu;
  }
}

// The probe without a step: the client that signs in the seeded account
// through its start-up dialog.
void BM_IdleClient(benchmark::State& state) { Measure(state, "quorvane_probe", true); }
void BM_BareWindow(benchmark::State& state) { Measure(state, "bare_window_peer", false); }
void BM_PanoramaPage(benchmark::State& state) { Measure(state, "quorvane_probe", true, "panorama"); }
void BM_StockDetailPage(benchmark::State& state) { Measure(state, "quorvane_probe", true, "detail"); }
BENCHMARK(BM_IdleClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanoramaPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockDetailPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_bin = BenchBinDir();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_rss.count("client") && g_rss.count("bare") && g_rss["bare"] > 0 && g_rss["bare_total"] > 0) {
    const int span = kSettleSeconds + SpanSeconds();
    std::printf("ratio CPU time over the first %d s: idle client / bare window = %.2f (%.1f ms / %.1f ms)\n", span,
                g_rss["client_total"] / g_rss["bare_total"], g_rss["client_total"] * 1000, g_rss["bare_total"] * 1000);
    std::printf("CPU time over the %d s idle span after sign-in: idle client %.1f ms (%.3f %% of one core), "
                "bare window %.1f ms\n",
                SpanSeconds(), g_rss["client_idle"] * 1000, 100 * g_rss["client_idle"] / SpanSeconds(),
                g_rss["bare_idle"] * 1000);
    std::printf("ratio resident memory at the end: idle client / bare window = %.2f (%.0f kB / %.0f kB)\n",
                g_rss["client"] / g_rss["bare"], g_rss["client"], g_rss["bare"]);
  }
  // Each page's idle span as a share of one core (the goal: at most 5 %),
  // beside the bare window's.
  for (const char* page : {"panorama", "detail"}) {
    if (!g_rss.count(page) || !g_rss.count("bare")) continue;
    const double spanMs = SpanSeconds() * 1000.0;
    const double pageMs = g_rss[std::string(page) + "_idle"] * 1000;
    const double bareMs = g_rss["bare_idle"] * 1000;
    std::printf("%s page: %.1f ms CPU over the %d s idle span = %.2f %% of one core (bare window %.1f ms, %.2f %%); "
                "ratio over the first %d s to the bare window = %.2f\n",
                page, pageMs, SpanSeconds(), 100 * pageMs / spanMs, bareMs, 100 * bareMs / spanMs,
                kSettleSeconds + SpanSeconds(), g_rss[std::string(page) + "_total"] / g_rss["bare_total"]);
  }
  return 0;
}
