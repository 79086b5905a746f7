// The base instruction table, the group escapes and the run loop.

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Operand letters: c is a signed byte, s a signed half, h an unsigned half, w a word, r a half
// relative to the instruction start, t a type code, k a condition code, n a count byte followed by
// that many bytes, and b a plain byte. The escape entries take b, the sub-opcode byte, which the
// disassembler uses for their raw form. The disassembler's decode sizes each instruction from
// these strings.
constinit const InstructionGroup kBase =
    makeGroup(0x00, "op", "未定義の基本命令 $%02X を検出しました", &undefinedInstruction<0>,
              {
                  {0x00, {&op_pushb, "push.b", "c"}},  {0x01, {&op_pushh, "push.h", "s"}},
                  {0x02, {&op_pushw, "push.w", "w"}},  {0x04, {&op_stk, "stk", "h"}},
                  {0x05, {&op_str, "str", "r"}},       {0x06, {&op_lbl, "lbl", "r"}},
                  {0x08, {&op_load, "load", "t"}},     {0x09, {&op_set, "set", "t"}},
                  {0x0A, {&op_store, "store", "t"}},   {0x0B, {&op_blk, "blk", "n"}},
                  {0x0C, {&op_init, "init", "tb"}},    {0x10, {&op_getsp, "getsp", ""}},
                  {0x11, {&op_setsp, "setsp", ""}},    {0x14, {&op_jmp, "jmp", ""}},
                  {0x15, {&op_br, "br", "k"}},         {0x16, {&op_call, "call", ""}},
                  {0x17, {&op_ret, "ret", ""}},        {0x20, {&op_add, "add", ""}},
                  {0x21, {&op_sub, "sub", ""}},        {0x22, {&op_mul, "mul", ""}},
                  {0x23, {&op_div, "div", ""}},        {0x24, {&op_mod, "mod", ""}},
                  {0x25, {&op_and, "and", ""}},        {0x26, {&op_or, "or", ""}},
                  {0x27, {&op_xor, "xor", ""}},        {0x28, {&op_not, "not", ""}},
                  {0x29, {&op_shl, "shl", ""}},        {0x2A, {&op_shr, "shr", ""}},
                  {0x2B, {&op_sar, "sar", ""}},        {0x30, {&op_eq, "eq", ""}},
                  {0x31, {&op_ne, "ne", ""}},          {0x32, {&op_le, "le", ""}},
                  {0x33, {&op_ge, "ge", ""}},          {0x34, {&op_lt, "lt", ""}},
                  {0x35, {&op_gt, "gt", ""}},          {0x38, {&op_land, "land", ""}},
                  {0x39, {&op_lor, "lor", ""}},        {0x3A, {&op_lnot, "lnot", ""}},
                  {0x40, {&op_sel, "sel", ""}},        {0x48, {&op_sin, "sin", ""}},
                  {0x49, {&op_cos, "cos", ""}},        {0x60, {&op_memcpy, "memcpy", ""}},
                  {0x61, {&op_memclr, "memclr", ""}},  {0x62, {&op_memset, "memset", ""}},
                  {0x63, {&op_memeq, "memeq", ""}},    {0x68, {&op_strlen, "strlen", ""}},
                  {0x69, {&op_streq, "streq", ""}},    {0x6A, {&op_strcpy, "strcpy", ""}},
                  {0x6B, {&op_strcat, "strcat", ""}},  {0x6C, {&op_chr, "chr", ""}},
                  {0x6D, {&op_lower, "lower", ""}},    {0x6E, {&op_quote, "quote", ""}},
                  {0x6F, {&op_format, "format", ""}},  {0x70, {&op_alloc, "alloc", ""}},
                  {0x71, {&op_free, "free", ""}},      {0x78, {&op_ask, "ask", ""}},
                  {0x79, {&op_show, "show", ""}},      {0x7A, {&op_shownum, "shownum", ""}},
                  {0x7B, {&op_dump, "dump", ""}},      {0x7D, {&op_dumpbmp, "dumpbmp", ""}},
                  {0x7F, {&op_nop, "nop", ""}},        {0x80, {&op_escape80, "sys", "b"}},
                  {0x90, {&op_escape90, "gfx", "b"}},  {0x91, {&op_escape91, "gfx2", "b"}},
                  {0x92, {&op_escape92, "gfx3", "b"}}, {0xA0, {&op_escapeA0, "snd", "b"}},
                  {0xB0, {&op_escapeB0, "ext", "b"}},  {0xC0, {&op_escapeC0, "ptc", "b"}},
              });

