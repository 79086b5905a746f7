#include "script/engine.h"

#include "display/display_manager.h"

namespace orv {

Engine::Engine(Platform& platform) : threads(*this), platform_(platform) {
  display = std::make_unique<DisplayManager>(*this);
}

Engine::~Engine() { threads.removeAll(); }

// Forgets what was held and pressed, keeping the totals: the key that closed a box must not
// reach the script.
void Engine::clearKeyState() { shell.keys.releaseAll(); }

}  // namespace orv
