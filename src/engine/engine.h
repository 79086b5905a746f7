#pragma once
// The engine: the script machine and every subsystem, composed over one Platform. Each
// subsystem owns its state and its reset; the engine only wires them together and is what a
// script thread reaches (engineOf). Tests build a fresh Engine per case on the fake backend.
//
// Adding a subsystem: a folder of its own under src/, a member here, its reset call in the
// reset table (engine/reset_table.cpp) and its central step, if any (engine/central_steps.cpp).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "effects/effects_state.h"
#include "files/file_lookup.h"
#include "graphics/bitmap_store.h"
#include "graphics/display_surface.h"
#include "graphics/picture_loading.h"
#include "input/input_model.h"
#include "platform/platform.h"
#include "platform/user_prompts.h"
#include "script/machine.h"
#include "script/script_thread.h"
#include "shell/shell_state.h"
#include "system/database.h"
#include "system/keyed_tables.h"
#include "system/message_history.h"
#include "system/named_semaphores.h"
#include "system/runtime_random.h"
#include "system/save_storage.h"

namespace orv {

class DisplayManager;
class LoopHost;
class ShellServices;
class TextSystem;
class SoundControl;

class Engine : public Machine {
 public:
  explicit Engine(Platform& platform);
  ~Engine() override;

  Platform& platform() { return platform_; }

  // Shows the box with the mouse cursor visible, then forgets the key state, so the key that
  // closed the box does not reach the script.
  BoxAnswer showBox(const BoxRequest& box) override;
  // In font number 0 at the given size (text/memory_dump.cpp).
  void drawMemoryDump(ScriptThread& thread, int32_t bitmap, int32_t x, int32_t y,
                      const uint8_t* data, uint32_t n, int32_t fontSize, uint32_t colour) override;
  // showBox as a UserPrompts, for code that asks through that interface.
  UserPrompts& boxes() { return boxes_; }
  // What a main-thread file lookup needs to ask for the disc.
  LookupPrompts lookupPrompts() { return {boxes_, clock()}; }

  // Makes a host folder the program folder and the data folder of the file lookup, and the
  // folder of the error log (the engine program's folder at start-up; a test's data folder).
  void setHostFolder(const std::filesystem::path& host);

  // Mouse cursor visibility and the recorded key state, as showBox needs them; the window and
  // key table fill these in.
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  void clearKeyState();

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
  // External programs and the main window's end, through the shell; null without one.
  ShellServices* shellServices = nullptr;

  // Data files, folders and archives over the platform's files; shared with the loader thread.
  std::shared_ptr<FileLookup> files;
  BitmapStore bitmaps;
  PictureFiles pictures;
  // Ripple tables and the generator of the random maps; kept across restarts.
  EffectsState effects;

  ShellState shell;
  // Standard keys, input layers, the skip key and the cursor helpers over the key table.
  InputModel input{*this};
  NamedSemaphores semaphores;
  // The generator of the system group's random numbers (not the shared one of the formats).
  RuntimeRandom random;
  KeyedRecordTables recordTables;
  KeyedStringLists stringLists;
  MessageHistory history;
  // The global database and where it and the save files are kept; both outlive restarts.
  GlobalDatabase database;
  SaveStorage saveStorage;

  // The screen picture and its presentation; the display objects composed into it
  // (display/display_manager.h).
  DisplaySurface surface;
  std::unique_ptr<DisplayManager> display;
  // Fonts, glyph caches and the text settings (text/text_system.h).
  std::unique_ptr<TextSystem> text;
  // The sound library, the script's volumes and the audio output (sound/sound_control.h).
  std::unique_ptr<SoundControl> sound;

 private:
  class Boxes : public UserPrompts {
   public:
    explicit Boxes(Engine& engine) : engine_(engine) {}
    BoxAnswer messageBox(const BoxRequest& box) override { return engine_.showBox(box); }

   private:
    Engine& engine_;
  };

  Platform& platform_;
  Boxes boxes_{*this};
  bool cursorVisible_ = true;
};

// The engine a script thread runs in.
inline Engine& engineOf(const ScriptThread& thread) {
  return static_cast<Engine&>(thread.machine());
}

// The engine's file lookup.
inline FileLookup& fileLookup(Engine& engine) { return *engine.files; }
// Turns what a main-thread lookup could not do into the player's notice: a name no archive can
// hold or a file missing with no disc to ask for raise their notice; the player giving up on the
// disc aborts. Every other status returns to the caller.
void raiseLookupFailure(Machine& machine, const LookupResult& result);
// Sets the data folder (none: the program folder) and points the error log there too.
void setEngineDataFolder(Engine& engine, std::optional<std::string_view> folder);

}  // namespace orv
