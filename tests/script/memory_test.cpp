// Script addresses, typed loads and stores, and the bounds every access must respect.

#include <algorithm>
#include <string>

#include "base/text_encoding.h"
#include "script/errors.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Checks how script addresses map onto memory. The top byte of an address selects the area, and
// the low bits are an offset that is checked against that area's size. The tags are 0 for the
// global area, 0x10 for the stack, 0x11 for code, 0x12 for the thread's local heap and 0x40 upward
// for global blocks. Tests cover sign-extending typed loads, stores that keep the low bits, the
// operand order of store and init, inline block copies, per-thread local memory, and the error
// raised by each out-of-bounds access. Results come from the operand ring, engine.memory.area or
// the thread's own buffers.
class Memory : public ScriptFixture {};

TEST_F(Memory, TypedLoadsSignExtendAndStoresKeepLowBits) {
  ScriptThread& t = load(R"(
    push.w 0x80FF7F81
    push 0x10
    store.w              ; global[0x10] = 81 7F FF 80
    push 0x10
    load.b               ; 0x81 -> -127
    push 0x11
    load.h               ; 0xFF7F -> -129
    push 0x10
    load.w
    push 0x20
    push.w 0x12345678
    set.h                ; assignment keeps the value on the stack
    push 0x20
    load.w
    ret
  )");
  run(t);
  // set.h writes only 0x78 0x56 and leaves the full 0x12345678 on the stack. The word load at 0x20
  // then reads 0x5678, because the two bytes above it are still zero.
  EXPECT_EQ(operands(t), (std::vector<int32_t>{-127, -129, static_cast<int32_t>(0x80FF7F81),
                                               0x12345678, 0x5678}));
}

TEST_F(Memory, StoreTakesTheAddressOnTopAndInitFillsInPushOrder) {
  ScriptThread& t = load(R"(
    push 7
    push 0x40
    store.b              ; value below, address on top
    push 0x50            ; array initialiser: address first, then the values
    push 10
    push 20
    push 30
    init.h 3
    ret
  )");
  run(t);
  // store and init pop everything they use, so the ring ends empty.
  EXPECT_EQ(t.operandIndex(), 0u);
  const uint8_t* g = engine.memory.area();
  EXPECT_EQ(g[0x40], 7);
  EXPECT_EQ(g[0x50] | g[0x51] << 8, 10);
  EXPECT_EQ(g[0x52] | g[0x53] << 8, 20);
  EXPECT_EQ(g[0x54] | g[0x55] << 8, 30);
}

// Trace: SP becomes 16, and stk 4 addresses stack offset 12, giving 0x1000000C. str yields the
// code address of here tagged 0x11, and lbl yields the bare offset 8. getsp reports 16, and
// resetting SP to 0 lets ret end the thread.
TEST_F(Memory, AddressesOfStackAndCode) {
  ScriptThread& t = load(R"(
    getsp
    push 16
    add
    setsp                ; SP = 16
    stk 4                ; address of the word below SP
    here:
    str here
    lbl here
    getsp
    push 0
    setsp
    ret
  )");
  run(t);
  std::vector<int32_t> ops = operands(t);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0], 0x1000000C);
  EXPECT_EQ(ops[1], 0x11000000 + 8);  // getsp, push.b, add, setsp, stk = 8 bytes before "here"
  EXPECT_EQ(ops[2], 8);
  EXPECT_EQ(ops[3], 16);
}

TEST_F(Memory, BlockCopiesInlineBytesUnlessTheCodeEndsFirst) {
  // The inline bytes a, b, c and 0 land at global 0x30 as a C string.
  ScriptThread& t = load("push 0x30\nblk \"abc\", 0\nret\n");
  run(t);
  EXPECT_STREQ(reinterpret_cast<const char*>(engine.memory.area() + 0x30), "abc");

  // A code area that ends inside the block: nothing is copied, IP stays after the count.
  std::vector<uint8_t> image = assembleOrFail("push 0x60\nblk 1, 2, 3, 4\n");
  ScriptThread& cut = engine.threads.create(16, 6, 64);  // code ends after 2 of 4 bytes
  // Adding 8 skips the image header, so only code is loaded, and it is cut to 6 bytes.
  cut.loadProgram(image.data() + 8, 6, "cut");
  RunOutcome r = run(cut, 2);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(cut.ip(), 4u);
  EXPECT_EQ(engine.memory.area()[0x60], 0);
}

