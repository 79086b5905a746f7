// The cursor sprite: a sprite that follows the mouse cursor in place of the system cursor.

#include "display/cursor_sprite.h"

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "display/sprite.h"
#include "engine/engine.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

int setCursorSprite(Engine& engine, uint32_t handle, int32_t dx, int32_t dy) {
  CursorSprite& c = engine.input.cursorSprite;
  if (handle == 0) {
    c = CursorSprite{};
    engine.setCursorVisible(true);
    return 0;
  }
  Sprite* s = engine.display->resolveSprite(handle);
  if (!s) return -1;
  c.handle = handle;
  c.dx = dx;
  c.dy = dy;
  c.seen = false;  // the next frame places it
  const bool before = s->isShown();
  s->setShown(1);
  if (!before) s->invalidate();
  return 0;
}

void cursorSpriteStep(Engine& engine) {
  CursorSprite& c = engine.input.cursorSprite;
  if (c.handle == 0) return;
  int32_t x, y;
  engine.input.cursorPosition(x, y);
  if (c.seen && x == c.lastX && y == c.lastY) return;
  c.seen = true;
  c.lastX = x;
  c.lastY = y;
  const ImageView screen = engine.surface.view();
  const bool inside = x >= 0 && y >= 0 && x < screen.width && y < screen.height;
  DisplayObject* o = engine.display->resolveSprite(c.handle);
  if (!o) {
    // The sprite went away; the system cursor comes back.
    c = CursorSprite{};
    engine.setCursorVisible(true);
    return;
  }
  // The shell shows or hides the system cursor only when this flag changes.
  engine.setCursorVisible(!inside);
  invalidateIfShown(*o);
  o->moveTo(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(c.dx)),
            static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(c.dy)));
  invalidateIfShown(*o);
  engine.surface.requestRefresh(false);
}

int op_cursorSprite(ScriptThread& t) {
  const int32_t dy = t.popInt();
  const int32_t dx = t.popInt();
  const uint32_t handle = t.pop();
  if (setCursorSprite(engineOf(t), handle, dx, dy) != 0)
    raise_script_error(sjisf("無効なスプライトハンドルが指定されました"), t);
  return kContinue;
}

}  // namespace orv
