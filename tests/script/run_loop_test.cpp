// The run loop against the plain reference loop: the same threads, operand rings, code and
// stack bytes, completion codes and error logs after every turn, at the edges where inline
// paths hand over to the table rows.

#include <gtest/gtest.h>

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
#include "script/script_thread.h"

namespace orv::test {
namespace {

std::vector<uint8_t> hexBytes(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

struct Trace {
  std::vector<int> codes;  // per turn; -1 for a script error
  uint32_t ip = 0, start = 0, sp = 0, operandIndex = 0;
  std::vector<uint32_t> ring;
  std::vector<uint8_t> code, stack;
  std::string log = "<none>";
};

struct Case {
  const char* name;
  const char* code;  // hex bytes
  uint32_t operands, codeSize, stackSize;
  std::vector<uint32_t> budgets;
};

Trace runCase(const Case& c, bool reference) {
  FakeBackend backend;
  Engine engine{backend.platform()};
  std::string folder = (std::filesystem::temp_directory_path() / "orvloop-XXXXXX").string();
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  engine.dataFolder = folder;
  std::vector<uint8_t> bytes = hexBytes(c.code);
  ScriptThread& t = engine.threads.create(c.operands, c.codeSize, c.stackSize);
  t.loadProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), "loop._bp");
  Trace trace;
  for (uint32_t budget : c.budgets) {
    int rc;
    try {
      rc = reference ? runInstructionsReference(t, budget) : runInstructions(t, budget);
    } catch (const ScriptAbort&) {
      rc = -1;
    }
    trace.codes.push_back(rc);
    if (rc != kContinue) break;
  }
  trace.ip = t.ip();
  trace.start = t.instructionStart();
  trace.sp = t.sp();
  trace.operandIndex = t.operandIndex();
  for (uint32_t i = 0; i < t.operandCapacity(); ++i) trace.ring.push_back(t.operandSlot(i));
  trace.code.assign(t.code(), t.code() + t.codeSize());
  trace.stack.assign(t.stackArea(), t.stackArea() + t.stackSize());
  std::ifstream in(engine.dataFolder / kErrorLogName, std::ios::binary);
  if (in) trace.log.assign(std::istreambuf_iterator<char>(in), {});
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return trace;
}

const std::vector<uint32_t> kOneByOne(40, 1);

// Inline paths must never be observable: each case runs in steps of one instruction and in
// larger turns, and both loops must agree on everything after the last turn.
const Case kCases[] = {
    // stk + load with the budget ending between the two.
    {"cap cuts stk and load",
     "0005 100004 20 11 040400 0802 040400 0A02 17",
     4,
     64,
     64,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"cap cuts push and add", "0005 0007 20 0003 30 17", 4, 64, 64, {1, 2, 1, 2}},
    {"cap cuts lbl and branch", "0001 060500 1500 0000 0001 17", 4, 64, 64, {1, 1, 1, 1}},
    // Pairs whose second half fails: a bad type, an address past the stack, a branch out of
    // the code area, a call without room for the return address.
    {"load with a bad type", "040000 0803 17", 4, 64, 64, {100}},
    {"stk past the stack end", "040000 0802 17", 4, 64, 64, {100}},
    {"stk below the stack start", "040800 0802 17", 4, 64, 64, {100}},
    {"store through null", "0001 0000 0A02 17", 4, 64, 64, {100}},
    {"branch out of the code area", "0001 06FF7F 1500 17", 4, 64, 64, {100}},
    {"jump to null", "0000 14 17", 4, 64, 64, {100}},
    {"call without room", "0001 11 060500 16 17", 4, 64, 4, {100}},
    {"return to the start", "0004 11 17", 4, 64, 64, {100}},
    {"bad condition", "0001 060500 1509 17", 4, 64, 64, {100}},
    {"setsp past the stack", "0240000000 11 17", 4, 64, 64, {100}},
    // A store into the bytes of the next instruction: the new byte runs.
    {"store into the next opcode", "0017 050500 0A00 0005 0006 17", 4, 64, 64, {100}},
    {"store into the next opcode, one by one", "0017 050500 0A00 0005 0006 17", 4, 64, 64,
     kOneByOne},
    // The inline block overlapping its own bytes, with the code area ending right after it.
    {"block over itself", "0506000B04AABBCCDD17", 4, 10, 64, {100}},
    {"block over itself with room", "0506000B04AABBCCDD17", 4, 64, 64, {100}},
    // Fetches running past the end of the code area near its end.
    {"push.w cut by the code end", "00010201", 4, 4, 64, {100}},
    {"stk cut by the code end", "000104", 4, 3, 64, {100}},
    // A ring of one slot: every pop reads the slot just pushed, stale values stay.
    {"ring of one slot", "0001 0002 20 0003 34 30 3A 28 17", 1, 64, 64, {3, 100}},
    {"arithmetic edge cases",
     "0200000080 00FF 23 0200000080 00FF 24 0005 0000 23 0005 0000 24 0001 0021 29 00F0 0004 2B "
     "00F0 0004 2A 0001 0002 0003 40 17",
     64,
     64,
     64,
     {5, 7, 100}},
    {"call and return", "060600 16 0007 17 0001 17", 8, 64, 64, {2, 1, 1, 100}},
    {"turn budget of zero", "0001 0002 20 17", 4, 64, 64, {0, 0, 1, 0, 100}},
    // stk and the word store through it: the address stays behind as a stale slot.
    {"stk and store", "0007 040000 0A02 040000 0802 17", 4, 64, 64, {100}},
    {"stk and store, ring of one slot", "0007 040000 0A02 040000 0802 17", 1, 64, 64, {2, 100}},
    {"cap cuts stk and store", "0007 040000 0A02 040000 0802 17", 2, 64, 64, kOneByOne},
    {"stk and store past the stack end", "0007 040000 0A02 17", 4, 64, 2, {100}},
    // A constant and every operator taking it, in each push width, over a small ring.
    {"constants into operators",
     "0005 00FD 20 0003 21 0002 22 0007 23 00FF 23 0000 23 0003 24 00FF 24 0000 24 000C 25 "
     "0001 26 00FF 27 0004 29 0001 2A 0001 2B 0005 30 0005 31 0005 32 0005 33 0005 34 0005 35 "
     "0000 38 0000 39 010001 20 0200000100 21 0200000080 23 17",
     2,
     128,
     64,
     {100}},
    {"constants into operators, ring of one slot",
     "0005 00FD 20 0003 21 0002 22 0007 23 00FF 23 0003 24 0005 34 010001 20 0200000100 21 17",
     1,
     64,
     64,
     {3, 1, 2, 100}},
    {"cap cuts constants and operators", "0005 00FD 20 0003 21 010001 20 0200000100 21 0005 34 17",
     3, 64, 64, kOneByOne},
    // lbl and the jump or call taking it, and the jumps they decline.
    {"lbl and jump", "060500 14 7F 0009 17", 4, 64, 64, {100}},
    {"cap cuts lbl and jump", "060500 14 7F 0009 17", 4, 64, 64, kOneByOne},
    {"lbl and jump to null", "060000 14 17", 4, 64, 64, {100}},
    {"lbl and jump out of the code area", "06FF7F 14 17", 4, 64, 64, {100}},
    {"lbl and call", "060600 16 0007 17 0001 17", 4, 64, 64, {100}},
    {"cap cuts lbl and call", "060600 16 0007 17 0001 17", 4, 64, 64, kOneByOne},
    {"lbl and call to null", "0001 11 060000 16 17", 4, 64, 64, {100}},
};

TEST(RunLoop, MatchesTheReferenceLoop) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Trace fast = runCase(c, false);
    Trace plain = runCase(c, true);
    EXPECT_EQ(fast.codes, plain.codes);
    EXPECT_EQ(fast.ip, plain.ip);
    EXPECT_EQ(fast.start, plain.start);
    EXPECT_EQ(fast.sp, plain.sp);
    EXPECT_EQ(fast.operandIndex, plain.operandIndex);
    EXPECT_EQ(fast.ring, plain.ring);
    EXPECT_EQ(fast.code, plain.code);
    EXPECT_EQ(fast.stack, plain.stack);
    EXPECT_EQ(fast.log, plain.log);
  }
}

