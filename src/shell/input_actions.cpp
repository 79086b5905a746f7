#include "shell/input_actions.h"

#include "script/engine.h"

namespace orv {

uint32_t readActionMask(Engine& engine, uint32_t /*keyboardLevel*/, uint32_t /*mouseLevel*/) {
  KeyTable& keys = engine.shell.keys;
  uint32_t mask = 0;
  // The physical state is not consulted here: a release the table missed shows up on the
  // script's own reads.
  if (keys.takePresses(kKeyGroupConfirm, nullptr) & 0x7FFFFFFFu) mask |= kActionConfirm;
  if (keys.takePresses(kKeyGroupSpace, nullptr) & 0x7FFFFFFFu) mask |= kActionSpace;
  if (keys.takePresses(kKeyLeftButton, nullptr) & 0x7FFFFFFFu) mask |= kActionLeftButton;
  return mask;
}

void addInputLayers(Engine&, uint32_t) {}
void removeInputLayers(Engine&, uint32_t) {}

}  // namespace orv
