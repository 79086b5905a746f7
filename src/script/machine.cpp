#include "script/machine.h"

namespace orv {

Machine::Machine(Clock& clock, UserPrompts& prompts)
    : threads(*this), clock_(clock), prompts_(prompts) {}

// Threads go first: their waits undo registrations in state that is still alive.
Machine::~Machine() { threads.removeAll(); }

BoxAnswer Machine::showBox(const BoxRequest& box) { return prompts_.messageBox(box); }

}  // namespace orv