TEST(RunLoop, LabelAndBranchTakeEveryConditionLikeTheTable) {
  // For each condition and a negative, zero and positive value: lbl +7 skips the push after
  // the branch when taken, so the ring shows which way each went.
  std::string code;
  for (const char* cond : {"00", "01", "02", "03", "04", "05"})
    for (const char* value : {"FF", "00", "01"})
      code += std::string("00") + value + " 060700 15" + cond + " 00EE ";
  code += "17";
  for (uint32_t operands : {64u, 3u}) {
    for (const std::vector<uint32_t>& budgets : {std::vector<uint32_t>{1000}, kOneByOne}) {
      const Case c{"every condition", code.c_str(), operands, 256, 64, budgets};
      SCOPED_TRACE(operands);
      Trace fast = runCase(c, false);
      Trace plain = runCase(c, true);
      EXPECT_EQ(fast.codes, plain.codes);
      EXPECT_EQ(fast.ip, plain.ip);
      EXPECT_EQ(fast.start, plain.start);
      EXPECT_EQ(fast.operandIndex, plain.operandIndex);
      EXPECT_EQ(fast.ring, plain.ring);
    }
  }
}

TEST(RunLoop, StoreIntoTheNextOpcodeRunsTheNewByte) {
  // push 0x17 (ret); str points at the push.b 5 two instructions on; store.b turns it into
  // ret, which ends the thread with 5 never pushed.
  Trace t = runCase(kCases[13], false);
  EXPECT_EQ(t.codes.back(), kEndThread);
  EXPECT_EQ(t.operandIndex, 0u);
}

TEST(RunLoop, BlockOverItselfCopiesTheBytesAsTheyStood) {
  Trace t = runCase(kCases[15], false);
  EXPECT_EQ(std::vector<uint8_t>(t.code.begin() + 6, t.code.end()),
            (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(RunLoop, EveryInlinedOpcodeHasItsTableRow) {
  for (uint8_t op : inlinedBaseOpcodes()) {
    SCOPED_TRACE(static_cast<int>(op));
    EXPECT_NE(baseGroup().ops[op].handler, nullptr);
    EXPECT_NE(baseGroup().ops[op].mnemonic, nullptr);
  }
}

}  // namespace
}  // namespace orv::test
