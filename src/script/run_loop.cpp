// The run loop: the hot base instructions run inline, threaded by one indexed jump each, with
// IP, SP, the operand index and the budget in locals.
//
// Contract: observably the plain loop (runInstructionsReference). An inline path handles only
// success and changes nothing before its last check; on any failed check, near the end of the
// code area, and for every instruction not inlined, the state is written back and the
// instruction runs from its start through its table row, so error texts, IP, SP and
// instruction numbers are the table's own. Code bytes are read live, so code the script writes
// or loads runs as written. After a non-zero completion code the thread is not touched again.
//
// Fused forms run a short run of instructions as one step (a constant and the operator that
// takes it, stk and the load or store through it, lbl and the branch, jump or call taking it).
// They run only when the turn has room for all of them and count each; they leave the operand
// ring exactly as the single steps would, stale slots included.

#include <cstring>

#include "script/global_memory.h"
#include "script/instruction_set.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Every inline form reads at most 6 bytes from its start (push.w and its operator); within
// this many bytes of the end of the code area the table row runs, so fetch-overrun texts stay
// the table's.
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

inline uint32_t word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t signedByte(uint8_t b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

inline uint32_t signedHalf(uint16_t h) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
}

// Opcode and type byte of a word load or store, as read by half() on this little-endian host.
constexpr uint16_t kLoadWord = 0x0208;
constexpr uint16_t kStoreWord = 0x020A;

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
  if (tag >= kTagFirstBlock && tag <= kTagLastBlock) {
    const int slot = static_cast<int>(tag - kTagFirstBlock);
    if (uint64_t{off} + len <= memory.blockSize(slot) && memory.hasBlock(slot))
      return memory.block(slot) + off;
    return nullptr;
  }
  if (tag == kTagStack) {
    if (uint64_t{off} + len <= stackSize) return stack + off;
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

// The slot below `i` in a ring whose last slot is `last`.
inline uint32_t below(uint32_t i, uint32_t last) { return i == 0 ? last : i - 1; }

}  // namespace

std::span<const uint8_t> inlinedBaseOpcodes() { return kInlined; }

