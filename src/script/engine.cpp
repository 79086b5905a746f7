#include "script/engine.h"

namespace orv {

Engine::Engine(Platform& platform) : threads(*this), platform_(platform) {}

Engine::~Engine() { threads.removeAll(); }

void Engine::clearKeyState() {}

}  // namespace orv
