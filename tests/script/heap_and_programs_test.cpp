// Local memory, global blocks, program stacking, program images and threads.

#include "script/program_image.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Exercises the allocators and code-area bookkeeping behind scripts: the first-fit local heap
// (directly and through alloc and free), the 64 global block slots, programs stacked into one
// thread's code area, program-image header checks, program start failures and thread ids. Scripts
// see local addresses as tag 0x12 over a 24-bit offset and global blocks as slot tags 0x40 up to
// 0x7F, while the heap itself works in raw offsets. Failures are confirmed through the aborted
// flag and a search of the last box's text.
class HeapAndPrograms : public ScriptFixture {};

TEST(LocalHeap, FirstFitGrowthAndRelease) {
  LocalHeap heap;
  EXPECT_EQ(heap.allocate(40000), 0u);  // 65,536 would add only 32,768 free bytes
  EXPECT_EQ(heap.capacity(), 131072u);

  LocalHeap h2;
  // Allocations are laid end to end from offset 0, so the second 100-byte block starts at 100.
  uint64_t a = h2.allocate(100);
  uint64_t b = h2.allocate(100);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 100u);
  // release accepts only the exact start of a live allocation; 50 lies inside the first block.
  EXPECT_FALSE(h2.release(50));  // not the start of an allocation
  EXPECT_TRUE(h2.release(0));
  EXPECT_FALSE(h2.release(0));     // twice
  // The 100-byte hole at offset 0 is the first free range that fits 60 bytes.
  EXPECT_EQ(h2.allocate(60), 0u);  // first fit reuses the hole
  EXPECT_TRUE(h2.release(100));
  EXPECT_TRUE(h2.release(0));
  // After both releases, the free ranges 0–59, 60–99, 100–199 and the tail all touch each other
  // and coalesce into one range spanning the whole capacity.
  ASSERT_EQ(h2.freeList().size(), 1u);  // everything merged back
  EXPECT_EQ(h2.freeList().front().length, h2.capacity());
}

// Even a zero-byte allocation gets its own address, so releasing it cannot free the 100-byte block
// that follows.
TEST(LocalHeap, ZeroSizeAllocationsStayDistinct) {
  LocalHeap heap;
  uint64_t empty = heap.allocate(0);
  uint64_t next = heap.allocate(100);
  EXPECT_NE(empty, next);
  EXPECT_TRUE(heap.release(empty));
  // The 100-byte block is still allocated and nothing new overlaps it.
  uint64_t later = heap.allocate(50);
  // The new 50-byte block must end at or before next, or start at or after next + 100.
  EXPECT_TRUE(later + 50 <= next || later >= next + 100);
  EXPECT_TRUE(heap.release(next));
}

