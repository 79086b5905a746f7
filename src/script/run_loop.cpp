// The run loop: the hot base instructions run inline, threaded by one indexed jump each, with
// IP, SP, the operand index and the budget in locals.
//
// Contract: observably the plain loop (runInstructionsReference). An inline path handles only
// success and changes nothing before its last check; on any failed check, near the end of the
// code area, and for every instruction not inlined, the state is written back and the
// instruction runs from its start through its table row, so error texts, IP, SP and
// instruction numbers are the table's own. Code bytes are read live, so code the script writes
// or loads runs as written. After a non-zero completion code the thread is not touched again.

#include <cstring>

#include "script/global_memory.h"
#include "script/instruction_set.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The longest inline instruction is 5 bytes; closer to the end the table row runs, so the
// fetch-overrun text stays the table's.
constexpr uint32_t kInlineMargin = 8;

inline uint32_t loadTyped(const uint8_t* p, uint32_t type) {
  if (type == 2) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (type == 1) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  }
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[0])));
}

inline void storeTyped(uint8_t* p, uint32_t type, uint32_t v) {
  if (type == 2) {
    std::memcpy(p, &v, 4);
  } else if (type == 1) {
    uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, 2);
  } else {
    p[0] = static_cast<uint8_t>(v);
  }
}

