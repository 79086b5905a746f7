/*
 * Drives runInstructions in slices until it returns a non-zero code, a ScriptAbort escapes, or the
 * budget is spent.
 */
#include "script/runner.h"

#include <algorithm>

#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

RunOutcome runThread(ScriptThread& thread, uint64_t budget) {
  RunOutcome outcome;
  try {
    while (outcome.instructions < budget) {
      uint32_t slice =
          static_cast<uint32_t>(std::min<uint64_t>(budget - outcome.instructions, 1u << 20));
      int rc = runInstructions(thread, slice);
      if (rc != kContinue) {
        outcome.completion = rc;
        return outcome;
      }
      outcome.instructions += slice;
    }
    outcome.completion = kYield;
  } catch (const ScriptAbort&) {
    outcome.aborted = true;
  }
  return outcome;
}

}  // namespace orv