// GCC would merge the instruction ends into a few shared indirect jumps, which predict far
// worse than one jump per instruction.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-gcse", "no-crossjumping")))
#endif
int runInstructions(ScriptThread& t, uint32_t limit) {
  if (limit == 0) return kContinue;

  uint8_t* code;
  uint32_t ipLimit;  // the last IP an inline instruction starts at
  uint32_t ip;
  uint32_t start;  // written only when the turn ends inline
  uint32_t* ops;
  uint32_t last;  // the operand ring's last slot
  uint32_t oi;
  uint32_t sp;
  uint8_t* stack;
  uint32_t stackSize;
  uint32_t remaining = limit;

  // A code area too small for any inline instruction runs every instruction through the table.
#define ORV_RELOAD()                                  \
  do {                                                \
    code = t.code_;                                   \
    if (t.codeSize_ < kInlineMargin) goto table_only; \
    ipLimit = t.codeSize_ - kInlineMargin;            \
    ip = t.ip_;                                       \
    ops = t.ops_;                                     \
    last = t.opCapacity_ - 1;                         \
    oi = t.opIndex_;                                  \
    sp = t.sp_;                                       \
    stack = t.stack_;                                 \
    stackSize = t.stackSize_;                         \
  } while (0)

#define ORV_PUSH(v)               \
  do {                            \
    ops[oi] = (v);                \
    oi = oi == last ? 0 : oi + 1; \
  } while (0)

#if !defined(__GNUC__)
#error "the run loop threads its instructions with computed goto"
#endif
  // clang-format off
  static const void* const kJump[] = {
#define S &&slow
#define S8 S, S, S, S, S, S, S, S
      // 0x00
      &&op_pushb, &&op_pushh, &&op_pushw, S, &&op_stk, &&op_str, &&op_lbl, S,
      &&op_load, &&op_set, &&op_store, S, S, S, S, S,
      // 0x10
      &&op_getsp, &&op_setsp, S, S, &&op_jmp, &&op_br, &&op_call, &&op_ret, S8,
      // 0x20
      &&op_add, &&op_sub, &&op_mul, &&op_div, &&op_mod, &&op_and, &&op_or, &&op_xor,
      &&op_not, &&op_shl, &&op_shr, &&op_sar, S, S, S, S,
      // 0x30
      &&op_eq, &&op_ne, &&op_le, &&op_ge, &&op_lt, &&op_gt, S, S,
      &&op_land, &&op_lor, &&op_lnot, S, S, S, S, S,
      // 0x40
      &&op_sel, S, S, S, S, S, S, S, S8,
      // 0x50 - 0x70
      S8, S8, S8, S8, S8, S, S, S, S, S, S, S, &&op_nop,
      // 0x80 - 0xF0
      S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8, S8,
#undef S8
#undef S
  };
  // clang-format on
  static_assert(sizeof(kJump) / sizeof(kJump[0]) == 256);

  // Where a constant goes when the next opcode is a binary operator: the fused form.
  // clang-format off
  static const void* const kWithConstant[] = {
#define P &&push_then_next
#define P8 P, P, P, P, P, P, P, P
      // 0x00 - 0x10
      P8, P8, P8, P8,
      // 0x20
      &&imm_add, &&imm_sub, &&imm_mul, &&imm_div, &&imm_mod, &&imm_and, &&imm_or, &&imm_xor,
      P, &&imm_shl, &&imm_shr, &&imm_sar, P, P, P, P,
      // 0x30
      &&imm_eq, &&imm_ne, &&imm_le, &&imm_ge, &&imm_lt, &&imm_gt, P, P,
      &&imm_land, &&imm_lor, P, P, P, P, P, P,
      // 0x40 - 0xF0
      P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8, P8,
      P8,
#undef P8
#undef P
  };
  // clang-format on
  static_assert(sizeof(kWithConstant) / sizeof(kWithConstant[0]) == 256);

#define ORV_DISPATCH(op) goto* kJump[op]

  // Starts the instruction at ip: inline, or through its table row near the end of the code.
#define ORV_GO()                   \
  do {                             \
    if (ip > ipLimit) [[unlikely]] \
      goto slow;                   \
    ORV_DISPATCH(code[ip]);        \
  } while (0)

  // Ends an inline instruction that started at `from`: counts it, then starts the next one.
#define ORV_END(from)                    \
  do {                                   \
    if (--remaining == 0) [[unlikely]] { \
      start = (from);                    \
      goto done;                         \
    }                                    \
    ORV_GO();                            \
  } while (0)

  // Runs the next instruction at once when it is `opcode` and the turn has room for it: its
  // own checks decide as after any other start.
#define ORV_CHAIN(opcode, label)                                 \
  if (ip <= ipLimit && code[ip] == (opcode) && remaining >= 2) { \
    --remaining;                                                 \
    goto label;                                                  \
  }

  ORV_RELOAD();
  ORV_GO();

table_only:
  // Every instruction through its table row, as the plain loop runs them.
  for (;;) {
    const int rc = baseGroup().dispatch[t.fetchOpcode()](t);
    if (rc != kContinue) return rc;
    if (--remaining == 0) return kContinue;
    if (t.codeSize_ >= kInlineMargin) break;
  }
  ORV_RELOAD();
  ORV_GO();

slow:
  // The instruction at ip runs through its table row.
  {
    t.ip_ = ip;
    t.opIndex_ = oi;
    t.sp_ = sp;
    const int rc = baseGroup().dispatch[t.fetchOpcode()](t);
    if (rc != kContinue) return rc;
    if (--remaining == 0) return kContinue;
    ORV_RELOAD();
    ORV_GO();
  }

  // --- constants: a binary operator right after one takes it without a round trip ---
#define ORV_CONSTANT(len, value)     \
  do {                               \
    const uint32_t v = (value);      \
    if (remaining >= 2) {            \
      ops[oi] = v;                   \
      ip += (len);                   \
      goto* kWithConstant[code[ip]]; \
    }                                \
    const uint32_t at = ip;          \
    ORV_PUSH(v);                     \
    ip = at + (len);                 \
    ORV_END(at);                     \
  } while (0)
op_pushb:
  ORV_CONSTANT(2, signedByte(code[ip + 1]));
op_pushh:
  ORV_CONSTANT(3, signedHalf(half(code + ip + 1)));
op_pushw:
  ORV_CONSTANT(5, word(code + ip + 1));
#undef ORV_CONSTANT
push_then_next:
  // The constant is in its slot, with room left in the turn; ip is already past it.
  oi = oi == last ? 0 : oi + 1;
  --remaining;
  ORV_GO();

op_stk : {
  const uint32_t at = ip;
  // The stack offset; as an address it carries the stack tag only while below 16 MiB, which
  // the area size checks below imply.
  const uint32_t off = sp - half(code + at + 1);
  if (remaining >= 2) {
    const uint16_t next = half(code + at + 3);
    if (next == kLoadWord) {
      if (uint64_t{off} + 4 <= stackSize) {
        // The address never lands in the ring: the load's push takes its slot.
        ORV_PUSH(word(stack + off));
        --remaining;
        ip = at + 5;
        ORV_END(at + 3);
      }
    } else if (next == kStoreWord) {
      if (uint64_t{off} + 4 <= stackSize) {
        // The address stays behind as a stale slot; the value below it is stored.
        ops[oi] = off | 0x10000000u;
        const uint32_t v = below(oi, last);
        std::memcpy(stack + off, &ops[v], 4);
        oi = v;
        --remaining;
        ip = at + 5;
        ORV_END(at + 3);
      }
    }
  }
  ORV_PUSH(off | 0x10000000u);
  ip = at + 3;
  ORV_CHAIN(0x04, op_stk)
  ORV_END(at);
}
op_str : {
  const uint32_t at = ip;
  ORV_PUSH((at + signedHalf(half(code + at + 1))) | 0x11000000u);
  ip = at + 3;
  ORV_END(at);
}
op_lbl : {
  const uint32_t at = ip;
  const uint32_t target = at + signedHalf(half(code + at + 1));
  const uint8_t next = code[at + 3];
  if (remaining >= 2) {
    if (next == 0x15) {
      // lbl + br: the target stays behind as a stale slot, the value below it decides.
      const uint32_t v = below(oi, last);
      const uint32_t cond = code[at + 4];
      ops[oi] = target;
      const int32_t value = static_cast<int32_t>(ops[v]);
      bool taken;
      if (cond < 2) {
        // br.nz and br.z, the conditions loops end on, without the jump table.
        taken = (value != 0) != (cond != 0);
      } else {
        switch (cond) {
          case 2: taken = value > 0; break;
          case 3: taken = value >= 0; break;
          case 4: taken = value <= 0; break;
          case 5: taken = value < 0; break;
          default: goto lbl_then_slow;
        }
      }
      if (taken) {
        if (target >= ipLimit + kInlineMargin) goto lbl_then_slow;
        oi = v;
        --remaining;
        ip = target;
        ORV_END(target);
      }
      oi = v;
      --remaining;
      ip = at + 5;
      ORV_END(at + 3);
    }
    if (next == 0x14) {
      if (target == 0 || target >= ipLimit + kInlineMargin) goto lbl_then_slow;
      ops[oi] = target;
      --remaining;
      ip = target;
      ORV_END(target);
    }
    if (next == 0x16) {
      if (uint64_t{sp} + 4 >= stackSize || target == 0 || target >= ipLimit + kInlineMargin)
        goto lbl_then_slow;
      const uint32_t back = at + 4;
      std::memcpy(stack + sp, &back, 4);
      sp += 4;
      ops[oi] = target;
      --remaining;
      ip = target;
      ORV_END(target);
    }
  }
  ORV_PUSH(target);
  ip = at + 3;
  ORV_END(at);
lbl_then_slow:
  // The label ran; the instruction taking it declined and runs through its table row.
  ORV_PUSH(target);
  --remaining;
  ip = at + 3;
  goto slow;
}

// Typed access through an address from the ring: `p` is resolved for the type's size, or
// the instruction declines. Word access is tried first, as the common case.
#define ORV_RESOLVE(type, address, p)                                                              \
  uint8_t* p;                                                                                      \
  if ((type) == 2) [[likely]]                                                                      \
    p = fastAccess(t.machine_->memory, stack, stackSize, code, ipLimit + kInlineMargin, (address), \
                   4);                                                                             \
  else if ((type) == 0)                                                                            \
    p = fastAccess(t.machine_->memory, stack, stackSize, code, ipLimit + kInlineMargin, (address), \
                   1);                                                                             \
  else if ((type) == 1)                                                                            \
    p = fastAccess(t.machine_->memory, stack, stackSize, code, ipLimit + kInlineMargin, (address), \
                   2);                                                                             \
  else                                                                                             \
    goto slow;                                                                                     \
  if (!p) goto slow

op_load : {
  const uint32_t at = ip;
  const uint32_t type = code[at + 1];
  const uint32_t v = below(oi, last);
  ORV_RESOLVE(type, ops[v], p);
  ops[v] = loadTyped(p, type);
  ip = at + 2;
  ORV_END(at);
}
op_set : {
  const uint32_t at = ip;
  const uint32_t type = code[at + 1];
  const uint32_t va = below(oi, last);
  const uint32_t vb = below(va, last);
  const uint32_t value = ops[va];
  ORV_RESOLVE(type, ops[vb], p);
  storeTyped(p, type, value);
  ops[vb] = value;
  oi = va;
  ip = at + 2;
  ORV_END(at);
}
op_store : {
  const uint32_t at = ip;
  const uint32_t type = code[at + 1];
  const uint32_t va = below(oi, last);
  const uint32_t vb = below(va, last);
  ORV_RESOLVE(type, ops[va], p);
  storeTyped(p, type, ops[vb]);
  oi = vb;
  ip = at + 2;
  ORV_END(at);
}
#undef ORV_RESOLVE

op_getsp : {
  const uint32_t at = ip;
  ORV_PUSH(sp);
  ip = at + 1;
  ORV_END(at);
}
op_setsp : {
  const uint32_t at = ip;
  const uint32_t v = below(oi, last);
  const uint32_t value = ops[v];
  if (value >= stackSize) goto slow;
  oi = v;
  sp = value;
  ip = at + 1;
  ORV_END(at);
}
op_jmp : {
  const uint32_t v = below(oi, last);
  const uint32_t target = ops[v];
  if (target == 0 || target >= ipLimit + kInlineMargin) goto slow;
  oi = v;
  ip = target;
  ORV_END(target);
}
op_br : {
  const uint32_t at = ip;
  const uint32_t cond = code[at + 1];
  const uint32_t va = below(oi, last);
  const uint32_t vb = below(va, last);
  const uint32_t target = ops[va];
  const int32_t value = static_cast<int32_t>(ops[vb]);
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
    if (target >= ipLimit + kInlineMargin) goto slow;
    oi = vb;
    ip = target;
    ORV_END(target);
  }
  oi = vb;
  ip = at + 2;
  ORV_END(at);
}
op_call : {
  const uint32_t at = ip;
  const uint32_t v = below(oi, last);
  const uint32_t target = ops[v];
  if (uint64_t{sp} + 4 >= stackSize || target == 0 || target >= ipLimit + kInlineMargin) goto slow;
  const uint32_t back = at + 1;
  std::memcpy(stack + sp, &back, 4);
  sp += 4;
  oi = v;
  ip = target;
  ORV_END(target);
}
op_ret : {
  if (sp < 4) goto slow;
  const uint32_t target = word(stack + sp - 4);
  if (target >= ipLimit + kInlineMargin) goto slow;
  sp -= 4;
  ip = target;
  ORV_END(target);
}

