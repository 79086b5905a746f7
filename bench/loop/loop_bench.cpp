// The main loop's own cost. Idle frames: every thread waits on a window message that never
// comes, so a frame is the thread pass polling the waits, the central steps, the message pump
// on the fake backend and pacing on the virtual clock. Busy frames: one thread that never
// yields, run by the frame loop against the bare instruction runner for the same 2^20
// instructions. Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_window.h"
#include "script/assembler.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "shell/shell.h"

namespace orv {
namespace {

constexpr const char* kWaiter = "nop\n push 0x7777\n watchmsg\n endthread\n";
constexpr const char* kBusy =
    "nop\nloop: push 1\n push 2\n add\n push 16\n store.w\n jmp loop\n";  // 7 per round

std::vector<uint8_t> assembled(const std::string& source) {
  AssemblyResult r = assemble(source, "bench");
  if (!r.ok) std::fprintf(stderr, "%s\n", r.error.c_str());
  return r.image;
}

// An engine on the fake backend running the start program built from `source`, with the
// shell's message pump.
struct Rig {
  explicit Rig(const std::string& source) {
    std::string t = (std::filesystem::temp_directory_path() / "orvbench-XXXXXX").string();
    folder = mkdtemp(t.data());
    engine.setHostFolder(folder);
    std::vector<uint8_t> image = assembled(source);
    std::ofstream(folder / "ipl._bp", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    loop.start();
  }
  ~Rig() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  FakeBackend backend{withHostFiles()};
  Engine engine{backend.platform()};
  Shell shell{engine};
  MainLoop loop{engine};
};

std::string spawner(int threads) {
  std::string s = "nop\n";
  for (int i = 0; i < threads; ++i)
    s += " push 0\n str name\n push 64\n push 256\n push 256\n thread\n push 32\n store.w\n";
  return s + " push 0x7777\n watchmsg\n endthread\nname: db \"waiter._bp\", 0\n";
}

void idleFrames(benchmark::State& state, int threads) {
  Rig rig(spawner(threads - 1));
  std::vector<uint8_t> waiter = assembled(kWaiter);
  std::ofstream(rig.folder / "waiter._bp", std::ios::binary)
      .write(reinterpret_cast<const char*>(waiter.data()),
             static_cast<std::streamsize>(waiter.size()));
  rig.loop.frame();  // the spawner starts the waiters
  for (auto _ : state) rig.loop.frame();
  state.SetItemsProcessed(state.iterations());
}

void BM_IdleFrame1(benchmark::State& state) { idleFrames(state, 1); }
void BM_IdleFrame16(benchmark::State& state) { idleFrames(state, 16); }

void BM_BareRunner(benchmark::State& state) {
  FakeBackend backend;
  Engine engine(backend.platform());
  std::vector<uint8_t> image = assembled(kBusy);
  std::optional<ProgramImage> p = parseProgramImage(image);
  ScriptThread& t = engine.threads.create(4096, 0x20000, 0x20000);
  t.loadProgram(p->code.data(), p->codeLength, "busy");
  for (auto _ : state) benchmark::DoNotOptimize(runInstructions(t, kInstructionsPerTurn));
  state.SetItemsProcessed(state.iterations() * kInstructionsPerTurn);
}

void BM_ThreadPass(benchmark::State& state) {
  Rig rig(kBusy);
  for (auto _ : state) rig.loop.frame();
  state.SetItemsProcessed(state.iterations() * kInstructionsPerTurn);
}

BENCHMARK(BM_IdleFrame1);
BENCHMARK(BM_IdleFrame16);
BENCHMARK(BM_BareRunner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadPass)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // CPU seconds per iteration (steadier than wall time on a shared machine).
      times_[r.benchmark_name()] =
          r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto have = [&](const char* a, const char* b) { return times_.count(a) && times_.count(b); };
    if (have("BM_IdleFrame16", "BM_IdleFrame1")) {
      const double idle = times_["BM_IdleFrame16"];
      std::printf("idle frames per second, 16 waiting threads: %.0f\n", 1.0 / idle);
      std::printf("ratio idle frame 16 threads / 1 thread: %.2f\n", idle / times_["BM_IdleFrame1"]);
      std::printf("ratio idle frame 16 threads / 4 ms frame budget: %.5f\n", idle / 0.004);
    }
    if (have("BM_ThreadPass", "BM_BareRunner")) {
      std::printf("ratio per instruction, thread pass / bare runner: %.3f\n",
                  times_["BM_ThreadPass"] / times_["BM_BareRunner"]);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  orv::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
