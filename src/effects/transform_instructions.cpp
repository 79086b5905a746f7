// The image-transform instructions: $90 19..1F, $91 1C, 1E and $92 18, 19.

#include <cstring>
#include <optional>

#include "base/text_encoding.h"
#include "effects/effects_ops.h"
#include "effects/transforms.h"
#include "engine/engine.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Messages several instructions share. Each %d takes a bitmap number; kModesDiffer takes the
// output number, then the input number.
constexpr const char* kNoOutput = "格納先として指定されたビットマップ [ %d ] は無効です";
constexpr const char* kNoInput = "参照元として指定されたビットマップ [ %d ] は無効です";
constexpr const char* kModesDiffer =
    "格納先ビットマップ [ %d ] と参照元ビットマップ [ %d ] のピクセルモードが一致していません";

// The view of bitmap n, or the message with n when there is none.
const ImageView& existing(ScriptThread& t, int32_t n, const char* message) {
  const ImageView* v = engineOf(t).bitmaps.view(n);
  // The message is formatted with n as its only argument.
  if (!v) raise_script_error(sjisf(message, n), t);
  return *v;
}

// A private copy of a source that the instruction's new bitmap is about to replace (the script
// may name one bitmap as both): the new bitmap is created first, which frees the old one.
struct StableSource {
  OwnedImage copy;
  ImageView view;
  StableSource(const ImageView& source, bool replaced) : view(source) {
    if (!replaced) return;
    // Rows are copied one at a time, width * bpp bytes each, since the copy and the source may
    // have different strides.
    if (allocateImage(copy, source.width, source.height, source.mode)) {
      for (int32_t y = 0; y < source.height; ++y)
        std::memcpy(copy.view.row(y), source.row(y),
                    static_cast<size_t>(source.width) * source.bpp);
    }
    // The view takes the copy's view even when allocation failed. The instructions test
    // source.view.pixels before creating the new bitmap.
    view = copy.view;
  }
};

}  // namespace

// Arguments are popped in reverse, so the last one pushed, the level, comes first. The numbers,
// level, existence, grayscale mode and the mask's match with the source's size are all checked
// before the wipe runs.
int op_maskedWipe(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t softness = t.popInt();
  const int32_t mask = t.popInt();
  const int32_t src = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t dst = t.popInt();
  checkBitmapNumber(t, dst);
  checkBitmapNumber(t, src);
  checkBitmapNumber(t, mask);
  checkEffectLevel(t, level);
  const ImageView& d = existing(t, dst, "指定された出力先ビットマップ [ %d ] は存在しません");
  const ImageView& s = existing(t, src, "指定された出力元ビットマップ [ %d ] は存在しません");
  const ImageView& m = existing(t, mask, "指定された参照元グレイスケール [ %d ] は存在しません");
  if (m.mode != kModeGray)
    raise_script_error(sjisf("指定されたビットマップ [ %d ] はグレイスケールではありません", mask),
                       t);
  if (m.width != s.width || m.height != s.height)
    raise_script_error(sjisf("指定された参照元グレイスケール [ %d ] はサイズが無効です", mask), t);
  // Only an incompatible answer raises; no overlap and the other answers continue quietly.
  if (maskedWipe(d, x, y, s, m, softness, level) == kTransformIncompatible)
    raise_script_error(sjisf("出力先ビットマップ [ %d ] と出力元ビットマップ [ %d ] "
                             "のピクセルモードには互換性がありません",
                             dst, src),
                       t);
  return kContinue;
}

// A second map number of -1 means no second map. Any nonzero bilinear argument selects bilinear
// sampling.
int op_vectorWarp(ScriptThread& t) {
  const int32_t bilinear = t.popInt();
  const int32_t level = t.popInt();
  const int32_t map2 = t.popInt();
  const int32_t map1 = t.popInt();
  const int32_t src = t.popInt();
  const int32_t dst = t.popInt();
  const ImageView& d = existing(t, dst, kNoOutput);
  const ImageView& s = existing(t, src, kNoInput);
  const ImageView& m1 =
      existing(t, map1, "第一ベクトルマップとして指定されたビットマップ [ %d ] は無効です");
  const ImageView* m2 = nullptr;
  if (map2 != -1)
    m2 = &existing(t, map2, "第二ベクトルマップとして指定されたビットマップ [ %d ] は無効です");
  if (!isValidEffectLevel(level))
    raise_script_error(sjisf("無効なエフェクトレベル [ %d ] が指定されました", level), t);
  // Each map must be a vector map of exactly the output bitmap's size. The message takes the map
  // number, then the output number.
  auto checkMap = [&](const ImageView& m, int32_t n, const char* message) {
    if (m.mode != kModeVectorMap || m.width != d.width || m.height != d.height)
      raise_script_error(sjisf(message, n, dst), t);
  };
  checkMap(m1, map1,
           "第一ベクトルマップとして指定されたビットマップ [ %d ] はベクトルマップではない、\n\n"
           "若しくは格納先ビットマップ [ %d ] とサイズが一致していません");
  if (m2)
    checkMap(*m2, map2,
             "第二ベクトルマップとして指定されたビットマップ [ %d ] はベクトルマップではない、\n\n"
             "若しくは格納先ビットマップ [ %d ] とサイズが一致していません");
  if (vectorWarp(d, s, m1, m2, level, bilinear != 0) == kTransformIncompatible)
    raise_script_error(sjisf(kModesDiffer, dst, src), t);
  return kContinue;
}