TEST_F(Memory, BlockIntoItsOwnBytesLandsAsTheCodeStreamHeldThem) {
  // The destination lies in the code area over the block itself, one byte behind or ahead of
  // it; the last inline byte is a nop, so a block moved ahead leaves the code after it runnable.
  for (int shift : {-1, 1}) {
    SCOPED_TRACE(shift);
    ScriptThread& t = load(
        "str block\n"
        "push " +
        std::to_string(2 + shift) +  // past the opcode and count
        "\nadd\n"
        "block:\n"
        "blk 1, 2, 3, 4, 5, 6, 7, 0x7F\n"
        "nop\n"
        "ret\n");
    const std::vector<uint8_t> inline_bytes = {1, 2, 3, 4, 5, 6, 7, 0x7F};
    const uint8_t* code = t.code();
    // The inline bytes are found by search rather than by a fixed offset. dest is their offset
    // moved by shift, the same place the script computes as the block address + 2 + shift.
    const uint8_t* at =
        std::search(code, code + t.codeUsed(), inline_bytes.begin(), inline_bytes.end());
    ASSERT_NE(at, code + t.codeUsed());
    const size_t dest = static_cast<size_t>(at - code) + shift;
    EXPECT_FALSE(run(t).aborted);
    // Whichever way the areas overlap, the destination must end up holding the original eight
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>(code + dest, code + dest + 8), inline_bytes);
  }
}

// Each thread allocates 32 bytes at offset 0 of its own heap and writes at offset 16. The 0x22
// placed in b's heap before its run is overwritten, and a later write to b's heap leaves a's byte
// alone.
TEST_F(Memory, TagsResolveToTheirAreasPerThread) {
  // The same local-memory address names different bytes in two threads.
  const char* program = R"(
    push 32
    alloc
    push 16
    add                  ; 0x12000010
    push.w 0x11111111
    set.w
    ret
  )";
  ScriptThread& a = load(program);
  ScriptThread& b = load(program);
  run(a);
  b.localHeap()->block()[16] = 0x22;
  run(b);
  EXPECT_EQ(a.localHeap()->block()[16], 0x11);
  EXPECT_EQ(b.localHeap()->block()[16], 0x11);
  b.localHeap()->block()[16] = 0x33;
  EXPECT_EQ(a.localHeap()->block()[16], 0x11);
}

TEST_F(Memory, LocalAddressesStayValidWhenTheHeapGrows) {
  ScriptThread& t = load(R"(
    push 100
    alloc
    push.w 0x55667788
    set.w                ; write through the first block
    push.w 60000
    alloc                ; grows and moves the heap
    push.w 0x12000000
    load.w
    ret
  )");
  // 60,000 bytes do not fit the first capacity, so the heap grows to 131,072 bytes and its storage
  // moves. 0x12000000 is an offset, not a host pointer, so it still reads 0x55667788.
  run(t);
  EXPECT_EQ(top(t), 0x55667788);
  EXPECT_EQ(t.localHeap()->capacity(), 131072u);
}

// message holds a fragment expected somewhere in the box text.
struct BadAccess {
  const char* name;
  const char* program;
  const char* message;
};

