#pragma once
// Program start-up and shut-down around the main loop: the command line, the single-instance
// rule, the fixed initialisation order, the main loop, the fixed shut-down order and the
// program registered to run at exit.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class Engine;

inline constexpr const char* kLauncherFlag = "Execute as a launcher.";

struct CommandLine {
  std::optional<std::string> dataFolder;  // engine path with a trailing backslash; none: keep
  std::string archive = "system.arc";
  bool launcher = false;
};

// Host argument to engine path; none when the argument names nothing on any drive.
using ToEnginePath = std::function<std::optional<std::string>(const std::string&)>;

// Up to two arguments: a data folder or archive file, and the launcher flag. An argument that
// names no existing file or folder (or is ".") keeps the defaults.
CommandLine parseCommandLine(Engine& engine, const std::vector<std::string>& args,
                             const ToEnginePath& toEnginePath);

struct EngineRunResult {
  bool startupFailed = false;   // the window or the start program could not be had
  bool frameLimit = false;      // the host ended the loop
  bool haltedByError = false;   // a script error or failure halted the machine
  bool secondInstance = false;  // another instance runs; the path was handed over
};

// Runs the whole program on the engine: everything from the single-instance rule to the
// program at exit, on the engine's platform. beginFrame is called before every frame with its
// number; false ends the main loop (a frame limit).
EngineRunResult runEngineProgram(Engine& engine, const CommandLine& commandLine,
                                 std::function<bool(uint64_t)> beginFrame = {});

}  // namespace orv
