// The sound instruction group (escape 0xA0), one row per sub-opcode.

#include "script/instruction_set.h"

namespace orv {

namespace {

constinit const InstructionGroup kSound =
    makeGroup(0xA0, "snd", "未定義のサウンド制御命令 $A0%02X を検出しました",
              &undefinedInstruction<0xA0>, {});

}  // namespace

const InstructionGroup& soundGroup() { return kSound; }

}  // namespace orv
