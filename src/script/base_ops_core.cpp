// Base instructions: constants, addresses, typed memory access, control flow, arithmetic.

#include <climits>
#include <cmath>

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

[[noreturn]] void badType(ScriptThread& t, uint32_t type) {
  raise_script_error(sjisf("無効な型指定 [ %u ] が指定されました", type), t);
}

// Type codes 0, 1 and 2 map to 1, 2 and 4 bytes by shifting, so type 2 gives 1 << 2 = 4; any code
// above 2 raises a script error and never returns.
inline uint32_t typeSize(ScriptThread& t, uint32_t type) {
  if (type > 2) badType(t, type);
  return 1u << type;
}

// Bytes and halves are sign-extended to 32 bits, so a byte 0xFF loads as 0xFFFFFFFF. memcpy avoids
// unaligned reads and uses host byte order. Every code other than 0 and 1 falls to the word case,
// so callers validate the type through typeSize first.
inline uint32_t loadTyped(const uint8_t* p, uint32_t type) {
  switch (type) {
    case 0: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[0])));
    case 1: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// Only the low bits of the value are kept for narrow types: 0x12345678 stored as type 1 writes
// 0x5678.
inline void storeTyped(uint8_t* p, uint32_t type, uint32_t v) {
  switch (type) {
    case 0: p[0] = static_cast<uint8_t>(v); break;
    case 1: {
      uint16_t h = static_cast<uint16_t>(v);
      std::memcpy(p, &h, 2);
      break;
    }
    default: std::memcpy(p, &v, 4); break;
  }
}

// Checks a new IP for the jump, conditional jump and call instructions.
inline void checkTarget(ScriptThread& t, uint32_t target) {
  // Only the upper bound is checked here, so a target of 0 passes; jmp and call reject 0
  // themselves, and br does not.
  if (target >= t.codeSize())
    raise_script_error(sjisf("IPにコード領域のサイズを超える値 $%X が設定されました", target), t);
}

// The top of the stack is popped first as a, then the value below it as b, and f receives (b, a);
// "push 7, push 2, sub" therefore gives 7 - 2 = 5. The int32 result is pushed as raw bits.
template <typename F>
inline int binary(ScriptThread& t, F f) {
  int32_t a = t.popInt();
  int32_t b = t.popInt();
  t.push(static_cast<uint32_t>(f(b, a)));
  return kContinue;
}

// The sums, differences and products are done in uint32_t, so overflow wraps modulo 2^32 instead
// of being signed-overflow undefined behaviour; INT_MAX + 1 gives INT_MIN.
inline int32_t wrapAdd(int32_t b, int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(b) + static_cast<uint32_t>(a));
}
inline int32_t wrapSub(int32_t b, int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
}
inline int32_t wrapMul(int32_t b, int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(a));
}

}  // namespace

// --- constants and addresses ---

int op_pushb(ScriptThread& t) {
  // The operand byte is sign-extended, so 0x80 pushes -128 (0xFFFFFF80).
  t.push(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t.fetchByte()))));
  return kContinue;
}

int op_pushh(ScriptThread& t) {
  // The 16-bit operand is sign-extended, so 0xFFFF pushes -1.
  t.push(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(t.fetchHalf()))));
  return kContinue;
}

int op_pushw(ScriptThread& t) {
  t.push(t.fetchWord());
  return kContinue;
}

// The operand is taken unsigned here, unlike str and lbl. It is subtracted from the current SP,
// and 0x10000000 is ORed into the result.
int op_stk(ScriptThread& t) {
  uint32_t n = t.fetchHalf();
  t.push((t.sp() - n) | 0x10000000u);
  return kContinue;
}

// The signed 16-bit displacement is relative to the start of this instruction, not to the IP after
// the operand. An instruction at 0x100 with operand 0xFFF0 (-16) pushes 0xF0 | 0x11000000. The
// disassembler resolves targets from the same base.
int op_str(ScriptThread& t) {
  int32_t d = static_cast<int16_t>(t.fetchHalf());
  t.push((t.instructionStart() + static_cast<uint32_t>(d)) | 0x11000000u);
  return kContinue;
}

// Same displacement rule as str, but with no tag ORed in, so the result is a plain code offset
// that jmp and call accept.
int op_lbl(ScriptThread& t) {
  int32_t d = static_cast<int16_t>(t.fetchHalf());
  t.push(t.instructionStart() + static_cast<uint32_t>(d));
  return kContinue;
}

// --- typed memory access ---

