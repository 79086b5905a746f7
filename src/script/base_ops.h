#pragma once
// Handlers of the base instruction table, named after their mnemonics.

#include <cstdint>

namespace orv {

class ScriptThread;

// Constants and addresses.
int op_pushb(ScriptThread& t);
int op_pushh(ScriptThread& t);
int op_pushw(ScriptThread& t);
int op_stk(ScriptThread& t);
int op_str(ScriptThread& t);
int op_lbl(ScriptThread& t);
// Typed memory access.
int op_load(ScriptThread& t);
int op_set(ScriptThread& t);
int op_store(ScriptThread& t);
int op_blk(ScriptThread& t);
int op_init(ScriptThread& t);
// Stack area and control flow.
int op_getsp(ScriptThread& t);
int op_setsp(ScriptThread& t);
int op_jmp(ScriptThread& t);
int op_br(ScriptThread& t);
int op_call(ScriptThread& t);
int op_ret(ScriptThread& t);
// Arithmetic and logic.
int op_add(ScriptThread& t);
int op_sub(ScriptThread& t);
int op_mul(ScriptThread& t);
int op_div(ScriptThread& t);
int op_mod(ScriptThread& t);
int op_and(ScriptThread& t);
int op_or(ScriptThread& t);
int op_xor(ScriptThread& t);
int op_not(ScriptThread& t);
int op_shl(ScriptThread& t);
int op_shr(ScriptThread& t);
int op_sar(ScriptThread& t);
int op_eq(ScriptThread& t);
int op_ne(ScriptThread& t);
int op_le(ScriptThread& t);
int op_ge(ScriptThread& t);
int op_lt(ScriptThread& t);
int op_gt(ScriptThread& t);
int op_land(ScriptThread& t);
int op_lor(ScriptThread& t);
int op_lnot(ScriptThread& t);
int op_sel(ScriptThread& t);
int op_sin(ScriptThread& t);
int op_cos(ScriptThread& t);
// Memory blocks and strings.
int op_memcpy(ScriptThread& t);
int op_memclr(ScriptThread& t);
int op_memset(ScriptThread& t);
int op_memeq(ScriptThread& t);
int op_strlen(ScriptThread& t);
int op_streq(ScriptThread& t);
int op_strcpy(ScriptThread& t);
int op_strcat(ScriptThread& t);
int op_chr(ScriptThread& t);
int op_lower(ScriptThread& t);
int op_quote(ScriptThread& t);
int op_format(ScriptThread& t);
int op_alloc(ScriptThread& t);
int op_free(ScriptThread& t);
// Diagnostics.
int op_ask(ScriptThread& t);
int op_show(ScriptThread& t);
int op_shownum(ScriptThread& t);
int op_dump(ScriptThread& t);
int op_dumpbmp(ScriptThread& t);
int op_nop(ScriptThread& t);
// Group escapes.
int op_escape80(ScriptThread& t);
int op_escape90(ScriptThread& t);
int op_escape91(ScriptThread& t);
int op_escape92(ScriptThread& t);
int op_escapeA0(ScriptThread& t);
int op_escapeB0(ScriptThread& t);
int op_escapeC0(ScriptThread& t);

// Global blocks (system group 0x20, 0x21).
int op_galloc(ScriptThread& t);
int op_gfree(ScriptThread& t);

// The sine and cosine of an angle in 1/65,536 degree, as 16.16 fixed point.
int32_t fixedSine(int32_t angle);
int32_t fixedCosine(int32_t angle);

}  // namespace orv