// Binary operators: a is the top, b the one below; the result takes b's slot. The fused form
// takes a from the slot the constant just before it was written to, where it stays behind.
#define ORV_BINARY(name, expr)                  \
  op_##name : {                                 \
    const uint32_t at = ip;                     \
    const uint32_t va = below(oi, last);        \
    const uint32_t vb = below(va, last);        \
    const uint32_t ua = ops[va];                \
    const uint32_t ub = ops[vb];                \
    const int32_t a = static_cast<int32_t>(ua); \
    const int32_t b = static_cast<int32_t>(ub); \
    (void)a;                                    \
    (void)b;                                    \
    ops[vb] = (expr);                           \
    oi = va;                                    \
    ip = at + 1;                                \
    ORV_END(at);                                \
  }                                             \
  imm_##name : {                                \
    const uint32_t second = ip;                 \
    const uint32_t ua = ops[oi];                \
    const uint32_t vb = below(oi, last);        \
    const uint32_t ub = ops[vb];                \
    const int32_t a = static_cast<int32_t>(ua); \
    const int32_t b = static_cast<int32_t>(ub); \
    (void)a;                                    \
    (void)b;                                    \
    ops[vb] = (expr);                           \
    --remaining;                                \
    ip = second + 1;                            \
    ORV_END(second);                            \
  }

  ORV_BINARY(add, ub + ua)
  ORV_BINARY(sub, ub - ua)
  ORV_BINARY(mul, ub * ua)
  ORV_BINARY(div, a == 0 ? 0xFFFFFFFFu : a == -1 ? 0u - ub : static_cast<uint32_t>(b / a))
  ORV_BINARY(mod, a == 0 ? 0xFFFFFFFFu : a == -1 ? 0u : static_cast<uint32_t>(b % a))
  ORV_BINARY(and, ub & ua)
  ORV_BINARY(or, ub | ua)
  ORV_BINARY(xor, ub ^ ua)
  ORV_BINARY(shl, ub << (ua & 31))
  ORV_BINARY(shr, ub >> (ua & 31))
  ORV_BINARY(sar, static_cast<uint32_t>(b >> (a & 31)))
  ORV_BINARY(eq, uint32_t{b == a})
  ORV_BINARY(ne, uint32_t{b != a})
  ORV_BINARY(le, uint32_t{b <= a})
  ORV_BINARY(ge, uint32_t{b >= a})
  ORV_BINARY(lt, uint32_t{b < a})
  ORV_BINARY(gt, uint32_t{b > a})
  ORV_BINARY(land, uint32_t{b != 0 && a != 0})
  ORV_BINARY(lor, uint32_t{b != 0 || a != 0})
