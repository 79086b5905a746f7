// The memory dump into a bitmap (base instruction 0x7D), drawn with the text renderer.

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "script/errors.h"
#include "text/text_layout.h"
#include "text/text_system.h"

namespace orv {

void Engine::drawMemoryDump(ScriptThread& thread, int32_t bitmap, int32_t x, int32_t y,
                            const uint8_t* data, uint32_t n, int32_t fontSize, uint32_t colour) {
  ImageView target;
  if (!bitmaps.getView(bitmap, target))
    raise_script_error(sjisf("指定されたビットマップ [ %d ] は存在しません", bitmap), thread);
  const uint32_t id = text->registerFontNumber(0, fontSize, 100, false);
  if (isFontError(id))
    raise_script_error(sjisf("指定されたフォントサイズ [ %d ] は無効です", fontSize), thread);
  hexDump(*text, target, x, y, data, n, *text->font(id), colour);
}

}  // namespace orv
