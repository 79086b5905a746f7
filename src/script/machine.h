#pragma once
// The script machine's engine-wide state: global memory, the thread list, the wait switch and
// serials, the scheduling flags the main loop follows and the folder the error log goes to.
// The engine builds on it. The machine reaches the player only through showBox, which the
// engine overrides to keep the cursor and key state right around a box. Main thread only.

#include <cstdint>
#include <filesystem>

#include "platform/user_prompts.h"
#include "script/global_memory.h"
#include "script/thread_list.h"

namespace orv {

class Clock;
class ScriptThread;

class Machine {
 public:
  Machine(Clock& clock, UserPrompts& prompts);
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return clock_; }
  UserPrompts& prompts() { return prompts_; }

  // Shows a box and returns the answer; the one way the machine and the engine ask the player.
  virtual BoxAnswer showBox(const BoxRequest& box);
  // Draws n bytes of script memory as a hex dump into a numbered bitmap (base instruction
  // 0x7D, operands already checked for range); the engine owns bitmaps and fonts. Raises the
  // instruction's errors; without an engine it raises that the dump is not available.
  virtual void drawMemoryDump(ScriptThread& thread, int32_t bitmap, int32_t x, int32_t y,
                              const uint8_t* data, uint32_t n, int32_t fontSize, uint32_t colour);

  // Host folder of the game data; the error log is written here.
  std::filesystem::path dataFolder;

  GlobalMemory memory;
  ThreadList threads;

  // Waits that consult this switch finish at once while it is off.
  bool waitsEnabled = true;
  void resetWaitsEnabled() { waitsEnabled = true; }
  uint32_t nextWaitSerial() { return ++waitSerial_; }

  // Scheduling state of the main loop.
  bool runFlag = false;
  bool restartFlag = false;
  uint32_t switchTarget = 0;

 private:
  Clock& clock_;
  UserPrompts& prompts_;
  uint32_t waitSerial_ = 0;
};

}  // namespace orv
