// SDC against zlib on a 64 KiB global area, the bytes a save and the database write: encoding
// (with the check by decoding the engine always makes) against deflate at level 1, decoding
// against inflate. Prints the time ratio of encoding (goal: at most 1.0) and the speed ratio of
// decoding (goal: at least 1.5x), from CPU time; run with --benchmark_repetitions=N to take the
// medians.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/sdc.h"
#include "support/ratios.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a game keeps in its global area: a block of 32-bit variables, flag bytes, fixed-size
// name and text slots in Shift-JIS, coordinate tables, and a mostly unused rest with a few
// scattered values.
Bytes makeGlobalArea() {
  std::mt19937 rng(7);
  Bytes b(64 * 1024, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (size_t at = 0; at < 4096; at += 4)
    if (rng() % 10 < 4) put32(at, rng() % 1000);
  for (size_t at = 4096; at < 8192; ++at) b[at] = rng() % 10 < 3;
  static const uint8_t kana[][2] = {{0x82, 0xA0}, {0x82, 0xA2}, {0x82, 0xA4}, {0x82, 0xA9},
                                    {0x82, 0xB5}, {0x82, 0xC8}, {0x82, 0xCC}, {0x82, 0xE9},
                                    {0x83, 0x41}, {0x83, 0x4E}, {0x83, 0x58}, {0x81, 0x42}};
  for (size_t slot = 8192; slot < 12288; slot += 64) {
    if (rng() % 2) continue;
    size_t n = 2 + rng() % 28;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* c = kana[rng() % 12];
      b[slot + 2 * i] = c[0];
      b[slot + 2 * i + 1] = c[1];
    }
  }
  for (size_t at = 12288; at < 20480; at += 8) {
    if (rng() % 2) continue;
    put32(at, rng() % 800);
    put32(at + 4, rng() % 600);
  }
  for (size_t at = 20480; at + 4 <= b.size(); at += 64 + rng() % 400) put32(at, rng() % 100000);
  return b;
}

struct Sample {
  Bytes plain, sdc, zlib;
};

const Sample& sample() {
  static Sample s = [] {
    Sample s;
    s.plain = makeGlobalArea();
    s.sdc = orv::sdcEncode(s.plain, 123).value();
    uLongf bound = compressBound(s.plain.size());
    s.zlib.resize(bound);
    compress2(s.zlib.data(), &bound, s.plain.data(), s.plain.size(), 1);
    s.zlib.resize(bound);
    return s;
  }();
  return s;
}

void sdcEncode(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    std::optional<Bytes> c = orv::sdcEncode(s.plain, 123);
    benchmark::DoNotOptimize(c);
    if (!c) state.SkipWithError("encode failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
  state.counters["ratio_pct"] = 100.0 * double(s.sdc.size()) / double(s.plain.size());
}

void zlibDeflate(benchmark::State& state) {
  const Sample& s = sample();
  Bytes out(compressBound(s.plain.size()));
  for (auto _ : state) {
    uLongf n = out.size();
    int rc = compress2(out.data(), &n, s.plain.data(), s.plain.size(), 1);
    benchmark::DoNotOptimize(rc);
    if (rc != Z_OK) state.SkipWithError("deflate failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
  state.counters["ratio_pct"] = 100.0 * double(s.zlib.size()) / double(s.plain.size());
}

void sdcDecode(benchmark::State& state) {
  const Sample& s = sample();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    std::optional<size_t> n = orv::sdcDecodeInto(s.sdc, out, nullptr);
    benchmark::DoNotOptimize(n);
    if (!n || *n != s.plain.size()) state.SkipWithError("decode failed");
  }
  if (out != s.plain) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}

void zlibInflate(benchmark::State& state) {
  const Sample& s = sample();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    uLongf n = out.size();
    int rc = uncompress(out.data(), &n, s.zlib.data(), s.zlib.size());
    benchmark::DoNotOptimize(rc);
    if (rc != Z_OK || n != s.plain.size()) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}

class SaveReporter : public benchmark::ConsoleReporter {
 public:
  explicit SaveReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time (wall time for the saves, which wait for the disk), and the median when
    // repeated: the machine is shared.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.function_name] = r.run_name.function_name.rfind("save_", 0) == 0
                                             ? r.GetAdjustedRealTime()
                                             : r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto time = [&](const char* name) {
      auto t = times_.find(name);
      return t == times_.end() ? 0.0 : t->second;
    };
    const double enc = time("sdc_encode"), def = time("zlib_deflate1");
    const double dec = time("sdc_decode"), inf = time("zlib_inflate");
    if (enc > 0 && def > 0)
      std::printf("ratio SDC encode time / zlib deflate level 1 time: %.2f (at most 1.0)%s\n",
                  enc / def, enc / def > 1.0 ? "  OVER" : "");
    if (dec > 0 && inf > 0)
      std::printf("ratio SDC decode speed / zlib inflate speed: %.2fx (at least 1.5x)%s\n",
                  inf / dec, inf / dec < 1.5 ? "  UNDER" : "");
    // How long a save holds the frame loop, until its file is on the disk, beside an
    // unflushed write of the same bytes (no goal: the flush is the price of not losing it).
    for (const char* what : {"slot", "database"}) {
      const double held = time((std::string("save_") + what + "_flushed").c_str());
      const double plain = time((std::string("save_") + what + "_plain_write").c_str());
      if (held > 0 && plain > 0)
        std::printf("save %s: held %.0f us until flushed, plain unflushed write %.0f us (%.1fx)\n",
                    what, held, plain, held / plain);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("sdc_encode", sdcEncode);
  benchmark::RegisterBenchmark("zlib_deflate1", zlibDeflate);
  benchmark::RegisterBenchmark("sdc_decode", sdcDecode);
  benchmark::RegisterBenchmark("zlib_inflate", zlibInflate);
  const benchmark::ConsoleReporter::OutputOptions options = orv::bench::consoleOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  SaveReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
