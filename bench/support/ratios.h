#pragma once
// Runs the registered benchmarks and then prints the time ratio of each named pair, so every
// benchmark program reports "ours against the peer" from one run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orv::bench {

struct RatioPair {
  const char* what;  // what is compared, for the printed line
  const char* ours;  // benchmark names
  const char* peer;
  double limit = 0;  // the goal, printed beside the ratio when set
  // Print how many times faster ours runs (peer time / our time), the goal being a floor.
  bool speedup = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<RatioPair> pairs, std::function<void()> after, OutputOptions options,
                bool cpuTime = false)
      : ConsoleReporter(options),
        pairs_(std::move(pairs)),
        after_(std::move(after)),
        cpuTime_(cpuTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median, reported after the repetitions, is what stays.
    for (const Run& r : runs) {
      const bool aggregate = r.run_type == Run::RT_Aggregate;
      if (aggregate && r.aggregate_name != "median") continue;
      const std::string name = aggregate ? r.run_name.str() : r.benchmark_name();
      times_[name] = cpuTime_ ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // The table and the ratios share one stream, so the lines come out in order.
    std::ostream& out = GetOutputStream();
    for (const RatioPair& p : pairs_) {
      auto ours = times_.find(p.ours), peer = times_.find(p.peer);
      if (ours == times_.end() || peer == times_.end() || peer->second <= 0 || ours->second <= 0)
        continue;
      const char* first = p.speedup ? p.peer : p.ours;
      const char* second = p.speedup ? p.ours : p.peer;
      const double r = p.speedup ? peer->second / ours->second : ours->second / peer->second;
      char line[256];
      if (p.limit > 0 && p.speedup)
        std::snprintf(line, sizeof line, "ratio %-40s %s/%s: %.2f (at least %.1f)%s\n", p.what,
                      first, second, r, p.limit, r < p.limit ? "  UNDER" : "");
      else if (p.limit > 0)
        std::snprintf(line, sizeof line, "ratio %-40s %s/%s: %.2f (at most %.1f)%s\n", p.what,
                      first, second, r, p.limit, r > p.limit ? "  OVER" : "");
      else
        std::snprintf(line, sizeof line, "ratio %-40s %s/%s: %.2f\n", p.what, first, second, r);
      out << line;
    }
    out.flush();
    std::fflush(stdout);
    if (after_) after_();
  }

 private:
  std::vector<RatioPair> pairs_;
  std::function<void()> after_;
  bool cpuTime_;
  std::map<std::string, double> times_;
};

// Colour as --benchmark_color asks (auto, the default: only on a terminal), as the library's
// own console reporter does; a reporter passed in does not get that choice made for it.
inline benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char** argv) {
  std::string color = "auto";
  for (int i = 1; i < argc; ++i) {
    const char* prefix = "--benchmark_color=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
      color = argv[i] + std::strlen(prefix);
  }
  bool on;
  if (color == "true" || color == "yes" || color == "1")
    on = true;
  else if (color == "false" || color == "no" || color == "0")
    on = false;
  else
    on = isatty(STDOUT_FILENO) != 0;
  return on ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// The whole main() of a benchmark program. With `cpuTime` the ratios compare CPU time rather
// than wall time, for single-threaded pairs on a shared machine.
inline int runWithRatios(int argc, char** argv, std::vector<RatioPair> pairs,
                         std::function<void()> after = {}, bool cpuTime = false) {
  const benchmark::ConsoleReporter::OutputOptions options = consoleOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs), std::move(after), options, cpuTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace orv::bench
