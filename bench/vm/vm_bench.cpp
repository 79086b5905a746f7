// Instruction dispatch: the same two algorithms as script programs and as Lua 5.4 code run
// by an embedded interpreter, side by side. Prints time ratios Orv/Lua and the speed-up over the
// plain loop, from CPU time: every pair is single-threaded and the machine may be shared. Run
// with --benchmark_repetitions=N to compare medians.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <map>
#include <string>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/assembler.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "script/runner.h"
#include "support/ratios.h"

namespace {

// Locals sit below SP: stk 4 is i, stk 8 the sum, stk 12 the array address.
const char* kSumProgram = R"(
    N = 100000
    getsp
    push 12
    add
    setsp
    push N * 4
    galloc
    stk 12
    store.w
    push 0
    stk 4
    store.w
    push 0
    stk 8
    store.w
loop:                       ; sum = sum + a[i]
    stk 8
    load.w
    stk 12
    load.w
    stk 4
    load.w
    push 2
    shl
    add
    load.w
    add
    stk 8
    store.w
    stk 4                   ; i = i + 1, kept for the test
    stk 4
    load.w
    push 1
    add
    set.w
    push.w N
    lt
    br.nz loop
    stk 8
    load.w
    push 0
    setsp
    ret
)";

// Counts the primes below N with a byte array in a global block. stk 4 is i, stk 8 j,
// stk 12 the count, stk 16 the array.
const char* kSieveProgram = R"(
    N = 100000
    getsp
    push 16
    add
    setsp
    push.w N
    galloc
    stk 16
    store.w
    stk 16
    load.w
    push.w N
    memclr
    push 0
    stk 12
    store.w
    push 2
    stk 4
    store.w
loop_i:
    stk 16
    load.w
    stk 4
    load.w
    add
    load.b
    br.nz next_i
    stk 12
    stk 12
    load.w
    push 1
    add
    set.w
    stk 8
    stk 4
    load.w
    stk 4
    load.w
    add
    set.w
loop_j:                     ; stack: j
    push.w N
    lt
    br.z next_i
    push 1
    stk 16
    load.w
    stk 8
    load.w
    add
    store.b
    stk 8
    stk 8
    load.w
    stk 4
    load.w
    add
    set.w
    jmp loop_j
next_i:
    stk 4
    stk 4
    load.w
    push 1
    add
    set.w
    push.w N
    lt
    br.nz loop_i
    stk 12
    load.w
    push 0
    setsp
    ret
)";

const char* kLuaSum = R"(
local a = {}
for i = 1, 100000 do a[i] = 0 end
return function()
  local s = 0
  for i = 1, 100000 do s = s + a[i] end
  return s
end
)";

const char* kLuaSieve = R"(
local a = {}
return function()
  local n = 100000
  for i = 0, n - 1 do a[i] = 0 end
  local count = 0
  for i = 2, n - 1 do
    if a[i] == 0 then
      count = count + 1
      for j = i + i, n - 1, i do a[j] = 1 end
    end
  end
  return count
end
)";

struct OrvRun {
  orv::FakeBackend backend;
  orv::Engine engine{backend.platform()};
  std::vector<uint8_t> image;

  explicit OrvRun(const char* source) {
    orv::AssemblyResult r = orv::assemble(source, "bench");
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      std::abort();
    }
    image = r.image;
  }
  // Runs the program once in a fresh thread, with the run loop or the plain reference loop;
  // returns what it left on top of the stack.
  int32_t once(bool reference = false) {
    engine.memory.releaseAllBlocks();
    engine.threads.removeAll();
    orv::ScriptThread& t =
        orv::startProgram(engine, image, "bench", "bench._bp", 64, 0x20000, 0x1000);
    auto run = reference ? &orv::runInstructionsReference : &orv::runInstructions;
    while (run(t, 1u << 20) == orv::kContinue) {
    }
    uint32_t index = t.operandIndex() == 0 ? t.operandCapacity() - 1 : t.operandIndex() - 1;
    return static_cast<int32_t>(t.operandSlot(index));
  }
};

void runOrv(benchmark::State& state, const char* source, bool reference = false) {
  OrvRun run(source);
  int32_t result = 0;
  for (auto _ : state) benchmark::DoNotOptimize(result = run.once(reference));
  state.counters["result"] = result;
}

void runLua(benchmark::State& state, const char* source) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, source) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  int64_t result = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_call(L, 0, 1);
    result = lua_tointeger(L, -1);
    lua_pop(L, 1);
    benchmark::DoNotOptimize(result);
  }
  state.counters["result"] = static_cast<double>(result);
  lua_close(L);
}

void BM_SumOrv(benchmark::State& s) { runOrv(s, kSumProgram); }
void BM_SumLua(benchmark::State& s) { runLua(s, kLuaSum); }
void BM_SumPlainLoop(benchmark::State& s) { runOrv(s, kSumProgram, true); }
void BM_SieveOrv(benchmark::State& s) { runOrv(s, kSieveProgram); }
void BM_SieveLua(benchmark::State& s) { runLua(s, kLuaSieve); }
void BM_SievePlainLoop(benchmark::State& s) { runOrv(s, kSieveProgram, true); }

BENCHMARK(BM_SumOrv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SieveOrv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SieveLua)->Unit(benchmark::kMillisecond);
// The plain loop of one table call per instruction, the engine's loop before the threaded one.
BENCHMARK(BM_SumPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SievePlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runWithRatios(
      argc, argv,
      {{"sum loop vs Lua", "BM_SumOrv", "BM_SumLua", 3.5},
       {"sieve vs Lua", "BM_SieveOrv", "BM_SieveLua", 2.6},
       // Script instructions per second against the plain loop: the same instructions run,
       // so the time ratio turned over.
       {"sum loop speed-up over the plain loop", "BM_SumOrv", "BM_SumPlainLoop", 3.0, true},
       {"sieve speed-up over the plain loop", "BM_SieveOrv", "BM_SievePlainLoop", 3.0, true}},
      {}, /*cpuTime=*/true);
}
