// The reset table: what every start and restart of the script machine puts back, in its fixed
// order. Each row calls the owner of the state; the table records only the order. Rows whose
// owner the engine does not have are kept, empty, so the order stays visible.

#include "display/display_manager.h"
#include "engine/engine.h"
#include "engine/main_loop.h"
#include "platform/main_window.h"
#include "text/text_system.h"
#include "sound/sound_control.h"

namespace orv {

namespace {

// One row of the reset table: a label for the piece of state, and the function that puts it back.
struct ResetRow {
  const char* name;
  void (*reset)(Engine&);
};

// The reset for rows that keep their place in the order but have nothing to reset.
void nothing(Engine&) {}

// Rows run top to bottom, and the order matters. The procedure list row sits before the display
// objects, and the subfolder search switch (27) is set before the subfolder list (28) is reset. A
// new row goes where its dependencies demand, and the trailing row numbers and the count in the
// static_assert must move with it.
constexpr ResetRow kResetTable[] = {
    {"named semaphores", [](Engine& e) { e.semaphores.clear(); }},              // 1
    {"close behaviour", [](Engine& e) { e.shell.resetCloseBehaviour(); }},      // 2
    {"screen-mode keys", [](Engine& e) { e.surface.resetModeKeys(); }},         // 3
    {"presentation switch", [](Engine& e) { e.surface.resetPresentation(); }},  // 4
    {"display refresh rate", [](Engine& e) { e.surface.resetRefreshRate(); }},  // 5
    {"sound channel volumes", [](Engine& e) { e.sound->resetVolumes(); }},      // 6
    {"sound data table", [](Engine& e) { e.sound->clearEffectHeaders(); }},     // 7
    {"global blocks", [](Engine& e) { e.memory.releaseAllBlocks(); }},          // 8
    {"first object list and drag", &nothing},                                   // 9
    {"second object list", &nothing},                                           // 10
    {"wheel scrolling", &nothing},                                              // 11
    {"click regions", [](Engine& e) { e.display->resetClickRegions(); }},       // 12
    {"input layers", [](Engine& e) { e.input.resetLayersAndCursorSprite(); }},  // 13
    {"message watches", [](Engine& e) { e.shell.watches.clear(); }},            // 14
    {"event queue", [](Engine& e) { e.shell.events.clear(); }},                 // 15
    {"key table", [](Engine& e) { e.shell.keys.clearAll(); }},                  // 16
    {"right-button mode", [](Engine& e) { e.shell.resetRightButtonMode(); }},   // 17
    {"procedure list", &nothing},  // 18: before the display objects they are attached to
    {"display objects and bitmaps",
     [](Engine& e) {
       // Display objects are reset first, then bitmaps, then the text window's display. They share
       // one row so the three always run together in this order.
       e.display->resetObjects();
       e.bitmaps.resetBitmaps();
       e.text->resetWindowDisplay();
     }},                                                                         // 19
    {"matte colour", [](Engine& e) { e.bitmaps.resetMatteColour(); }},           // 20
    {"save protection", [](Engine& e) { e.saveStorage.resetProtection(); }},     // 21
    {"input switches", [](Engine& e) { e.input.resetSwitches(); }},              // 22
    {"message history", [](Engine& e) { e.history.reset(0); }},                  // 23
    {"keyed string lists", [](Engine& e) { e.stringLists.clear(); }},            // 24
    {"keyed record tables", [](Engine& e) { e.recordTables.reset(); }},          // 25
    {"particle render list", &nothing},                                          // 26
    {"subfolder search", [](Engine& e) { e.files->setSubfolderSearch(true); }},  // 27
    {"subfolder list", [](Engine& e) { e.files->resetSubfolders(); }},           // 28
    {"window text", &nothing},                                                   // 29
    {"file dropping",
     [](Engine& e) {
       // Both the shell's flag and the main window itself stop taking dropped files.
       e.shell.setAcceptDrops(false);
       e.platform().window.acceptDrops(false);
     }},                                                                         // 30
    {"waits enabled", [](Engine& e) { e.resetWaitsEnabled(); }},                 // 31
    {"repaint switches", [](Engine& e) { e.display->resetRepaintSwitches(); }},  // 32
};
// Counts the rows, so adding or dropping a row without updating this number fails to compile. The
// row numbers 1 to 32 in the trailing comments rely on it.
static_assert(std::size(kResetTable) == 32);

}  // namespace

// Calls every row exactly once, in table order, including the empty ones.
void resetEngineState(Engine& engine) {
  for (const ResetRow& row : kResetTable) row.reset(engine);
}

}  // namespace orv
