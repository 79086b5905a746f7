// Runs the same random program in two engines, one with the run loop and one with the plain
// reference loop, turn by turn with random budgets, and aborts at the first difference in the
// completion code, the thread (IP, instruction start, SP, the operand ring with its stale
// slots, code and stack areas, local heap), global memory, the boxes shown or the error log.
//
// Input: operand slots (1-64), stack size, code area slack, budget seed, then the code bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "script/script_thread.h"

namespace {

const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "orvvmdiff-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    std::filesystem::create_directories(std::filesystem::path(templ) / "a");
    std::filesystem::create_directories(std::filesystem::path(templ) / "b");
    return std::filesystem::path(templ);
  }();
  return folder;
}

void put(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void put(std::string& out, const void* p, size_t n) {
  put(out, n);
  if (n) out.append(static_cast<const char*>(p), n);
}

struct Side {
  orv::FakeBackend backend;
  orv::Engine engine{backend.platform()};
  orv::ScriptThread* thread = nullptr;
  bool reference;

  Side(bool ref, const std::vector<uint8_t>& image, uint32_t slots, uint32_t codeSize,
       uint32_t stackSize)
      : reference(ref) {
    engine.dataFolder = scratchFolder() / (ref ? "b" : "a");
    std::filesystem::remove(engine.dataFolder / orv::kErrorLogName);
    thread = &orv::startProgram(engine, std::span<const uint8_t>(image), "fuzz", "fuzz._bp", slots,
                                codeSize, stackSize);
  }

  // One turn: the completion code, or -1 for a script error.
  int turn(uint32_t budget) {
    try {
      return reference ? orv::runInstructionsReference(*thread, budget)
                       : orv::runInstructions(*thread, budget);
    } catch (const orv::ScriptAbort&) {
      return -1;
    }
  }

  std::string snapshot() {
    std::string s;
    orv::ScriptThread& t = *thread;
    put(s, t.ip());
    put(s, t.instructionStart());
    put(s, t.sp());
    put(s, t.operandIndex());
    for (uint32_t i = 0; i < t.operandCapacity(); ++i) put(s, t.operandSlot(i));
    put(s, t.code(), t.codeSize());
    put(s, t.stackArea(), t.stackSize());
    if (orv::LocalHeap* heap = t.localHeap()) put(s, heap->block(), heap->capacity());
    put(s, engine.memory.area(), engine.memory.areaSize());
    for (int i = 0; i < orv::GlobalMemory::kBlockCount; ++i) {
      if (engine.memory.hasBlock(i))
        put(s, engine.memory.block(i), engine.memory.blockSize(i));
      else
        put(s, 0xFFFFFFFFu);
    }
    for (const orv::RecordedBox& box : backend.prompts.boxes())
      put(s, box.box.text.data(), box.box.text.size());
    std::ifstream in(engine.dataFolder / orv::kErrorLogName, std::ios::binary);
    std::string log(std::istreambuf_iterator<char>(in), {});
    put(s, log.data(), log.size());
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 4096) return 0;
  const uint32_t slots = 1 + (data[0] & 63);
  const uint32_t stackSize = 8 + 4 * (data[1] & 127);
  const uint32_t codeLength = static_cast<uint32_t>(size - 4);
  const uint32_t codeSize = codeLength + (data[2] & 63);
  uint32_t seed = data[3] * 2654435761u + static_cast<uint32_t>(size);

  std::vector<uint8_t> image(8);
  const uint32_t header = 8;
  std::memcpy(image.data(), &header, 4);
  std::memcpy(image.data() + 4, &codeLength, 4);
  image.insert(image.end(), data + 4, data + size);

  Side a(false, image, slots, codeSize, stackSize);
  Side b(true, image, slots, codeSize, stackSize);
  for (int turn = 0; turn < 32; ++turn) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t pick = (seed >> 16) & 15;
    const uint32_t budget = pick < 12 ? pick : pick == 12 ? 200 : (seed >> 8) & 0xFFF;
    const int ra = a.turn(budget);
    const int rb = b.turn(budget);
    if (ra != rb || a.snapshot() != b.snapshot()) {
      std::fprintf(stderr, "run loops differ after turn %d (budget %u): %d against %d\n", turn,
                   budget, ra, rb);
      std::fprintf(stderr, "  ip %X/%X start %X/%X sp %X/%X operand %u/%u\n", a.thread->ip(),
                   b.thread->ip(), a.thread->instructionStart(), b.thread->instructionStart(),
                   a.thread->sp(), b.thread->sp(), a.thread->operandIndex(),
                   b.thread->operandIndex());
      std::abort();
    }
    if (ra != orv::kContinue && ra != orv::kYield && ra != orv::kSwitch) break;
  }
  return 0;
}