inline uint16_t half(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

constexpr uint8_t kInlined[] = {
    0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x14, 0x15,
    0x16, 0x17, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
    0x2B, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x38, 0x39, 0x3A, 0x40, 0x7F,
};

// A resolved address for len bytes, or null when the table row must decide (an error, or an
// area the loop does not resolve itself).
inline uint8_t* fastAccess(GlobalMemory& memory, uint8_t* stack, uint32_t stackSize, uint8_t* code,
                           uint32_t codeSize, uint32_t address, uint32_t len) {
  const uint32_t tag = address >> 24;
  const uint32_t off = address & 0xFFFFFF;
  if (tag == kTagStack) {
    if (uint64_t{off} + len <= stackSize) return stack + off;
    return nullptr;
  }
  if (tag >= kTagFirstBlock && tag <= kTagLastBlock) {
    const int slot = static_cast<int>(tag - kTagFirstBlock);
    if (memory.hasBlock(slot) && uint64_t{off} + len <= memory.blockSize(slot))
      return memory.block(slot) + off;
    return nullptr;
  }
  if (tag == kTagGlobal) {
    if (address != 0 && uint64_t{off} + len <= memory.areaSize()) return memory.area() + off;
    return nullptr;
  }
  if (tag == kTagCode) {
    if (uint64_t{off} + len <= codeSize) return code + off;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

std::span<const uint8_t> inlinedBaseOpcodes() { return kInlined; }

int runInstructions(ScriptThread& t, uint32_t limit) {
  const Handler* const table = baseGroup().dispatch.data();
  GlobalMemory& memory = t.machine_->memory;

  uint8_t* code;
  uint32_t codeSize;
  uint32_t ip;
  uint32_t start;
  uint32_t* ops;
  uint32_t cap;
  uint32_t oi;
  uint32_t sp;
  uint8_t* stack;
  uint32_t stackSize;
  uint32_t remaining = limit;

#define ORV_RELOAD()          \
  do {                        \
    code = t.code_;           \
    codeSize = t.codeSize_;   \
    ip = t.ip_;               \
    start = t.start_;         \
    ops = t.ops_;             \
    cap = t.opCapacity_;      \
    oi = t.opIndex_;          \
    sp = t.sp_;               \
    stack = t.stack_;         \
    stackSize = t.stackSize_; \
  } while (0)

  ORV_RELOAD();

#define ORV_POP(j, v)        \
  do {                       \
    if ((j) == 0) (j) = cap; \
    (v) = ops[--(j)];        \
  } while (0)
#define ORV_PUSH(j, v)         \
  do {                         \
    ops[(j)] = (v);            \
    if (++(j) == cap) (j) = 0; \
  } while (0)

#if !defined(__GNUC__)
#error "the run loop threads its instructions with computed goto"
#endif
  static const void* const kJump[] = {
#define S &&slow
#define S8 S, S, S, S, S, S, S, S
      // 0x00
      &&op_pushb,
      &&op_pushh,
      &&op_pushw,
      S,
      &&op_stk,
      &&op_str,
      &&op_lbl,
      S,
      &&op_load,
      &&op_set,
      &&op_store,
      S,
      S,
      S,
      S,
      S,
      // 0x10
      &&op_getsp,
      &&op_setsp,
      S,
      S,
      &&op_jmp,
      &&op_br,
      &&op_call,
      &&op_ret,
      S8,
      // 0x20
      &&op_add,
      &&op_sub,
      &&op_mul,
      &&op_div,
      &&op_mod,
      &&op_and,
      &&op_or,
      &&op_xor,
      &&op_not,
      &&op_shl,
      &&op_shr,
      &&op_sar,
      S,
      S,
      S,
      S,
      // 0x30
      &&op_eq,
      &&op_ne,
      &&op_le,
      &&op_ge,
      &&op_lt,
      &&op_gt,
      S,
      S,
      &&op_land,
      &&op_lor,
      &&op_lnot,
      S,
      S,
      S,
      S,
      S,
      // 0x40
      &&op_sel,
      S,
      S,
      S,
      S,
      S,
      S,
      S,
      S8,
      // 0x50 - 0x70
      S8,
      S8,
      S8,
      S8,
      S8,
      S,
      S,
      S,
      S,
      S,
      S,
      S,
      &&op_nop,
      // 0x80 - 0xF0
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
      S8,
#undef S8
#undef S
  };
  static_assert(sizeof(kJump) / sizeof(kJump[0]) == 256);
#define ORV_DISPATCH(op) goto* kJump[op]

  // Ends an instruction that ran inline: counts it, then starts the next one.
#define ORV_NEXT()                                      \
  do {                                                  \
    --remaining;                                        \
    if (remaining == 0) goto done;                      \
    if (ip + kInlineMargin > codeSize) goto slow_start; \
    start = ip;                                         \
    ORV_DISPATCH(code[ip]);                             \
  } while (0)

  // Runs the next instruction at once when it is `opcode` and the turn has room for both: a
  // fused pair, counted as two. When the second's own checks fail it runs through its table
  // row from its start, as after any other instruction.
#define ORV_FUSE(opcode, label)                                                   \
  if (ip + kInlineMargin <= codeSize && code[ip] == (opcode) && remaining >= 2) { \
    --remaining;                                                                  \
    start = ip;                                                                   \
    goto label;                                                                   \
  }

  if (remaining == 0) goto done;
  if (ip + kInlineMargin > codeSize) goto slow_start;
  start = ip;
  ORV_DISPATCH(code[ip]);

slow_start:
  start = ip;
slow:
  // The instruction at `start` (== ip) runs through its table row.
  {
    t.ip_ = ip;
    t.opIndex_ = oi;
    t.sp_ = sp;
    const int rc = table[t.fetchOpcode()](t);
    if (rc != kContinue) return rc;
    ORV_RELOAD();
    ORV_NEXT();
  }

op_pushb : {
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code[ip + 1])));
  ORV_PUSH(oi, v);
  ip += 2;
  ORV_FUSE(0x20, op_add)
  ORV_FUSE(0x34, op_lt)
  ORV_FUSE(0x29, op_shl)
  ORV_FUSE(0x21, op_sub)
  ORV_FUSE(0x04, op_stk)
  ORV_NEXT();
}
op_pushh : {
  const uint32_t v =
      static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(half(code + ip + 1))));
  ORV_PUSH(oi, v);
  ip += 3;
  ORV_FUSE(0x20, op_add)
  ORV_FUSE(0x34, op_lt)
  ORV_FUSE(0x29, op_shl)
  ORV_FUSE(0x21, op_sub)
  ORV_FUSE(0x04, op_stk)
  ORV_NEXT();
}
op_pushw : {
  uint32_t v;
  std::memcpy(&v, code + ip + 1, 4);
  ORV_PUSH(oi, v);
  ip += 5;
  ORV_FUSE(0x20, op_add)
  ORV_FUSE(0x34, op_lt)
  ORV_FUSE(0x29, op_shl)
  ORV_FUSE(0x21, op_sub)
  ORV_FUSE(0x04, op_stk)
  ORV_NEXT();
}
op_stk : {
  const uint32_t v = (sp - half(code + ip + 1)) | 0x10000000u;
  if (code[ip + 3] == 0x08 && remaining >= 2) {
    // stk + load: the address never lands in the ring, as the load's push takes its slot.
    const uint32_t type = code[ip + 4];
    const uint32_t off = v & 0xFFFFFF;
    if (type <= 2 && (v >> 24) == kTagStack && uint64_t{off} + (1u << type) <= stackSize) {
      const uint32_t value = loadTyped(stack + off, type);
      ORV_PUSH(oi, value);
      --remaining;
      start = ip + 3;
      ip += 5;
      ORV_NEXT();
    }
  }
  ORV_PUSH(oi, v);
  ip += 3;
  ORV_FUSE(0x0A, op_store)
  ORV_FUSE(0x04, op_stk)
  ORV_NEXT();
}
op_str : {
  const uint32_t d =
      static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(half(code + ip + 1))));
  const uint32_t v = (start + d) | 0x11000000u;
  ORV_PUSH(oi, v);
  ip += 3;
  ORV_NEXT();
}
op_lbl : {
  const uint32_t d =
      static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(half(code + ip + 1))));
  const uint32_t v = start + d;
  ORV_PUSH(oi, v);
  ip += 3;
  ORV_FUSE(0x15, op_br)
  ORV_FUSE(0x14, op_jmp)
  ORV_FUSE(0x16, op_call)
  ORV_NEXT();
}
op_load : {
  const uint32_t type = code[ip + 1];
  if (type > 2) goto slow;
  uint32_t j = oi;
  uint32_t address;
  ORV_POP(j, address);
  const uint8_t* p = fastAccess(memory, stack, stackSize, code, codeSize, address, 1u << type);
  if (!p) goto slow;
  const uint32_t v = loadTyped(p, type);
  ORV_PUSH(j, v);
  oi = j;
  ip += 2;
  ORV_FUSE(0x04, op_stk)
  ORV_FUSE(0x20, op_add)
  ORV_NEXT();
}
op_set : {
  const uint32_t type = code[ip + 1];
  if (type > 2) goto slow;
  uint32_t j = oi;
  uint32_t value, address;
  ORV_POP(j, value);
  ORV_POP(j, address);
  uint8_t* p = fastAccess(memory, stack, stackSize, code, codeSize, address, 1u << type);
  if (!p) goto slow;
  storeTyped(p, type, value);
  ORV_PUSH(j, value);
  oi = j;
  ip += 2;
  ORV_FUSE(0x02, op_pushw)
  ORV_FUSE(0x00, op_pushb)
  ORV_NEXT();
}
op_store : {
  const uint32_t type = code[ip + 1];
  if (type > 2) goto slow;
  uint32_t j = oi;
  uint32_t value, address;
  ORV_POP(j, address);
  ORV_POP(j, value);
  uint8_t* p = fastAccess(memory, stack, stackSize, code, codeSize, address, 1u << type);
  if (!p) goto slow;
  storeTyped(p, type, value);
  oi = j;
  ip += 2;
  ORV_FUSE(0x04, op_stk)
  ORV_NEXT();
}
op_getsp : {
  ORV_PUSH(oi, sp);
  ip += 1;
  ORV_NEXT();
}
op_setsp : {
  uint32_t j = oi;
  uint32_t value;
  ORV_POP(j, value);
  if (value >= stackSize) goto slow;
  oi = j;
  sp = value;
  ip += 1;
  ORV_NEXT();
}
op_jmp : {
  uint32_t j = oi;
  uint32_t target;
  ORV_POP(j, target);
  if (target == 0 || target >= codeSize) goto slow;
  oi = j;
  start = ip = target;
  ORV_NEXT();
}
op_br : {
  const uint32_t cond = code[ip + 1];
  uint32_t j = oi;
  uint32_t target, raw;
  ORV_POP(j, target);
  ORV_POP(j, raw);
  const int32_t value = static_cast<int32_t>(raw);
  bool taken;
  switch (cond) {
    case 0: taken = value != 0; break;
    case 1: taken = value == 0; break;
    case 2: taken = value > 0; break;
    case 3: taken = value >= 0; break;
    case 4: taken = value <= 0; break;
    case 5: taken = value < 0; break;
    default: goto slow;
  }
  if (taken) {
    if (target >= codeSize) goto slow;
    oi = j;
    start = ip = target;
  } else {
    oi = j;
    ip += 2;
  }
  ORV_NEXT();
}
op_call : {
  uint32_t j = oi;
  uint32_t target;
  ORV_POP(j, target);
  if (uint64_t{sp} + 4 >= stackSize || target == 0 || target >= codeSize) goto slow;
  const uint32_t back = start + 1;
  std::memcpy(stack + sp, &back, 4);
  sp += 4;
  oi = j;
  start = ip = target;
  ORV_NEXT();
}
op_ret : {
  if (sp < 4) goto slow;
  uint32_t target;
  std::memcpy(&target, stack + sp - 4, 4);
  if (target >= codeSize) goto slow;
  sp -= 4;
  start = ip = target;
  ORV_NEXT();
}

