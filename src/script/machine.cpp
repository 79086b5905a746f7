#include "script/machine.h"

#include "base/text_encoding.h"
#include "script/errors.h"

namespace orv {

Machine::Machine(Clock& clock, UserPrompts& prompts)
    : threads(*this), clock_(clock), prompts_(prompts) {}

// Threads go first: their waits undo registrations in state that is still alive.
Machine::~Machine() { threads.removeAll(); }

BoxAnswer Machine::showBox(const BoxRequest& box) { return prompts_.messageBox(box); }

void Machine::drawMemoryDump(ScriptThread& thread, int32_t, int32_t, int32_t, const uint8_t*,
                             uint32_t, int32_t, uint32_t) {
  raise_script_error(sjisf("ビットマップへのメモリダンプはまだ使用できません"), thread);
}

}  // namespace orv