int op_load(ScriptThread& t) {
  // The type byte is validated before anything is popped. The address comes off the stack through
  // popAccess, which is asked for exactly the type's size.
  uint32_t type = t.fetchByte();
  uint32_t size = typeSize(t, type);
  t.push(loadTyped(t.popAccess(size), type));
  return kContinue;
}

// The value is on top and the address below it. After storing, the full untruncated word is pushed
// back, so set.b with 0x1FF stores 0xFF but pushes 0x1FF.
int op_set(ScriptThread& t) {
  uint32_t type = t.fetchByte();
  uint32_t size = typeSize(t, type);
  uint32_t value = t.pop();
  storeTyped(t.popAccess(size), type, value);
  t.push(value);
  return kContinue;
}

// The operand order is the reverse of set. The address is popped first (top), then the value
// beneath it, and nothing is pushed.
int op_store(ScriptThread& t) {
  uint32_t type = t.fetchByte();
  uint32_t size = typeSize(t, type);
  uint8_t* p = t.popAccess(size);
  storeTyped(p, type, t.pop());
  return kContinue;
}

// The n bytes following the count in the code stream are copied to the popped address. The address
// is only range-checked when enough code remains for the copy.
int op_blk(ScriptThread& t) {
  uint32_t n = t.fetchByte();
  uint32_t address = t.pop();
  if (t.codeSize() - t.ip() < n) return kContinue;  // too few bytes left: nothing is copied
  uint8_t* dest = t.access(address, n);
  t.fetchBlock(dest, n);
  return kContinue;
}

// count is a byte (at most 255), so values[256] always suffices. Values are popped last-first, so
// values[0] is the deepest one, and the address lies below them all. With init.h 3 and the stack
// "addr, v0, v1, v2", the code writes v0 at addr, v1 at addr+2 and v2 at addr+4.
int op_init(ScriptThread& t) {
  uint32_t type = t.fetchByte();
  uint32_t count = t.fetchByte();
  uint32_t size = typeSize(t, type);
  uint32_t values[256];
  for (uint32_t i = count; i-- > 0;) values[i] = t.pop();
  uint8_t* p = t.popAccess(size * count);
  for (uint32_t i = 0; i < count; ++i) storeTyped(p + i * size, type, values[i]);
  return kContinue;
}

// --- stack area and control flow ---

int op_getsp(ScriptThread& t) {
  t.push(t.sp());
  return kContinue;
}

// The accepted range is 0 to stackSize - 1; a value equal to the stack size is rejected.
int op_setsp(ScriptThread& t) {
  uint32_t value = t.pop();
  if (value >= t.stackSize())
    raise_script_error(sjisf("SPにスタック領域のサイズを超える値 $%X が設定されました", value), t);
  t.setSp(value);
  return kContinue;
}

// A zero target is reported as a null pointer before the range check runs.
int op_jmp(ScriptThread& t) {
  uint32_t target = t.pop();
  if (target == 0) raise_script_error(sjisf("ジャンプ／コール先にNULLポインタが指定されました"), t);
  checkTarget(t, target);
  t.setIp(target);
  return kContinue;
}

// The target is on top and the tested value below it. Condition codes 0 to 5 compare the value
// with zero in the order nz, z, gt, ge, le, lt, the same order as the disassembler's suffix table.
// Any other code raises even if the branch would not be taken. The target is range-checked only
// when the branch is taken.
int op_br(ScriptThread& t) {
  uint32_t cond = t.fetchByte();
  uint32_t target = t.pop();
  int32_t value = t.popInt();
  bool taken;
  switch (cond) {
    case 0: taken = value != 0; break;
    case 1: taken = value == 0; break;
    case 2: taken = value > 0; break;
    case 3: taken = value >= 0; break;
    case 4: taken = value <= 0; break;
    case 5: taken = value < 0; break;
    default: raise_script_error(sjisf("無効な条件コード [ %u ] が指定されました", cond), t);
  }
  if (taken) {
    checkTarget(t, target);
    t.setIp(target);
  }
  return kContinue;
}

// Room for the 4-byte return address is required. The sum is widened to 64 bits so an SP near
// UINT32_MAX cannot wrap past the check.
int op_call(ScriptThread& t) {
  uint32_t target = t.pop();
  if (uint64_t{t.sp()} + 4 >= t.stackSize())
    raise_script_error(sjisf("スタック領域が不足しています"), t);
  if (target == 0) raise_script_error(sjisf("ジャンプ／コール先にNULLポインタが指定されました"), t);
  checkTarget(t, target);
  // call has no operand bytes, so the next instruction starts one byte after this one. op_ret
  // reads this value back with popStack.
  t.pushStack(t.instructionStart() + 1);
  t.setIp(target);
  return kContinue;
}