// Binary operators: a is the top, b the one below; the result takes b's slot.
#define ORV_BINARY(label, expr)                 \
  label : {                                     \
    uint32_t j = oi;                            \
    uint32_t ua, ub;                            \
    ORV_POP(j, ua);                             \
    ORV_POP(j, ub);                             \
    const int32_t a = static_cast<int32_t>(ua); \
    const int32_t b = static_cast<int32_t>(ub); \
    (void)a;                                    \
    (void)b;                                    \
    const uint32_t r = (expr);                  \
    ORV_PUSH(j, r);                             \
    oi = j;                                     \
    ip += 1;                                    \
    ORV_NEXT();                                 \
  }

op_add : {
  uint32_t j = oi;
  uint32_t ua, ub;
  ORV_POP(j, ua);
  ORV_POP(j, ub);
  const uint32_t r = ub + ua;
  ORV_PUSH(j, r);
  oi = j;
  ip += 1;
  ORV_FUSE(0x08, op_load)
  ORV_FUSE(0x09, op_set)
  ORV_FUSE(0x0A, op_store)
  ORV_FUSE(0x20, op_add)
  ORV_NEXT();
}
  ORV_BINARY(op_sub, ub - ua)
  ORV_BINARY(op_mul, ub * ua)
  ORV_BINARY(op_div, a == 0 ? 0xFFFFFFFFu : a == -1 ? 0u - ub : static_cast<uint32_t>(b / a))
  ORV_BINARY(op_mod, a == 0 ? 0xFFFFFFFFu : a == -1 ? 0u : static_cast<uint32_t>(b % a))
  ORV_BINARY(op_and, ub & ua)
  ORV_BINARY(op_or, ub | ua)
  ORV_BINARY(op_xor, ub ^ ua)
  ORV_BINARY(op_shl, ub << (ua & 31))
  ORV_BINARY(op_shr, ub >> (ua & 31))
  ORV_BINARY(op_sar, static_cast<uint32_t>(b >> (a & 31)))
  ORV_BINARY(op_eq, uint32_t{b == a})
  ORV_BINARY(op_ne, uint32_t{b != a})
  ORV_BINARY(op_le, uint32_t{b <= a})
  ORV_BINARY(op_ge, uint32_t{b >= a})
  ORV_BINARY(op_lt, uint32_t{b < a})
  ORV_BINARY(op_gt, uint32_t{b > a})
  ORV_BINARY(op_land, uint32_t{b != 0 && a != 0})
  ORV_BINARY(op_lor, uint32_t{b != 0 || a != 0})
