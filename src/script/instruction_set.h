#pragma once
// Instruction tables: the base table and the seven group tables behind the escape bytes.
//
// Each table is 256 rows indexed by opcode; a row holds the handler together with the
// mnemonic and inline operand shape, so the run loop, the assembler, the disassembler and the
// error texts share one source. An empty row raises its table's undefined-instruction text.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace orv {

class ScriptThread;

// Completion codes returned by handlers.
enum Completion : int {
  kContinue = 0,
  kYield = 1,
  kWaitInstalled = 2,
  kSwitch = 3,
  kEndThread = 4,
  kRestart = 5,
  kQuit = 6,
};

using Handler = int (*)(ScriptThread&);

// Inline operand shapes, one letter per operand in code-stream order:
//   c signed byte, b unsigned byte, s signed 16-bit, h unsigned 16-bit, w 32-bit word,
//   r signed 16-bit offset from the instruction start (a code label),
//   t type byte (0 byte, 1 half, 2 word; written as a .b/.h/.w suffix),
//   k condition byte (written as a suffix), n count byte followed by that many bytes.
struct OpInfo {
  Handler handler = nullptr;
  const char* mnemonic = nullptr;
  const char* operands = "";
};

struct OpRow {
  uint8_t code;
  OpInfo info;
};

struct InstructionGroup {
  uint8_t escape;                // 0 for the base table
  const char* mnemonicPrefix;    // assembler name of the raw form: "sys", "gfx", ...
  const char* undefinedMessage;  // UTF-8 format taking the sub-opcode (or opcode)
  std::array<OpInfo, 256> ops;
  std::array<Handler, 256> dispatch;  // ops[i].handler, or the undefined-instruction handler
};

// Fills a group from its rows; entries without a row dispatch to `undefinedHandler`.
constexpr InstructionGroup makeGroup(uint8_t escape, const char* prefix,
                                     const char* undefinedMessage, Handler undefinedHandler,
                                     std::initializer_list<OpRow> rows) {
  InstructionGroup g{escape, prefix, undefinedMessage, {}, {}};
  for (auto& d : g.dispatch) d = undefinedHandler;
  for (const OpRow& row : rows) {
    g.ops[row.code] = row.info;
    g.dispatch[row.code] = row.info.handler;
  }
  return g;
}

// Raises the undefined-instruction text of the group behind `escape` (0: the base table).
[[noreturn]] void raiseUndefinedInstruction(ScriptThread& thread, uint8_t escape);
template <uint8_t Escape>
int undefinedInstruction(ScriptThread& thread) {
  raiseUndefinedInstruction(thread, Escape);
}

const InstructionGroup& baseGroup();
// The group behind an escape byte (0x80, 0x90, 0x91, 0x92, 0xA0, 0xB0, 0xC0), or null.
const InstructionGroup* groupForEscape(uint8_t escape);
// Every group, the base table first.
const std::array<const InstructionGroup*, 8>& allGroups();

// The group tables, each filled in its subsystem's table file.
const InstructionGroup& systemGroup();     // 0x80
const InstructionGroup& graphicsGroup();   // 0x90
const InstructionGroup& graphics2Group();  // 0x91
const InstructionGroup& graphics3Group();  // 0x92
const InstructionGroup& soundGroup();      // 0xA0
const InstructionGroup& extensionGroup();  // 0xB0
const InstructionGroup& particleGroup();   // 0xC0

// Runs instructions of the thread until a handler returns non-zero (that code is returned) or
// `limit` instructions have run (kContinue is returned). Script errors propagate as
// ScriptAbort.
int runInstructions(ScriptThread& thread, uint32_t limit);
// The same contract, one table call per instruction: the reference the run loop above is
// checked against in tests. Not for the engine.
int runInstructionsReference(ScriptThread& thread, uint32_t limit);
// The base opcodes runInstructions runs inline; each must have its table row, which runs
// whenever the inline path declines.
std::span<const uint8_t> inlinedBaseOpcodes();

}  // namespace orv
