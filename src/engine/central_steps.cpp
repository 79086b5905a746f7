// The central steps every frame runs after the thread pass, in their fixed order. Each step
// calls the owner of the work; steps whose owner the engine does not have are kept, empty, so
// the numbering (which failure texts show) stays as it is.

#include "display/cursor_sprite.h"
#include "display/display_manager.h"
#include "engine/engine.h"
#include "engine/main_loop.h"

namespace orv {

namespace {

void nothing(Engine&) {}

constexpr CentralStep kCentralSteps[] = {
    &nothing,                                            // 0 particle simulation
    &nothing,                                            // 1 particle auto-rendering
    &nothing,                                            // 2 cooperating procedures
    [](Engine& e) { e.display->updateClickRegions(); },  // 3 click regions
    [](Engine& e) { e.input.cursorMoveStep(); },         // 4 automatic cursor move
    [](Engine& e) { cursorSpriteStep(e); },              // 5 cursor sprite
    &nothing,                                            // 6 knob dragging
    // Presses nothing took during the frame are dropped while no layer above the base exists.
    [](Engine& e) { e.input.actionMask(1, 1); },  // 7 untaken actions
    [](Engine& e) { e.surface.refreshStep(); },   // 8 screen refresh
};

}  // namespace

std::span<const CentralStep> centralSteps() { return kCentralSteps; }

}  // namespace orv
