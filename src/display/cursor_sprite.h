#pragma once
// A sprite that stands in for the mouse cursor: it follows the cursor at an offset, and the
// system cursor is hidden while the cursor is over the screen picture.

#include <cstdint>

namespace orv {

class Engine;
class ScriptThread;

// 0, or -1 when the handle names no sprite; handle 0 ends the following and shows the system
// cursor. A sprite that starts following is shown.
int setCursorSprite(Engine& engine, uint32_t handle, int32_t dx, int32_t dy);
// Once per frame: moves the sprite when the cursor moved.
void cursorSpriteStep(Engine& engine);

int op_cursorSprite(ScriptThread& t);  // $B0 04: pops dy, dx, handle

}  // namespace orv
