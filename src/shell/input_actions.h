#pragma once
// The action mask the waits read. Until the input model with its layers and standard keys is
// built, the mask is taken straight from the key table: 0x100 for the confirm keys (group 193),
// 0x200 for the space keys (group 194) and 0x1 for a left-button press. Levels are accepted
// and not yet told apart.

#include <cstdint>

namespace orv {

class Engine;

enum : uint32_t {
  kActionLeftButton = 0x1,
  kActionConfirm = 0x100,
  kActionSpace = 0x200,
  kActionSkip = 0x80000000u,
};

// Reads (and so takes) the presses behind the mask at the given keyboard and mouse levels.
uint32_t readActionMask(Engine& engine, uint32_t keyboardLevel, uint32_t mouseLevel);
// Input layers a wait adds at its level and removes when it ends.
void addInputLayers(Engine& engine, uint32_t level);
void removeInputLayers(Engine& engine, uint32_t level);

}  // namespace orv