// Rows with a null message expect success and compare the top of the stack with result. The
// largest request of 16,777,216 bytes lands at offset 0 and comes back as 0x12000000. With a
// 16-byte block already at offset 0, the same request would end past the 24-bit offset range, so
// it fails. free leaves 1 on success.
TEST_F(HeapAndPrograms, LocalMemoryInstructions) {
  struct Case {
    const char* name;
    const char* program;
    const char* message;  // null: no error, top of stack checked against `result`
    int32_t result;
  } cases[] = {
      {"largest request at offset 0", "push.w 0x1000000\nalloc\nret\n", nullptr, 0x12000000},
      {"too large", "push.w 0x1000001\nalloc\n",
       "無効なサイズ [ 16777217 ] のメモリ領域を確保しようとしました\nメモリサイズは最大で [ "
       "16777216 ] までしか確保できません",
       0},
      {"beyond 24-bit offsets", "push 16\nalloc\npush.w 0x1000000\nalloc\n",
       "ローカルメモリの確保に失敗しました", 0},
      {"release", "push 0\nalloc\nfree\nret\n", nullptr, 1},
      {"release twice", "push 8\nalloc\npush.w 0x12000000\nfree\npush.w 0x12000000\nfree\n",
       "指定されたローカルメモリのポインタは解放できません", 0},
      {"release a global address", "push.w 0x100\nfree\n",
       "指定されたポインタ [ $100 ] はローカルメモリのポインタではありません", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptThread& t = load(c.program);
    RunOutcome r = run(t);
    EXPECT_EQ(r.aborted, c.message != nullptr);
    if (c.message)
      EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
    else
      EXPECT_EQ(top(t), c.result);
  }
}

// Slot n comes back as 0x40000000 + n × 0x01000000, so slot 63 gives 0x7F000000.
TEST_F(HeapAndPrograms, GlobalBlocks) {
  // 64 blocks fit, in slot order; the 65th does not.
  std::string program;
  for (int i = 0; i < 64; ++i) program += "push 16\ngalloc\n";
  ScriptThread& t = load(program + "ret\n");
  run(t);
  std::vector<int32_t> ops = operands(t);
  ASSERT_EQ(ops.size(), 64u);
  EXPECT_EQ(ops[0], 0x40000000);
  EXPECT_EQ(ops[63], 0x7F000000);
  // The blocks from the first run are still held, so this run's galloc finds no free slot.
  EXPECT_TRUE(runSource("push 16\ngalloc\n").aborted);
  EXPECT_NE(lastBoxText().find("グローバル領域に空きがありません"), std::string::npos);

  engine.memory.releaseAllBlocks();
  struct Case {
    const char* program;
    const char* message;
  } bad[] = {
      {"push 16\ngalloc\npush 4\nadd\ngfree\n",
       "グローバルメモリの解放の対象に不正なアドレス $40000004 が指定されました"},
      {"push.w 0x41000000\ngfree\n",
       "グローバルメモリの解放の対象に不正なアドレス $41000000 が指定されました"},
      {"push.w 0x80000000\ngfree\n",
       "グローバルメモリの解放の対象に不正なアドレス $80000000 が指定されました"},
      // A released block cannot be reached any more.
      {"push 16\ngalloc\ngfree\npush.w 0x40000000\nload.b\n",
       "無効なポインタ [ $40000000 ] にアクセスしようとしました"},
  };
  // 0x40000004 is not a block start, slot 1 at 0x41000000 was never allocated, and 0x80000000 lies
  // beyond the slot tags. Releasing all blocks after each row gives the next row empty slots.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.program);
    EXPECT_TRUE(runSource(c.program).aborted);
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
    engine.memory.releaseAllBlocks();
  }
}

// Each program is placed after those already loaded: a at 0 and b at 1000. programs lists the
// newest first, and unloadLastProgram returns how many programs remain.
TEST_F(HeapAndPrograms, ProgramsStackInTheCodeArea) {
  ScriptThread& t = engine.threads.create(16, 131072, 64);
  std::vector<uint8_t> a(1000, 0x7F), b(500, 0x7F);
  EXPECT_EQ(t.loadProgram(a.data(), 1000, "a"), 0u);
  EXPECT_EQ(t.loadProgram(b.data(), 500, "b"), 1000u);
  EXPECT_EQ(t.programs().front().name, "b");
  EXPECT_EQ(t.unloadLastProgram(), 1u);
  EXPECT_EQ(t.codeUsed(), 1000u);
  EXPECT_EQ(t.loadProgram(b.data(), 500, "c"), 1000u);  // the freed range is reused
  // 131,072 − 1,499 bytes plus the 1,500 bytes in use exceeds the area by one byte.
  std::vector<uint8_t> big(131072 - 1499);
  EXPECT_EQ(t.loadProgram(big.data(), static_cast<uint32_t>(big.size()), "big"),
            ScriptThread::kProgramTooLarge);
  EXPECT_EQ(t.codeUsed(), 1500u);  // a failed load changes nothing
  EXPECT_EQ(t.unloadLastProgram(), 1u);
  EXPECT_EQ(t.unloadLastProgram(), 0u);
  EXPECT_EQ(t.unloadLastProgram(), ScriptThread::kNoProgram);
}