#undef ORV_BINARY

op_not : {
  const uint32_t at = ip;
  const uint32_t v = below(oi, last);
  ops[v] = ~ops[v];
  ip = at + 1;
  ORV_END(at);
}
op_lnot : {
  const uint32_t at = ip;
  const uint32_t v = below(oi, last);
  ops[v] = ops[v] == 0 ? 1u : 0u;
  ip = at + 1;
  ORV_END(at);
}
op_sel : {
  const uint32_t at = ip;
  const uint32_t vx = below(oi, last);
  const uint32_t vy = below(vx, last);
  const uint32_t vc = below(vy, last);
  const uint32_t x = ops[vx];
  const uint32_t y = ops[vy];
  ops[vc] = ops[vc] != 0 ? y : x;
  oi = vy;
  ip = at + 1;
  ORV_END(at);
}
op_nop : {
  const uint32_t at = ip;
  ip = at + 1;
  ORV_END(at);
}

done:
  t.ip_ = ip;
  t.start_ = start;
  t.opIndex_ = oi;
  t.sp_ = sp;
  return kContinue;

#undef ORV_CHAIN
#undef ORV_END
#undef ORV_GO
#undef ORV_DISPATCH
#undef ORV_PUSH
#undef ORV_RELOAD
}

}  // namespace orv