#undef ORV_BINARY

op_not : {
  uint32_t j = oi;
  uint32_t v;
  ORV_POP(j, v);
  ORV_PUSH(j, ~v);
  oi = j;
  ip += 1;
  ORV_NEXT();
}
op_lnot : {
  uint32_t j = oi;
  uint32_t v;
  ORV_POP(j, v);
  const uint32_t r = v == 0 ? 1u : 0u;
  ORV_PUSH(j, r);
  oi = j;
  ip += 1;
  ORV_NEXT();
}
op_sel : {
  uint32_t j = oi;
  uint32_t x, y, c;
  ORV_POP(j, x);
  ORV_POP(j, y);
  ORV_POP(j, c);
  const uint32_t r = c != 0 ? y : x;
  ORV_PUSH(j, r);
  oi = j;
  ip += 1;
  ORV_NEXT();
}
op_nop : {
  ip += 1;
  ORV_NEXT();
}

done:
  t.ip_ = ip;
  t.start_ = start;
  t.opIndex_ = oi;
  t.sp_ = sp;
  return kContinue;

#undef ORV_NEXT
#undef ORV_FUSE
#undef ORV_DISPATCH
#undef ORV_PUSH
#undef ORV_POP
#undef ORV_RELOAD
}

}  // namespace orv
