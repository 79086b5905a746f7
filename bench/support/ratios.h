#pragma once
// Runs the registered benchmarks and then prints the time ratio of each named pair, so every
// benchmark program reports "ours against the peer" from one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orv::bench {

struct RatioPair {
  const char* what;  // what is compared, for the printed line
  const char* ours;  // benchmark names
  const char* peer;
  double limit = 0;  // the goal, printed beside the ratio when set
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<RatioPair> pairs, std::function<void()> after)
      : pairs_(std::move(pairs)), after_(std::move(after)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const RatioPair& p : pairs_) {
      auto ours = times_.find(p.ours), peer = times_.find(p.peer);
      if (ours == times_.end() || peer == times_.end() || peer->second <= 0) continue;
      const double r = ours->second / peer->second;
      if (p.limit > 0)
        std::printf("ratio %-40s %s/%s: %.2f (at most %.1f)%s\n", p.what, p.ours, p.peer, r,
                    p.limit, r > p.limit ? "  OVER" : "");
      else
        std::printf("ratio %-40s %s/%s: %.2f\n", p.what, p.ours, p.peer, r);
    }
    if (after_) after_();
  }

 private:
  std::vector<RatioPair> pairs_;
  std::function<void()> after_;
  std::map<std::string, double> times_;
};

// The whole main() of a benchmark program.
inline int runWithRatios(int argc, char** argv, std::vector<RatioPair> pairs,
                         std::function<void()> after = {}) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs), std::move(after));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace orv::bench
