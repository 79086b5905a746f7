#pragma once
// The engine context: every piece of engine-wide state, reached from each script thread.
// Tests build a fresh Engine per case on the fake platform.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/bitmap_store.h"
#include "graphics/display_surface.h"
#include "graphics/picture_loading.h"
#include "platform/platform.h"
#include "script/global_memory.h"
#include "script/thread_list.h"
#include "shell/input_model.h"
#include "shell/shell_state.h"
#include "system/named_semaphores.h"

namespace orv {

class Clock;
class DisplayManager;
class FileLookup;
class LoopHost;
class UserPrompts;

class Engine {
 public:
  explicit Engine(Platform& platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Clock& clock() { return platform_.clock; }
  UserPrompts& prompts() { return platform_.prompts; }

  // Host folder of the game data; the error log is written here.
  std::filesystem::path dataFolder;
  // Data files, folders and archives (files/file_lookup.h); shared with the loader thread.
  std::shared_ptr<FileLookup> files;

  GlobalMemory memory;
  ThreadList threads;
  BitmapStore bitmaps;
  PictureFiles pictures;

  // Waits that consult this switch finish at once while it is off.
  bool waitsEnabled = true;
  uint32_t nextWaitSerial() { return ++waitSerial_; }

  // Mouse cursor visibility and the recorded key state, as the message box wrapper needs
  // them; the window and key table fill these in.
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  void clearKeyState();

  // Scheduling state of the main loop (script/main_loop.h).
  bool runFlag = false;
  bool restartFlag = false;
  uint32_t switchTarget = 0;
  // The program the next start or restart runs.
  std::string startArchive = "system.arc";
  std::string startProgramName = "ipl._bp";
  // Background file jobs alive; a halted engine ends only once this is 0. Job objects may be
  // destroyed on worker threads.
  std::atomic<int> backgroundJobs{0};
  void backgroundJobStarted() { backgroundJobs.fetch_add(1, std::memory_order_relaxed); }
  void backgroundJobEnded() { backgroundJobs.fetch_sub(1, std::memory_order_relaxed); }
  // The services of the program around the engine (window, message pump); null in tests that
  // run the loop bare.
  LoopHost* host = nullptr;

  ShellState shell;
  // Standard keys, input layers, the skip key and the cursor helpers over the key table.
  InputModel input{*this};
  NamedSemaphores semaphores;

  // The screen picture and its presentation; the display objects composed into it
  // (display/display_manager.h).
  DisplaySurface surface;
  std::unique_ptr<DisplayManager> display;

 private:
  Platform& platform_;
  uint32_t waitSerial_ = 0;
  bool cursorVisible_ = true;
};

}  // namespace orv
