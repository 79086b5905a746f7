// Instructions of the display surface: refresh, presentation, frame rate, captures, and the
// display mode with its keys.

#include <cstring>
#include <vector>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "graphics/display_surface.h"
#include "graphics/graphics_ops.h"
#include "graphics/surface_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The valid range is 0..4095 inclusive.
void checkPriorityValue(ScriptThread& t, int32_t priority) {
  if (priority < 0 || priority > 4095)
    raise_script_error(sjisf("無効なプライオリティ [ %d ] が指定されました", priority), t);
}

}  // namespace

int op_requestRefresh(ScriptThread& t) {
  // Any non-zero operand counts as on.
  engineOf(t).surface.requestRefresh(t.pop() != 0);
  return kContinue;
}

int op_presentation(ScriptThread& t) {
  engineOf(t).surface.setPresentationOn(t.pop() != 0);
  return kContinue;
}

int op_frameRate(ScriptThread& t) {
  const int32_t rate = t.popInt();
  // setFrameRate decides which rates are valid; a false result is reported with the rate.
  if (!engineOf(t).surface.setFrameRate(rate))
    raise_script_error(sjisf("無効なフレームレート [ %d ] が指定されました", rate), t);
  return kContinue;
}

int op_captureScreen(ScriptThread& t) {
  const int32_t bitmap = t.popInt();
  checkBitmapNumber(t, bitmap);
  engineOf(t).surface.captureScreen(bitmap);
  return kContinue;
}

int op_captureLayers(ScriptThread& t) {
  // The priority is pushed last, so it is popped first and checked before the bitmap number.
  const int32_t priority = t.popInt();
  const int32_t bitmap = t.popInt();
  checkPriorityValue(t, priority);
  checkBitmapNumber(t, bitmap);
  engineOf(t).surface.captureLayers(bitmap, priority);
  return kContinue;
}

int op_fullComposition(ScriptThread& t) {
  // The operand is popped and ignored.
  t.pop();
  engineOf(t).surface.markFullComposition();
  return kContinue;
}

int op_priorityFloor(ScriptThread& t) {
  const int32_t priority = t.popInt();
  checkPriorityValue(t, priority);
  engineOf(t).surface.setPriorityFloor(priority);
  return kContinue;
}

int op_setScreenMode(ScriptThread& t) {
  // Size is pushed first and full screen last.
  const uint32_t fullScreen = t.pop();
  const uint32_t mode = t.pop();
  const uint32_t size = t.pop();
  // The checks are unsigned, so negative operands fail too: mode must be 0 or 1, size 0..3.
  if (mode > 1) raise_script_error(sjisf("無効なピクセルモードが設定されました"), t);
  if (size > 3) raise_script_error(sjisf("無効なスクリーンサイズが設定されました"), t);
  if (!engineOf(t).surface.setScreenMode(static_cast<int32_t>(size), static_cast<int32_t>(mode),
                                         fullScreen != 0))
    raise_plain_error(sjisf("このハードウェアは要求される能力を満たしていません"), engineOf(t));
  return kContinue;
}

int op_fullScreenState(ScriptThread& t) {
  t.push(engineOf(t).surface.fullScreen() ? 1 : 0);
  return kContinue;
}

int op_screenModeKeys(ScriptThread& t) {
  const uint32_t address = t.pop();
  const uint32_t on = t.pop();
  DisplaySurface& surface = engineOf(t).surface;
  surface.setModeKeysOn(on != 0);
  // Turning the keys off returns early and leaves the stored key list as it was.
  if (on == 0) return kContinue;
  std::vector<uint32_t> codes;
  // A null address sets an empty key list.
  if (address != 0) {
    for (;;) {
      uint32_t code;
      std::memcpy(&code, t.access(address + 4u * static_cast<uint32_t>(codes.size()), 4), 4);
      if (code == 0) break;
      codes.push_back(code);
      // The check comes after the push, so a list of exactly kMaxModeKeys codes passes, and the
      // next non-zero code raises.
      if (codes.size() > DisplaySurface::kMaxModeKeys)
        raise_script_error(
            sjisf("ディスプレイスタイルチェンジの対象として指定されたキーの配列が長過ぎます"), t);
    }
  }
  surface.setModeKeys(codes);
  return kContinue;
}

}  // namespace orv