// Type must be 0 or 1, and the radius is checked as an effect level. horizontalGradation answers
// incompatible when the size or the mode differs.
int op_gradation(ScriptThread& t) {
  const int32_t radius = t.popInt();
  const int32_t type = t.popInt();
  const int32_t src = t.popInt();
  const int32_t dst = t.popInt();
  const ImageView& d = existing(t, dst, kNoOutput);
  const ImageView& s = existing(t, src, kNoInput);
  if (type != 0 && type != 1)
    raise_script_error(sjisf("無効なグラデーションタイプ [ %d ] が指定されました", type), t);
  if (!isValidEffectLevel(radius))
    raise_script_error(sjisf("無効なエフェクトレベル [ %d ] が指定されました", radius), t);
  if (horizontalGradation(d, s, type, radius) == kTransformIncompatible)
    raise_script_error(sjisf("格納先ビットマップ [ %d ] と参照元ビットマップ [ %d ] "
                             "のサイズ又はピクセルモードが一致していません",
                             dst, src),
                       t);
  return kContinue;
}

int op_stretchRectangle(ScriptThread& t) {
  // The reference rectangle and source come off the stack first, then the output rectangle and the
  // output bitmap.
  StretchRect ref, out;
  ref.height = t.popInt();
  ref.width = t.popInt();
  ref.y = t.popInt();
  ref.x = t.popInt();
  const int32_t src = t.popInt();
  out.height = t.popInt();
  out.width = t.popInt();
  out.y = t.popInt();
  out.x = t.popInt();
  const int32_t dst = t.popInt();
  const ImageView& d = existing(t, dst, kNoOutput);
  const ImageView& s = existing(t, src, kNoInput);
  if (out.width < 2 || out.height < 2)
    raise_script_error(sjisf("無効な出力範囲 [ %d, %d ] が指定されました", out.width, out.height),
                       t);
  if (ref.width < 2 || ref.height < 2)
    raise_script_error(sjisf("無効な参照範囲 [ %d, %d ] が指定されました", ref.width, ref.height),
                       t);
  // This instruction always stretches with the bilinear-128 filter.
  if (stretchRectangle(d, out, s, ref, Filter::Bilinear128) == kTransformIncompatible)
    raise_script_error(sjisf(kModesDiffer, dst, src), t);
  return kContinue;
}

int op_rotateZoom(ScriptThread& t) {
  const int32_t angle = t.popInt();
  const int32_t scale = t.popInt();
  const int32_t src = t.popInt();
  const int32_t dst = t.popInt();
  const ImageView& d = existing(t, dst, kNoOutput);
  const ImageView& s = existing(t, src, kNoInput);
  // A scale of 0 is rejected here; the rotation itself uses nearest sampling about the source's
  // centre.
  if (scale == 0) raise_script_error(sjisf("無効な伸縮倍率 [ %d ] が指定されました", scale), t);
  if (rotateZoom(d, s, scale, angle, Filter::Nearest) == kTransformIncompatible)
    raise_script_error(
        sjisf("ビットマップ [ %d ] とビットマップ [ %d ] には互換性がありません", dst, src), t);
  return kContinue;
}

int op_transferRectangle(ScriptThread& t) {
  const int32_t height = t.popInt();
  const int32_t width = t.popInt();
  const int32_t sy = t.popInt();
  const int32_t sx = t.popInt();
  const int32_t src = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t dst = t.popInt();
  const ImageView& d = existing(t, dst, "指定された転送先ビットマップ [ %d ] は無効です");
  const ImageView& s = existing(t, src, "指定された転送元ビットマップ [ %d ] は無効です");
  // Past existence nothing is checked, and the transfer's answer is dropped, so a rectangle that
  // misses either bitmap does nothing without an error.
  transferRectangle(d, x, y, s, sx, sy, width, height);
  return kContinue;
}

