// DSC decoding against zlib's inflate of the same bytes (compressed at zlib's default level),
// on three kinds of data the engine reads: script text, a compiled program image and an
// uncompressed picture. Prints decoded bytes per second and the speed ratio DSC/zlib (from CPU
// time; run with --benchmark_repetitions=N to take the medians).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/dsc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Scenario text: lines of dialogue and commands built from a small vocabulary, as a game's
// script sources and message files look.
Bytes makeText() {
  static const char* words[] = {"the",    "door", "opens",   "slowly",   "and", "she",      "looks",
                                "back",   "at",   "me",      "without",  "a",   "word",     "rain",
                                "falls",  "on",   "station", "platform", "I",   "remember", "that",
                                "summer", "when", "we",      "first",    "met", "under",    "old",
                                "cherry", "tree", "behind",  "school"};
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < 1 << 20) {
    int kind = rng() % 6;
    if (kind == 0) {
      s += "@bg \"bg" + std::to_string(rng() % 40) +
           ".bg\" fade=" + std::to_string(rng() % 8 * 100) + "\n";
    } else if (kind == 1) {
      s += "@voice \"v" + std::to_string(10000 + rng() % 3000) + ".bw\"\n";
    } else {
      s += "\"";
      int n = 6 + rng() % 14;
      for (int i = 0; i < n; ++i) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += i + 1 < n ? " " : ".\"\n";
      }
    }
  }
  return Bytes(s.begin(), s.end());
}

// A compiled program: instruction sequences from a limited set of shapes with small
// immediates, labels and repeated call patterns.
Bytes makeProgram() {
  std::mt19937 rng(2);
  Bytes b = {0x08, 0, 0, 0};
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  while (b.size() < 1 << 19) {
    switch (rng() % 8) {
      case 0:  // push byte, push byte, system call
        b.insert(b.end(),
                 {0x01, static_cast<uint8_t>(rng() % 16), 0x01, static_cast<uint8_t>(rng() % 4),
                  0x80, static_cast<uint8_t>(rng() % 64)});
        break;
      case 1:  // load a global word
        b.insert(b.end(), {0x03});
        word(0x100 + (rng() % 64) * 4);
        b.push_back(0x0A);
        break;
      case 2:  // compare and branch
        b.insert(b.end(), {0x01, static_cast<uint8_t>(rng() % 10), 0x30, 0x05});
        word(rng() % (1 << 17));
        b.push_back(0x14);
        break;
      case 3:  // graphics call with operands
        for (int i = 0; i < 4; ++i) {
          b.push_back(0x02);
          uint16_t v = static_cast<uint16_t>(rng() % 800);
          b.push_back(static_cast<uint8_t>(v));
          b.push_back(static_cast<uint8_t>(v >> 8));
        }
        b.insert(b.end(), {0x90, static_cast<uint8_t>(rng() % 48)});
        break;
      case 4: {  // a string
        static const char* names[] = {"bg01.bg", "chara_a.bmp", "se_door.bw", "system.arc"};
        const char* n = names[rng() % 4];
        b.push_back(0x06);
        while (*n) b.push_back(static_cast<uint8_t>(*n++));
        b.push_back(0);
        break;
      }
      default:  // arithmetic
        b.insert(b.end(),
                 {0x01, static_cast<uint8_t>(rng() % 100), static_cast<uint8_t>(0x20 + rng() % 6)});
    }
  }
  return b;
}

// A 640 x 480 picture in 32-bit pixels: gradients, shaded shapes and a little noise.
Bytes makePicture() {
  const int w = 640, h = 480;
  Bytes b;
  b.reserve(w * h * 4);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = 40 + y * 120 / h, g = 60 + x * 100 / w, bl = 160 - y * 80 / h;
      double dx = x - 320, dy = y - 260;
      if (dx * dx + dy * dy < 150 * 150) {
        double shade = 1.0 - std::sqrt(dx * dx + dy * dy) / 300;
        r = static_cast<int>(230 * shade);
        g = static_cast<int>(190 * shade);
        bl = static_cast<int>(170 * shade);
      }
      if (x > 60 && x < 200 && y > 300 && y < 460) r = g = bl = 30 + (y - 300) / 8;
      int n = static_cast<int>(rng() % 3);
      b.insert(b.end(), {static_cast<uint8_t>(bl + n), static_cast<uint8_t>(g + n),
                         static_cast<uint8_t>(r + n), 0xFF});
    }
  }
  return b;
}

struct Sample {
  Bytes plain, dsc, zlib;
};

const Sample& sample(const std::string& name) {
  static std::map<std::string, Sample> samples = [] {
    std::map<std::string, Sample> m;
    for (auto& [name, plain] : std::vector<std::pair<std::string, Bytes>>{
             {"text", makeText()}, {"program", makeProgram()}, {"picture", makePicture()}}) {
      Sample s;
      s.plain = plain;
      s.dsc = orv::dscEncode(plain, 0x1234);
      uLongf bound = compressBound(plain.size());
      s.zlib.resize(bound);
      compress2(s.zlib.data(), &bound, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
      s.zlib.resize(bound);
      m[name] = std::move(s);
    }
    return m;
  }();
  return samples.at(name);
}

void dscDecode(benchmark::State& state, const std::string& name) {
  const Sample& s = sample(name);
  Bytes out(s.plain.size());
  for (auto _ : state) {
    std::optional<size_t> n = orv::dscDecodeInto(s.dsc, out, nullptr);
    benchmark::DoNotOptimize(n);
    if (!n || *n != s.plain.size()) state.SkipWithError("decode failed");
  }
  if (out != s.plain) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
  state.counters["ratio_pct"] = 100.0 * double(s.dsc.size()) / double(s.plain.size());
}

void zlibInflate(benchmark::State& state, const std::string& name) {
  const Sample& s = sample(name);
  Bytes out(s.plain.size());
  for (auto _ : state) {
    uLongf n = out.size();
    int rc = uncompress(out.data(), &n, s.zlib.data(), s.zlib.size());
    benchmark::DoNotOptimize(rc);
    if (rc != Z_OK || n != s.plain.size()) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
  state.counters["ratio_pct"] = 100.0 * double(s.zlib.size()) / double(s.plain.size());
}

class SpeedReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time, and the median when repeated: the machine is shared, so wall time and single
    // runs are noisy.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* name : {"text", "program", "picture"}) {
      auto d = times_.find(std::string("dsc_decode/") + name);
      auto z = times_.find(std::string("zlib_inflate/") + name);
      if (d == times_.end() || z == times_.end() || d->second <= 0) continue;
      std::printf("ratio %-8s DSC decode speed / zlib inflate speed: %.2fx\n", name,
                  z->second / d->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : {"text", "program", "picture"}) {
    benchmark::RegisterBenchmark((std::string("dsc_decode/") + name).c_str(),
                                 [name](benchmark::State& s) { dscDecode(s, name); });
    benchmark::RegisterBenchmark((std::string("zlib_inflate/") + name).c_str(),
                                 [name](benchmark::State& s) { zlibInflate(s, name); });
  }
  benchmark::Initialize(&argc, argv);
  SpeedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
