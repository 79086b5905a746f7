// $90 instructions of the bitmap store and the blitter.

#include <cstring>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

// Each check reports a bad value through raise_script_error; it returns normally when the value is
// accepted.
void checkBitmapNumber(ScriptThread& t, int32_t n) {
  if (!BitmapStore::validNumber(n))
    raise_script_error(sjisf("無効なビットマップ番号 [ %d ] が指定されました", n), t);
}

void checkEffectMode(ScriptThread& t, int32_t mode) {
  if (!isValidEffectMode(mode))
    raise_script_error(sjisf("無効なエフェクトモード [ %d ] が指定されました", mode), t);
}

void checkEffectLevel(ScriptThread& t, int32_t level) {
  if (!isValidEffectLevel(level))
    raise_script_error(
        sjisf("無効なエフェクトレベル／トランスペアレンシィ／アディションレベル [ %d ] "
              "が指定されました",
              level),
        t);
}

// The popped value is kept as it is, and createFromData later uses it to remove the matte from
// alpha images.
int op_setMatte(ScriptThread& t) {
  engineOf(t).bitmaps.setMatteColour(t.pop());
  return kContinue;
}

// Arguments are popped in reverse, so the script pushes the number, width, height and mode in that
// order.
int op_createBitmap(ScriptThread& t) {
  const int32_t mode = t.popInt();
  const int32_t height = t.popInt();
  const int32_t width = t.popInt();
  const int32_t n = t.popInt();
  checkBitmapNumber(t, n);
  // Any failure of create is reported as a bad pixel mode, including bad sizes.
  if (!engineOf(t).bitmaps.create(n, width, height, mode))
    raise_script_error(sjisf("無効なピクセルモード [ %d ] が指定されています", mode), t);
  return kContinue;
}

// Pushes 0 both for an invalid number and for an empty slot; nothing is raised.
int op_deleteBitmap(ScriptThread& t) {
  const int32_t n = t.popInt();
  t.push(engineOf(t).bitmaps.deleteBitmap(n) ? 1 : 0);
  return kContinue;
}

int op_fillBitmap(ScriptThread& t) {
  const uint32_t colour = t.pop();
  const int32_t n = t.popInt();
  checkBitmapNumber(t, n);
  BitmapStore& store = engineOf(t).bitmaps;
  // Colour 0 goes to clear, which zeroes bytes in every mode, including grey, which fill leaves
  // untouched.
  const bool found = colour == 0 ? store.clear(n) : store.fill(n, colour);
  if (!found)
    raise_script_error(
        sjisf("指定されたビットマップエントリ [ %d ] にはビットマップが登録されていません", n), t);
  return kContinue;
}

int op_bitmapFromData(ScriptThread& t) {
  const uint32_t source = t.pop();
  const int32_t mode = t.popInt();
  const int32_t height = t.popInt();
  const int32_t width = t.popInt();
  const int32_t n = t.popInt();
  checkBitmapNumber(t, n);
  BitmapStore& store = engineOf(t).bitmaps;
  // Counts 3 bytes per pixel for X8R8G8B8 sources.
  const int64_t need = BitmapStore::dataSize(width, height, mode);
  if (need <= 0) {
    // Impossible sizes fail in create, empty ones need no source; neither is reported.
    store.create(n, width, height, mode);
    return kContinue;
  }
  const uint8_t* data = t.access(source, static_cast<uint32_t>(need));
  // The result is ignored; a failed create leaves the slot empty.
  store.createFromData(n, width, height, mode, data, static_cast<size_t>(need));
  return kContinue;
}

int op_readBitmap(ScriptThread& t) {
  const int32_t n = t.popInt();
  const int32_t size = t.popInt();
  // Pops in reverse: the script pushes dest, an unused address, the size and the number.
  t.pop();  // second address, not used
  const uint32_t dest = t.pop();
  checkBitmapNumber(t, n);
  BitmapStore& store = engineOf(t).bitmaps;
  const ImageView* v = store.view(n);
  if (!v) raise_script_error(sjisf("指定されたビットマップ [ %d ] は存在しません", n), t);
  int outBpp = 0;
  switch (v->mode) {
    case kModeX1R5G5B5: outBpp = 2; break;
    case kModeX8R8G8B8: outBpp = 3; break;
    case kModeA8R8G8B8: outBpp = 4; break;
    case kModeGray: outBpp = 1; break;
    default: break;
  }
  // X8R8G8B8 is read back with 3 bytes per pixel, so a 10×2 bitmap needs 60 bytes.
  const uint64_t need = uint64_t{static_cast<uint32_t>(v->width)} * v->height * outBpp;
  if (outBpp == 0 || static_cast<uint32_t>(size) < need)
    raise_script_error(
        sjisf("指定されたイメージの格納先のサイズ [ %d ] ではイメージを取得できません", size), t);
  // Only the bytes actually written must lie inside the script's area.
  uint8_t* out = need > 0 ? t.access(dest, static_cast<uint32_t>(need)) : nullptr;
  store.readPixels(n, out, static_cast<uint32_t>(need));
  return kContinue;
}

int op_bitmapInfo(ScriptThread& t) {
  const int32_t n = t.popInt();
  const uint32_t dest = t.pop();
  const ImageView* v = engineOf(t).bitmaps.view(n);
  // The 24 bytes are a zero, then stride, width, height, mode and bytes per pixel. For an absent
  // bitmap only the leading zero is written and 0 is pushed.
  const int32_t fields[6] = {
      0, v ? v->stride : 0, v ? v->width : 0, v ? v->height : 0, v ? v->mode : 0, v ? v->bpp : 0};
  uint8_t* out = t.access(dest, v ? 24 : 4);
  std::memcpy(out, fields, v ? 24 : 4);
  t.push(v ? 1 : 0);
  return kContinue;
}

int op_blit(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t mode = t.popInt();
  const int32_t src = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t dst = t.popInt();
  // Both numbers, the mode and the level are checked before any lookup.
  checkBitmapNumber(t, dst);
  checkBitmapNumber(t, src);
  checkEffectMode(t, mode);
  checkEffectLevel(t, level);
  BitmapStore& store = engineOf(t).bitmaps;
  const ImageView* d = store.view(dst);
  if (!d) raise_script_error(sjisf("指定された出力先ビットマップ [ %d ] は存在しません", dst), t);
  const ImageView* s = store.view(src);
  if (!s) raise_script_error(sjisf("指定された出力元ビットマップ [ %d ] は存在しません", src), t);
  // Any blit result other than incompatibility is ignored.
  if (blit(*d, x, y, *s, mode, level) == kBlitIncompatible)
    raise_script_error(sjisf("出力先ビットマップ [ %d ] と出力元ビットマップ [ %d ] "
                             "のピクセルモードには互換性がありません",
                             dst, src),
                       t);
  return kContinue;
}

}  // namespace orv