template <const InstructionGroup& (*Group)()>
int dispatchGroup(ScriptThread& t) {
  // The table pointer is cached once per group in a function-local static. The table is indexed
  // with any byte value, so the group's dispatch array must cover all 256 codes.
  static const Handler* const table = Group().dispatch.data();
  return table[t.fetchByte()](t);
}

}  // namespace

const InstructionGroup& baseGroup() { return kBase; }

int op_escape80(ScriptThread& t) { return dispatchGroup<&systemGroup>(t); }
int op_escape90(ScriptThread& t) { return dispatchGroup<&graphicsGroup>(t); }
int op_escape91(ScriptThread& t) { return dispatchGroup<&graphics2Group>(t); }
int op_escape92(ScriptThread& t) { return dispatchGroup<&graphics3Group>(t); }
int op_escapeA0(ScriptThread& t) { return dispatchGroup<&soundGroup>(t); }
int op_escapeB0(ScriptThread& t) { return dispatchGroup<&extensionGroup>(t); }
int op_escapeC0(ScriptThread& t) { return dispatchGroup<&particleGroup>(t); }

// The escape bytes here must match the escape entries of kBase. Any other byte, including base
// opcodes, gives null.
const InstructionGroup* groupForEscape(uint8_t escape) {
  switch (escape) {
    case 0x80: return &systemGroup();
    case 0x90: return &graphicsGroup();
    case 0x91: return &graphics2Group();
    case 0x92: return &graphics3Group();
    case 0xA0: return &soundGroup();
    case 0xB0: return &extensionGroup();
    case 0xC0: return &particleGroup();
    default: return nullptr;
  }
}

// The base group comes first, followed by the seven escape groups in escape-byte order.
const std::array<const InstructionGroup*, 8>& allGroups() {
  static const std::array<const InstructionGroup*, 8> groups = {
      &baseGroup(),      &systemGroup(), &graphicsGroup(),  &graphics2Group(),
      &graphics3Group(), &soundGroup(),  &extensionGroup(), &particleGroup()};
  return groups;
}

void raiseUndefinedInstruction(ScriptThread& t, uint8_t escape) {
  // An escape of 0 names the base group, where the opcode sits at the instruction start. For an
  // escape group the undefined byte is the sub-opcode one byte further on. A position past the
  // code reports 0.
  const InstructionGroup* group = escape ? groupForEscape(escape) : &baseGroup();
  const uint32_t start = t.instructionStart();
  const uint32_t at = escape ? start + 1 : start;
  const uint32_t code = at < t.codeSize() ? t.code()[at] : 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Each group's undefined message is a UTF-8 format string taking the offending byte. It is
  // converted to CP932 before formatting.
  raise_script_error(strprintf(utf8ToCp932(group->undefinedMessage).c_str(), code), t);
#pragma GCC diagnostic pop
}

// Up to limit instructions run, and the first handler result other than kContinue, such as
// kEndThread from ret, is returned at once. A limit of 0 returns kContinue without running
// anything.
int runInstructionsReference(ScriptThread& t, uint32_t limit) {
  const Handler* const table = kBase.dispatch.data();
  for (uint32_t n = 0; n < limit; ++n) {
    int rc = table[t.fetchOpcode()](t);
    if (rc != kContinue) return rc;
  }
  return kContinue;
}

}  // namespace orv
