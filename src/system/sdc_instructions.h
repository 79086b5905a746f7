#pragma once
// The system group's SDC instruction. Operands are popped top first.

namespace orv {

class ScriptThread;

int op_sdcDecode(ScriptThread& t);  // 0xC1 container, destination -> decoded length or 0

}  // namespace orv
