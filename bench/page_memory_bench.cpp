// Resident memory of the client over page switches: the page cycler (the
// client showing its seven pages in turn, offscreen, the market pages with
// sh600000's time-share and day K-lines, the panorama, the stock, plate and
// watch-list tables) against the local service at a trading minute, while
// the service adds 1 000 flashes and removes them again and is restarted on
// the same port half-way.  The baseline is the client's own resident memory
// after its first round (every page built once); the ratio is its memory
// after the last round to that, and the growth between the two (the goal:
// under 5 MB).  The steps that grew most between the second round and the
// last are printed too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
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
long g_first = 0, g_last = 0;  // kB
std::string g_steps;  // the steps that grew most, printed after the run

// Friday 2024-01-05, 10:00 China time: every market tile polls.
const std::string kTradingMinute = "--now=1704420000";

int Rounds() {
  const char* value = std::getenv("QUORVANE_BENCH_ROUNDS");
  const int n = value ? std::atoi(value) : 0;
  return n > 0 ? n : 100;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The resident memory the cycler printed after `round`, or -1 while it has not.
long RoundRss(const std::string& out, int round) {
  const std::regex line("round " + std::to_string(round) + " rss ([0-9]+)");
  std::smatch match;
  const std::string text = testsupport::ReadFile(out);
  return std::regex_search(text, match, line) ? std::atol(match[1].str().c_str()) : -1;
}

// What each step added to the resident memory (the step's figure less the
// one before it) summed over the rounds after the second, largest first:
// where growth after the first visits comes from.
std::string StepGrowth(const std::string& text) {
  const std::regex line("step ([a-z]+) rss ([0-9]+)");
  std::map<std::string, long> growth;
  std::map<std::string, int> seen;
  long previous = -1;
  size_t count = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1].str();
    const long rss = std::atol((*it)[2].str().c_str());
    // Rounds one and two build the pages and fill their first data.
    if (++seen[name] > 2 && previous >= 0) growth[name] += rss - previous;
    previous = rss;
    ++count;
  }
  std::vector<std::pair<long, std::string>> order;
  for (const auto& entry : growth) order.emplace_back(entry.second, entry.first);
  std::sort(order.rbegin(), order.rend());
  std::ostringstream out;
  for (const auto& entry : order) out << "  " << entry.second << " " << entry.first << " kB\n";
  return out.str();
}

// Adds `count` flashes (ids from `first`) or deletes them again.
bool Flashes(testsupport::LocalService& service, int first, int count, bool add) {
  for (int id = first; id < first + count; ++id) {
    const std::string body = add ? "{\"operation\":\"add\",\"id\":" + std::to_string(id) + "}"
                                 : "{\"operation\":\"del\",\"id\":" + std::to_string(id) + "}";
    std::string reply;
    if (service.Http("POST", "/__control/news/telegraph", body, &reply) != 200) return false;
  }
  return true;
}

void BM_PageSwitchMemory(benchmark::State& state) {
  const int rounds = Rounds();
  for (auto _ : state) {
    auto service = std::make_unique<testsupport::LocalService>(std::vector<std::string>{kTradingMinute});
    if (!service->Running()) {
      state.SkipWithError("the local service did not start");
      return;
    }
    const int port = service->Port();
    char pattern[] = "/tmp/quorvane-bench-XXXXXX";
    const std::string home = mkdtemp(pattern);
    const std::string out = home + "/stdout";
    std::vector<std::string> env = ChildEnvironment(home, service->BaseUrl());
    env.push_back("QUORVANE_BENCH_ROUNDS=" + std::to_string(rounds));
    const pid_t client = Spawn({g_bin + "/quorvane_page_cycler"}, env, out);
    pid_t restarted = -1;
    auto fail = [&](const char* why) {
      Stop(client);
      Stop(restarted);
      state.SkipWithError(why);
    };
    if (client <= 0) return fail("the client did not start");
    if (!testsupport::WaitFor([&] { return RoundRss(out, 1) > 0; }, std::chrono::seconds(90)))
      return fail("the client never finished its first round");
    const long first = RoundRss(out, 1);

    // 1 000 flashes come and go while the pages turn.
    const int kFirstId = 900001, kCount = 1000;
    if (!Flashes(*service, kFirstId, kCount, true)) return fail("adding flashes failed");
    if (!testsupport::WaitFor([&] { return RoundRss(out, std::max(1, rounds / 4)) > 0; }, std::chrono::seconds(300)))
      return fail("the client stopped turning pages");
    if (!Flashes(*service, kFirstId, kCount, false)) return fail("removing flashes failed");

    // Half-way the service goes away and comes back on the same port.
    if (!testsupport::WaitFor([&] { return RoundRss(out, std::max(1, rounds / 2)) > 0; }, std::chrono::seconds(300)))
      return fail("the client stopped turning pages");
    service.reset();
    const std::string serviceOut = home + "/service.out";
    restarted = Spawn({g_bin + "/quorvane-localservice", std::to_string(port), kTradingMinute}, env, serviceOut);
    if (!testsupport::WaitFor([&] { return testsupport::ReadFile(serviceOut).find("port ") != std::string::npos; },
                              std::chrono::seconds(10)))
      return fail("the local service did not come back");

    if (!testsupport::WaitFor([&] { return RoundRss(out, rounds) > 0; }, std::chrono::seconds(900)))
      return fail("the client never finished its last round");
    const long last = RoundRss(out, rounds);
    int status = 0;
    waitpid(client, &status, 0);
    Stop(restarted);
    g_steps = StepGrowth(testsupport::ReadFile(out));
    std::system(("rm -rf " + home).c_str());
    state.counters["rss_first_round_kB"] = static_cast<double>(first);
    state.counters["rss_last_round_kB"] = static_cast<double>(last);
    state.counters["ratio"] = static_cast<double>(last) / static_cast<double>(first);
    state.counters["growth_kB"] = static_cast<double>(last - first);
    g_first = first;
    g_last = last;
  }
}

}  // namespace

BENCHMARK(BM_PageSwitchMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
  g_bin = BenchBinDir();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_last > 0 && g_first > 0) {
    std::printf("ratio resident memory after the last round / after the first = %.3f (%ld kB / %ld kB, %+ld kB)\n",
                double(g_last) / double(g_first), g_last, g_first, g_last - g_first);
    std::printf("growth by step after the second round:\n%s", g_steps.c_str());
  }
  return 0;
}
