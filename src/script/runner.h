#pragma once
// Runs one script thread by itself, for tools, tests and the engine program until the main
// loop with its scheduling takes over.

#include <cstdint>

namespace orv {

class ScriptThread;

struct RunOutcome {
  int completion = 0;         // the first non-zero completion code, kYield when the budget ran out
  bool aborted = false;       // a script error was raised (already shown and logged)
  uint64_t instructions = 0;  // counted in whole slices, for budgets only
};

// Runs until a handler returns a non-zero completion code, a script error is raised, or
// `budget` instructions have run.
RunOutcome runThread(ScriptThread& thread, uint64_t budget);

}  // namespace orv