// The lambda writes the header size h and the code length l as the first two 32-bit words, then
// pads with 0x7F. A header below 8 bytes is rejected, as is header + code past the file end or a
// file above 0x20000 bytes. 0xFFFFFFF8 + 0x10 wraps to 8 in 32 bits, yet that image is still
// rejected.
TEST_F(HeapAndPrograms, ImageHeadersAreCheckedAgainstTheBytes) {
  auto image = [](uint32_t h, uint32_t l, size_t total) {
    std::vector<uint8_t> v(total, 0x7F);
    if (total >= 8) {
      std::memcpy(v.data(), &h, 4);
      std::memcpy(v.data() + 4, &l, 4);
    }
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"plain", image(8, 4, 12), true},
      {"longer header", image(16, 4, 20), true},
      {"trailing bytes", image(8, 4, 100), true},
      {"empty code", image(8, 0, 8), true},
      {"short file", image(8, 4, 6), false},
      {"header below 8", image(4, 4, 12), false},
      {"code past the end", image(8, 5, 12), false},
      {"lengths that wrap", image(0xFFFFFFF8, 0x10, 12), false},
      {"header past the end", image(0x7FFFFFFF, 0, 12), false},
      {"larger than the load buffer", image(8, 4, 0x20001), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseProgramImage(c.bytes).has_value(), c.ok);
  }
}

TEST_F(HeapAndPrograms, StartingProgramsReportsInTheShortForm) {
  // Without image bytes, the report uses the short form for the root thread, id 1, at IP 0.
  EXPECT_THROW(startProgram(engine, std::nullopt, "system.arc", "ipl._bp"), ScriptAbort);
  EXPECT_EQ(errorLog(), sjis("Thread No. [ 1 ] , IP [ $00000000 ] , Instruction No. [ $0 ]\n\n"
                             "指定されたプログラム [ system.arc : ipl._bp ] は存在しません"));
  // The header claims 16 bytes while the file has only 8.
  std::vector<uint8_t> damaged = {16, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_THROW(startProgram(engine, damaged, "system.arc", "ipl._bp"), ScriptAbort);
  EXPECT_NE(lastBoxText().find("は壊れています"), std::string::npos);
  std::vector<uint8_t> image = assembleOrFail("db 1, 2, 3, 4, 5\n");
  // The sizes passed leave the created thread's code area too small for the five assembled bytes.
  EXPECT_THROW(startProgram(engine, image, "a.arc", "b._bp", 16, 4, 16), ScriptAbort);
  EXPECT_NE(lastBoxText().find("生成されたスレッドのコード領域のサイズが不足しているので、プログ"
                               "ラム [ a.arc : b._bp ] を読み込むことができません"),
            std::string::npos);
}

// The root has id 1 and no areas, and find never returns it. Created threads count up from 2. A
// thread created with a zero stack has no areas and refuses any load. removeAll does not reset the
// counter, so the next id is 4.
TEST_F(HeapAndPrograms, ThreadIdsAndAreas) {
  EXPECT_EQ(engine.threads.root().id(), 1u);
  EXPECT_FALSE(engine.threads.root().hasAreas());
  ScriptThread& a = engine.threads.create(16, 16, 16);
  ScriptThread& noStack = engine.threads.create(16, 16, 0);
  EXPECT_EQ(a.id(), 2u);
  EXPECT_EQ(noStack.id(), 3u);
  EXPECT_FALSE(noStack.hasAreas());
  EXPECT_EQ(noStack.loadProgram(nullptr, 1, "x"), ScriptThread::kProgramTooLarge);
  EXPECT_EQ(engine.threads.find(1), nullptr);  // the root is no script thread
  EXPECT_EQ(engine.threads.find(3), &noStack);
  engine.threads.removeAll();
  EXPECT_TRUE(engine.threads.empty());
  EXPECT_EQ(engine.threads.create(16, 16, 16).id(), 4u);  // ids are never reused
}

}  // namespace
}  // namespace orv::test
