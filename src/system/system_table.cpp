// The system instruction group (escape 0x80), one row per sub-opcode.

#include "script/base_ops.h"
#include "script/instruction_set.h"

namespace orv {

namespace {

constinit const InstructionGroup kSystem = makeGroup(
    0x80, "sys", "未定義のシステム制御命令 $80%02X を検出しました", &undefinedInstruction<0x80>,
    {
        {0x20, {&op_galloc, "galloc", ""}},
        {0x21, {&op_gfree, "gfree", ""}},
    });

}  // namespace

const InstructionGroup& systemGroup() { return kSystem; }

}  // namespace orv