TEST_F(Memory, EveryAccessStaysInsideItsArea) {
  // Worked bounds: a word at 0xFFFE runs to 0x10001, past the 0x10000-byte global area. A count of
  // −1 is read as 4,294,967,295 bytes. "hello" plus its terminator is 6 bytes from 0xFFFC. The
  // local check is against the heap's end, not the 8-byte block, so a word at 0x7FFE crosses it.
  const BadAccess cases[] = {
      {"null load", "push 0\nload.b\n", "NULLポインタにアクセスしようとしました"},
      {"unused tag", "push.w 0x05000000\nload.b\n",
       "指定されたポインタ [ $05000000 ] は無効な領域を示しています"},
      {"tag above 0x7F", "push.w 0x80000010\nload.b\n",
       "無効なポインタ [ $80000010 ] にアクセスしようとしました"},
      {"missing block", "push.w 0x41000000\nload.b\n",
       "無効なポインタ [ $41000000 ] にアクセスしようとしました"},
      {"word over the global end", "push.w 0xFFFE\nload.w\n",
       "ポインタ [ $0000FFFE ] から 4 バイトの範囲が領域の終わりを越えています"},
      {"offset past the global end", "push.w 0x10000\nload.b\n",
       "ポインタ [ $00010000 ] は領域の終わり（サイズ $10000）を越えています"},
      {"stack area end", "push.w 0x1001FFFF\nload.h\n",
       "ポインタ [ $1001FFFF ] から 2 バイトの範囲が領域の終わりを越えています"},
      {"copy with a negative count", "push 0x10\npush 0x20\npush -1\nmemcpy\n",
       "ポインタ [ $00000020 ] から 4294967295 バイトの範囲が領域の終わりを越えています"},
      {"fill past the end", "push.w 0xFFF0\npush 17\nmemclr\n",
       "ポインタ [ $0000FFF0 ] から 17 バイトの範囲が領域の終わりを越えています"},
      {"unterminated string", "push.w 0xFFF0\npush.w 0xFFF0\npush 16\npush 65\nmemset\nstrlen\n",
       "ポインタ [ $0000FFF0 ] の文字列が領域の終わりまでに終わっていません"},
      {"string copy past the end", "push.w 0xFFFC\nstr s\nstrcpy\nret\ns: db \"hello\", 0\n",
       "ポインタ [ $0000FFFC ] から 6 バイトの範囲が領域の終わりを越えています"},
      {"init past the end", "push.w 0xFFFE\npush 1\npush 2\ninit.h 2\n",
       "ポインタ [ $0000FFFE ] から 4 バイトの範囲が領域の終わりを越えています"},
      {"local memory end", "push 8\nalloc\npush.w 0x7FFE\nadd\nload.w\n",
       "ポインタ [ $12007FFE ] から 4 バイトの範囲が領域の終わりを越えています"},
  };
  for (const BadAccess& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome r = runSource(c.program);
    EXPECT_TRUE(r.aborted);
    std::string text = lastBoxText();
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

TEST_F(Memory, ByteFourOfTheGlobalAreaIsReachable) {
  // Only address 0 counts as null; offset 4 reads like any other global byte.
  engine.memory.area()[4] = 99;
  ScriptThread& t = load("push 4\nload.b\nret\n");
  run(t);
  EXPECT_EQ(top(t), 99);
}

TEST_F(Memory, RingOperandStackWrapsBothWays) {
  ScriptThread& t = engine.threads.create(8, 64, 64);
  // The index wraps modulo the slot count, so eight pushes into eight slots bring it back to 0.
  for (uint32_t i = 0; i < 8; ++i) t.push(100 + i);
  EXPECT_EQ(t.operandIndex(), 0u);
  t.push(999);  // the ninth push overwrites slot 0
  EXPECT_EQ(t.operandSlot(0), 999u);

  ScriptThread& fresh = engine.threads.create(4096, 64, 64);
  for (uint32_t i = 0; i < 4096; ++i) fresh.push(i);
  fresh.push(4096);  // 4,097 pushes into 4,096 slots
  EXPECT_EQ(fresh.operandSlot(0), 4096u);

  ScriptThread& empty = engine.threads.create(4, 64, 64);
  empty.push(1);
  empty.push(2);
  empty.push(3);
  empty.push(4);  // index wrapped to 0
  // Trace: pushes fill slots 0–3 and the index wraps to 0, and four pops bring it back to 0. The
  // next pop wraps to slot 3, which still holds 4.
  empty.pop();
  empty.pop();
  empty.pop();
  empty.pop();
  EXPECT_EQ(empty.operandIndex(), 0u);
  EXPECT_EQ(empty.pop(), 4u);  // popping an empty ring returns the last slot
  EXPECT_EQ(empty.operandIndex(), 3u);
}

}  // namespace
}  // namespace orv::test
