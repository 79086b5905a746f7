#pragma once
// The engine context: every piece of engine-wide state, reached from each script thread.
// Tests build a fresh Engine per case on the fake platform.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/bitmap_store.h"
#include "graphics/picture_loading.h"
#include "platform/platform.h"
#include "script/global_memory.h"
#include "script/thread_list.h"

namespace orv {

class Clock;
class FileLookup;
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

 private:
  Platform& platform_;
  uint32_t waitSerial_ = 0;
  bool cursorVisible_ = true;
};

}  // namespace orv