// This creates bitmap n at width by height in the source's mode, then blits the source at (-x,
// -y), so source pixel (x, y) lands at (0, 0).
int op_duplicateRectangle(ScriptThread& t) {
  const int32_t height = t.popInt();
  const int32_t width = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t src = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& s = existing(t, src, "指定された複写元ビットマップ [ %d ] は無効です");
  if (width == 0 || height == 0)
    raise_script_error(sjisf("無効な複写範囲 [ %d , %d ] が指定されました", width, height), t);
  // When n names the source itself, it is copied first, because create frees the old bitmap.
  const StableSource source(s, n == src);
  BitmapStore& store = engineOf(t).bitmaps;
  if (!BitmapStore::validNumber(n) || !source.view.pixels ||
      !store.create(n, width, height, source.view.mode) || !store.view(n))
    raise_script_error(sjisf("指定された出力先ビットマップ [ %d ] は無効です", n), t);
  // The rest of the new bitmap stays zero, as every new bitmap starts.
  const int64_t bx = -int64_t{x}, by = -int64_t{y};
  // Example: x of INT32_MIN gives bx 2147483648, above INT32_MAX. The blit is then skipped and the
  // bitmap stays all zero.
  if (bx <= INT32_MAX && by <= INT32_MAX)
    blit(*store.view(n), static_cast<int32_t>(bx), static_cast<int32_t>(by), source.view, 128, 0);
  return kContinue;
}

int op_scaleBitmap(ScriptThread& t) {
  const int32_t smooth = t.popInt();
  // The rates are popped as raw unsigned 16.16 values; 0x8000 is one half. A rejected pair is
  // shown as signed numbers.
  const uint32_t yRate = t.pop();
  const uint32_t xRate = t.pop();
  const int32_t src = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& s = existing(t, src, "指定された参照元ビットマップ [ %d ] は無効です");
  if (s.mode != kModeX8R8G8B8 && s.mode != kModeA8R8G8B8)
    raise_script_error(sjisf("指定された参照元ビットマップ [ %d ] はTRUECOLORではありません", src),
                       t);
  int32_t w = 0, h = 0;
  if (!scaledSize(s.width, s.height, xRate, yRate, smooth != 0, w, h))
    raise_script_error(sjisf("無効なストレッチレート [ %d , %d ] は無効です",
                             static_cast<int32_t>(xRate), static_cast<int32_t>(yRate)),
                       t);
  const StableSource source(s, n == src);
  BitmapStore& store = engineOf(t).bitmaps;
  // The bitmap is created at the size scaledSize just gave, so scaleInto's size check passes. Its
  // answer is not used.
  if (!BitmapStore::validNumber(n) || !source.view.pixels || !store.create(n, w, h, s.mode) ||
      !store.view(n))
    raise_script_error(sjisf("指定された格納先ビットマップ [ %d ] は無効です", n), t);
  scaleInto(*store.view(n), source.view, xRate, yRate, smooth != 0);
  return kContinue;
}

int op_alphaFromGray(ScriptThread& t) {
  const int32_t dy = t.popInt();
  const int32_t dx = t.popInt();
  const int32_t mask = t.popInt();
  const int32_t target = t.popInt();
  const ImageView& tv = existing(t, target, "指定された対象ビットマップ [ %d ] は無効です");
  const ImageView& m = existing(t, mask, "指定された参照元ビットマップ [ %d ] は無効です");
  if (m.mode != kModeGray)
    raise_script_error(
        sjisf("指定された参照元ビットマップ [ %d ] はグレイスケールではありません", mask), t);
  // Only A8R8G8B8 targets change. Each alpha becomes (alpha * mask) >> 8, with target pixel x
  // reading mask pixel x + dx, and likewise for y.
  alphaFromGray(tv, m, dx, dy);
  return kContinue;
}

int op_grayscaleCopy(ScriptThread& t) {
  const int32_t src = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& s = existing(t, src, "生成元に指定されたビットマップ [ %d ] は無効です");
  const StableSource source(s, n == src);
  BitmapStore& store = engineOf(t).bitmaps;
  // The new grayscale bitmap has the source's size. grayscaleInto leaves it zero unless the source
  // is 32-bit colour, and no error is raised for that.
  if (!BitmapStore::validNumber(n) || !source.view.pixels ||
      !store.create(n, s.width, s.height, kModeGray) || !store.view(n))
    raise_script_error(sjisf("格納先に指定されたビットマップ [ %d ] は無効です", n), t);
  grayscaleInto(*store.view(n), source.view);
  return kContinue;
}

int op_invertGray(ScriptThread& t) {
  const int32_t n = t.popInt();
  const ImageView* v = engineOf(t).bitmaps.view(n);
  const bool gray = v && v->mode == kModeGray;
  if (gray) invertGray(*v);
  // This pushes 1 when bitmap n exists and is grayscale, and so was inverted, and 0 otherwise; a
  // missing bitmap raises no error.
  t.push(gray ? 1 : 0);
  return kContinue;
}

}  // namespace orv
