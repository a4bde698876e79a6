#pragma once

// A console reporter that, after the run, prints the ratio of each subject
// benchmark to its baseline measured in the same run:
//   int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_Subject", "BM_Baseline"}}); }
// Names are matched by prefix, so "BM_Subject/threads:8/real_time" pairs too.
// With --benchmark_repetitions the ratio is of the repetitions' medians, so
// one repetition slowed by a burst of load elsewhere does not make it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_.count(run.run_name.str())) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_.insert(run.run_name.str());
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    for (const auto& pair : pairs) {
      for (const auto& subject : times_) {
        if (subject.first.rfind(pair.first, 0) != 0) continue;
        // The baseline with the same suffix (arguments, threads), if any.
        std::string suffix = subject.first.substr(pair.first.size());
        auto base = times_.find(pair.second + suffix);
        if (base == times_.end()) base = times_.lower_bound(pair.second);
        if (base == times_.end() || base->first.rfind(pair.second, 0) != 0 || base->second <= 0) continue;
        std::printf("ratio %s / %s = %.2f\n", subject.first.c_str(), base->first.c_str(),
                    subject.second / base->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