// An SP of 0 means no return address remains, so the thread ends with kEndThread. An SP of 1 to 3
// cannot hold a 4-byte address and raises an error.
int op_ret(ScriptThread& t) {
  uint32_t sp = t.sp();
  if (sp == 0) return kEndThread;
  if (sp < 4) {
    raise_script_error(sjisf("SP [ $%X ] の位置に戻り先がありません", sp), t);
  }
  uint32_t target = t.popStack();
  // A return address of 0 is accepted here, unlike jmp and call, because only the upper bound is
  // checked.
  if (target >= t.codeSize())
    raise_script_error(sjisf("IPにコード領域のサイズを超える値 $%X が設定されました", target), t);
  t.setIp(target);
  return kContinue;
}

// --- arithmetic and logic ---

int op_add(ScriptThread& t) { return binary(t, wrapAdd); }
int op_sub(ScriptThread& t) { return binary(t, wrapSub); }
int op_mul(ScriptThread& t) { return binary(t, wrapMul); }

// Division by zero yields -1 instead of trapping. A divisor of -1 negates with wrapping, so
// INT_MIN / -1 gives INT_MIN without overflow. Other quotients truncate toward zero: -7 / 2 gives
// -3.
int op_div(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) {
    if (a == 0) return -1;
    if (a == -1) return wrapSub(0, b);  // INT_MIN / -1 wraps to INT_MIN
    return b / a;
  });
}

// A zero divisor yields -1. A divisor of -1 yields 0, which sidesteps INT_MIN % -1. The sign of
// other remainders follows the dividend: -7 % 2 gives -1.
int op_mod(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) {
    if (a == 0) return -1;
    if (a == -1) return 0;
    return b % a;
  });
}

int op_and(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return b & a; });
}
int op_or(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return b | a; });
}
int op_xor(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return b ^ a; });
}

int op_not(ScriptThread& t) {
  t.push(~t.pop());
  return kContinue;
}

// Shift counts are masked to their low 5 bits, so shifting by 33 shifts by 1. shl and shr work on
// the unsigned bits, making shr a logical shift; sar shifts the signed value, so the sign bit is
// copied in.
int op_shl(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(b) << (a & 31));
  });
}
int op_shr(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(b) >> (a & 31));
  });
}
int op_sar(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return b >> (a & 31); });
}

// Comparisons treat both operands as signed, so 0xFFFFFFFF lt 0 gives 1. Each comparison pushes 1
// or 0.
int op_eq(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b == a}; });
}
int op_ne(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b != a}; });
}
int op_le(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b <= a}; });
}
int op_ge(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b >= a}; });
}
int op_lt(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b < a}; });
}
int op_gt(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b > a}; });
}
// Both operands are already popped before the test, so there is no short-circuit; any nonzero
// value counts as true.
int op_land(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b != 0 && a != 0}; });
}
int op_lor(ScriptThread& t) {
  return binary(t, [](int32_t b, int32_t a) { return int{b != 0 || a != 0}; });
}

int op_lnot(ScriptThread& t) {
  t.push(t.pop() == 0 ? 1 : 0);
  return kContinue;
}

// The stack holds c, y, x with x on top. y is pushed when c is nonzero, otherwise x: "push 1, push
// 10, push 20, sel" gives 10.
int op_sel(ScriptThread& t) {
  uint32_t x = t.pop();
  uint32_t y = t.pop();
  uint32_t c = t.pop();
  t.push(c != 0 ? y : x);
  return kContinue;
}

// The factor is pi / (180 * 65536), turning 1/65,536 degree into radians. An angle of 90 * 65536 =
// 5898240 gives sin 1.0, which returns 65536. The cast truncates toward zero.
int32_t fixedSine(int32_t angle) {
  long double radians =
      static_cast<long double>(angle) * static_cast<long double>(2.663161090079238e-7);
  return static_cast<int32_t>(std::sin(radians) * 65536.0L);
}

// An angle of 0 gives cos 1.0, which returns 65536; 180 * 65536 gives -65536.
int32_t fixedCosine(int32_t angle) {
  long double radians =
      static_cast<long double>(angle) * static_cast<long double>(2.663161090079238e-7);
  return static_cast<int32_t>(std::cos(radians) * 65536.0L);
}

int op_sin(ScriptThread& t) {
  t.push(static_cast<uint32_t>(fixedSine(t.popInt())));
  return kContinue;
}

int op_cos(ScriptThread& t) {
  t.push(static_cast<uint32_t>(fixedCosine(t.popInt())));
  return kContinue;
}

int op_nop(ScriptThread&) { return kContinue; }

}  // namespace orv
