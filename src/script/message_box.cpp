/*
 * Remembers the cursor's visibility, shows the box through the engine's prompts, then restores
 * that visibility and clears key state.
 */
#include "script/message_box.h"

#include "script/engine.h"

namespace orv {

BoxAnswer showMessageBox(Engine& engine, const BoxRequest& box) {
  bool wasVisible = engine.cursorVisible();
  engine.setCursorVisible(true);
  BoxAnswer answer = engine.prompts().messageBox(box);
  engine.setCursorVisible(wasVisible);
  engine.clearKeyState();
  return answer;
}

}  // namespace orv
