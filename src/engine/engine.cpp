/*
 * Builds the engine's subsystems over one Platform and keeps the engine-level helpers for message
 * boxes, key state, folders and file lookup failures.
 */
#include "engine/engine.h"

#include "display/display_manager.h"
#include "platform/file_system.h"
#include "script/errors.h"
#include "text/text_system.h"
#include "sound/sound_control.h"

namespace orv {

Engine::Engine(Platform& platform)
    : Machine(platform.clock, platform.prompts),
      files(std::make_shared<FileLookup>(platform.files, platform.drives)),
      platform_(platform) {
  surface.setWindow(&platform.window);
  display = std::make_unique<DisplayManager>(*this);
  text = std::make_unique<TextSystem>();
  sound = std::make_unique<SoundControl>(platform.clock);
  // Picture loads take no time while the player holds the skip key.
  pictures.skipHeld = [this] { return input.skipHeld() != 0; };
}

// Threads are removed first, while every subsystem a thread's wait may touch on destruction still
// exists. Sound is then let go before the remaining members.
Engine::~Engine() {
  threads.removeAll();
  sound.reset();
}

// Restores the earlier cursor visibility rather than hiding the cursor, and clears the keys only
// after the box has closed.
BoxAnswer Engine::showBox(const BoxRequest& box) {
  const bool wasVisible = cursorVisible();
  setCursorVisible(true);
  const BoxAnswer answer = Machine::showBox(box);
  setCursorVisible(wasVisible);
  clearKeyState();
  return answer;
}

// Forgets what was held and pressed, keeping the totals: the key that closed a box must not
// reach the script.
void Engine::clearKeyState() { shell.keys.releaseAll(); }

// dataFolder takes the host path in every case; the lookup's folders change only when the host
// path maps to an engine path.
void Engine::setHostFolder(const std::filesystem::path& host) {
  dataFolder = host;
  if (std::optional<std::string> folder = files->files().enginePath(host)) {
    files->setProgramFolder(*folder);
    files->setDataFolder(std::nullopt);
  }
}

void raiseLookupFailure(Machine& machine, const LookupResult& result) {
  switch (result.status) {
    case LookupResult::kNameTooLong: raise_plain_error(result.notice, machine);
    case LookupResult::kGivenUp: throw ScriptAbort{};
    case LookupResult::kNotFound:
      if (!result.notice.empty()) raise_plain_error(result.notice, machine);
      return;
    default: return;
  }
}

// engine.dataFolder stays as it was when the new data folder has no host path.
void setEngineDataFolder(Engine& engine, std::optional<std::string_view> folder) {
  FileLookup& lookup = fileLookup(engine);
  lookup.setDataFolder(folder);
  if (std::optional<std::filesystem::path> host = lookup.files().hostPath(lookup.dataFolder()))
    engine.dataFolder = *host;
}

}  // namespace orv
