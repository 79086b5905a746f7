#pragma once
// The engine's heartbeat: resets the engine, starts the start program and runs frames until no
// script thread is left. One frame is the thread pass, the central steps 0..8, the message pump
// and pacing on a 4 ms deadline.
//
// Everything here runs on the main thread. A script error halts the machine (run flag clear):
// waits are still polled, central steps and the pump go on, and once no background job is
// alive the threads are removed, which ends the frame loop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv {

class Engine;
class ScriptThread;

// What the loop needs from the program around it. The shell implements it; tests may too.
class LoopHost {
 public:
  virtual ~LoopHost() = default;
  // Takes at most one waiting window message and dispatches it; false when none was waiting.
  // A quit message throws QuitMessage.
  virtual bool pumpOneMessage() = 0;
  // Message number, wParam and lParam of the message taken last, for the failure box.
  virtual void lastMessage(uint32_t& message, uint32_t& wParam, uint32_t& lParam) = 0;
  // Called before every frame; false ends the loop at once (a frame limit).
  virtual bool beginFrame(uint64_t /*frame*/) { return true; }
};

// Thrown by the pump when it takes the quit message.
struct QuitMessage {
  int code = 0;
};

enum class LoopEnd : uint8_t {
  kEnded,        // no thread left (normal end, quit, or halted after an error)
  kStartFailed,  // the start program could not be started (already reported)
  kFrameLimit,   // the host ended the loop
};

// Pacing state: the frame deadline and the catch-up counter.
struct Pacing {
  static constexpr uint32_t kFrameMs = 4;
  static constexpr uint32_t kCatchUpFrames = 4;
  static constexpr uint32_t kMaxLateSleepMs = 8;
  uint32_t deadline = 0;
  uint32_t catchUp = 0;
  // The sleep the frame ending at `now` asks for; 0 means start the next frame at once
  // (keeping the deadline). Time differences are signed, so a wrapping clock paces on.
  uint32_t sleepFor(uint32_t now);
};

class MainLoop {
 public:
  explicit MainLoop(Engine& engine);

  // Runs the engine until it ends: start, restarts, frames.
  LoopEnd run();

  // The parts of run(), for tests and benchmarks that drive frames one by one.
  // Resets the engine state and starts the start program; false when that failed.
  bool start();
  // One frame: thread pass, central steps, message pump, pacing, and removal of the threads
  // of a halted engine once no background job is alive.
  void frame();
  // The thread pass alone.
  void threadPass();

  uint64_t frames() const { return frames_; }
  // Whether a script error or another failure halted the machine during the run.
  bool haltedByError() const { return haltedByError_; }
  Pacing& pacing() { return pacing_; }

 private:
  // Runs one thread as the pass reaches it; returns the thread the pass goes on with.
  ScriptThread* runThread(ScriptThread* t);
  void centralSteps();
  void pumpMessages();
  void pace();
  // Halts the machine and shows the loop's own failure box.
  void noticeBox(const std::string& sjisText);

  Engine& engine_;
  Pacing pacing_;
  uint64_t frames_ = 0;
  bool haltedByError_ = false;
};

// Resets every subsystem's per-run state, in the fixed order of the reset table
// (engine/reset_table.cpp).
void resetEngineState(Engine& engine);

// The central steps 0..8 in frame order (engine/central_steps.cpp).
using CentralStep = void (*)(Engine&);
std::span<const CentralStep> centralSteps();

// Starts the named program in a new thread, reading it through the file lookup (no archive:
// loose files only); returns the thread. Problems are raised as script errors in the root thread's
// context.
ScriptThread& startProgramThread(Engine& engine, const std::optional<std::string>& archive,
                                 const std::string& program, uint32_t operandCapacity = 4096,
                                 uint32_t codeSize = 0x20000, uint32_t stackSize = 0x20000);

constexpr uint32_t kInstructionsPerTurn = 1u << 20;

}  // namespace orv
