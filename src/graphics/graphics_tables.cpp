// The graphics instruction groups (escapes 0x90, 0x91, 0x92), one row per sub-opcode.

#include "script/instruction_set.h"

namespace orv {

namespace {

constinit const InstructionGroup kGraphics =
    makeGroup(0x90, "gfx", "未定義のグラフィック制御命令 $90%02X を検出しました",
              &undefinedInstruction<0x90>, {});

constinit const InstructionGroup kGraphics2 =
    makeGroup(0x91, "gfx2", "未定義のグラフィック制御命令 $91%02X を検出しました",
              &undefinedInstruction<0x91>, {});

constinit const InstructionGroup kGraphics3 =
    makeGroup(0x92, "gfx3", "未定義のグラフィック制御命令 $92%02X を検出しました",
              &undefinedInstruction<0x92>, {});

}  // namespace

const InstructionGroup& graphicsGroup() { return kGraphics; }
const InstructionGroup& graphics2Group() { return kGraphics2; }
const InstructionGroup& graphics3Group() { return kGraphics3; }

}  // namespace orv
