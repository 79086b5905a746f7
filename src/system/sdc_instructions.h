#pragma once
// The system group's SDC instructions. Operands are popped top first.

namespace orv {

class ScriptThread;

int op_sdcEncode(ScriptThread& t);  // 0xC0 length, source, destination -> size or 0 (waits)
int op_sdcDecode(ScriptThread& t);  // 0xC1 container, destination -> decoded length or 0

}  // namespace orv
