// $90 instructions of sprites, object motions and click regions.

#include <memory>

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "display/object_control.h"
#include "display/sprite.h"
#include "effects/maps.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

// Like objectOf, but resolved through resolveSprite. A null answer raises a script error, so the
// dereference is reached only for a live sprite.
Sprite& spriteOf(ScriptThread& t, uint32_t handle) {
  Sprite* s = engineOf(t).display->resolveSprite(handle);
  if (!s) raise_script_error(sjisf("無効なスプライトハンドルが指定されました"), t);
  return *s;
}

int op_createSprite(ScriptThread& t) {
  // A zero handle means no further sprite can be created. Otherwise the new handle is pushed.
  const uint32_t handle = engineOf(t).display->createSprite();
  if (!handle)
    raise_script_error(sjisf("これ以上、スプライトオブジェクトを生成する事は出来ません"), t);
  t.push(handle);
  return kContinue;
}

int op_deleteSprite(ScriptThread& t) {
  const uint32_t handle = t.pop();
  Sprite& s = spriteOf(t, handle);
  DisplayManager& d = *engineOf(t).display;
  // The sprite's click region is dropped before destroy. The answer is ignored, so a sprite
  // without a region is accepted. A sprite that still has an owner raises an error instead of
  // being destroyed.
  d.removeClickRegion(handle);
  if (s.owner()) raise_script_error(sjisf("指定されたスプライトにはオーナーが存在します"), t);
  d.destroy(handle);
  return kContinue;
}

int op_showSprite(ScriptThread& t) {
  const int32_t value = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  const bool before = s.isShown();
  s.setShown(value);
  // Only a flip of isShown() invalidates; showing an already shown sprite does nothing.
  if (before != s.isShown()) s.invalidate();
  return kContinue;
}

int op_spriteMask(ScriptThread& t) {
  const int32_t bitmap = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  // -1 skips the checks and switches the mask off. Any other bitmap must be grayscale and exactly
  // the current screen's size, because rebuildMaskCache maps screen coordinates straight onto the
  // mask.
  if (bitmap != -1) {
    const ImageView* v = engineOf(t).bitmaps.view(bitmap);
    if (!v) raise_script_error(sjisf("無効なビットマップ [ %d ] が指定されました", bitmap), t);
    const ImageView& screen = engineOf(t).surface.view();
    if (v->mode != kModeGray || v->width != screen.width || v->height != screen.height)
      raise_script_error(
          sjisf("ビットマップ [ %d ] はスクリーンサイズのグレイスケールではありません", bitmap), t);
  }
  invalidateIfShown(s);
  s.setScreenMask(bitmap);
  invalidateIfShown(s);
  return kContinue;
}

int op_spritePicture(ScriptThread& t) {
  const int32_t priority = t.popInt();
  const int32_t level = t.popInt();
  const int32_t mode = t.popInt();
  const int32_t bitmap = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  // Every check runs before the first invalidation, so a bad operand raises an error before the
  // sprite changes.
  checkPriority(t, priority);
  checkEffectLevel(t, level);
  checkEffectMode(t, mode);
  checkBitmapNumber(t, bitmap);
  invalidateIfShown(s);
  s.moveTo(x, y);
  // setPicture resets the level target to -1, so the setLevel two lines below sets the effect
  // level.
  s.setPicture(bitmap);
  s.setEffectMode(mode);
  s.setLevel(level);
  s.setPriority(priority);
  invalidateIfShown(s);
  // Re-sorted after the priority may have changed, so the display list stays in drawing order.
  engineOf(t).display->list().reSort(s);
  return kContinue;
}

int op_spriteBitmap(ScriptThread& t) {
  const int32_t bitmap = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  checkBitmapNumber(t, bitmap);
  invalidateIfShown(s);
  s.setPicture(bitmap);
  invalidateIfShown(s);
  return kContinue;
}

int op_spriteMix(ScriptThread& t) {
  const int32_t levelTarget = t.popInt();
  const int32_t priority = t.popInt();
  const int32_t transparency = t.popInt();
  const int32_t ratio = t.popInt();
  const int32_t second = t.popInt();
  const int32_t bitmap = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  checkBitmapNumber(t, bitmap);
  checkBitmapNumber(t, second);
  // Both the ratio and the transparency are range-checked like effect levels, each with its own
  // message.
  if (!isValidEffectLevel(ratio))
    raise_script_error(sjisf("無効な混合比 [ %d ] が指定されました", ratio), t);
  if (!isValidEffectLevel(transparency))
    raise_script_error(sjisf("無効な透明度 [ %d ] が指定されました", transparency), t);
  checkPriority(t, priority);
  invalidateIfShown(s);
  s.setMix(bitmap, second, levelTarget);
  s.moveTo(x, y);
  // Set directly rather than through setLevel, so it takes effect whatever the level target is.
  s.setMixRatio(ratio);
  // The transparency is the effect level, whatever the level target says.
  s.DisplayObject::setLevel(transparency);
  s.setPriority(priority);
  invalidateIfShown(s);
  engineOf(t).display->list().reSort(s);
  return kContinue;
}

int op_spriteRipple(ScriptThread& t) {
  const int32_t priority = t.popInt();
  const int32_t transparency = t.popInt();
  const int32_t level = t.popInt();
  // The ripple number and the entry count are popped unsigned. Only entries of 0 is refused here;
  // the rest is up to the ripple fit.
  const uint32_t ripple = t.pop();
  const uint32_t entries = t.pop();
  const int32_t map = t.popInt();
  const int32_t bitmap = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  checkBitmapNumber(t, bitmap);
  checkBitmapNumber(t, map);
  if (!isValidEffectLevel(transparency))
    raise_script_error(sjisf("無効な透明度 [ %d ] が指定されました", transparency), t);
  checkPriority(t, priority);
  const BitmapStore& store = engineOf(t).bitmaps;
  const ImageView* picture = store.view(bitmap);
  if (!picture) raise_script_error(sjisf("無効なビットマップ [ %d ] が指定されました", bitmap), t);
  if (picture->width <= 0 || picture->height <= 0)
    raise_script_error(sjisf("ビットマップ [ %d ] はスプライトとしては表示できません", bitmap), t);
  const ImageView* m = store.view(map);
  if (!m)
    raise_script_error(
        sjisf("ベクトル＆ディスタンスマップとして指定されたビットマップ [ %d ] は無効です", map),
        t);
  // The map must be in vector & distance mode and match the picture's size, which setRipple relies
  // on its caller to check.
  if (m->mode != kModeVectorDistance || m->width != picture->width || m->height != picture->height)
    raise_script_error(
        sjisf("指定されたビットマップ [ %d ] はベクトル＆ディスタンスマップではない、"
              "\n\n或いはビットマップ [ %d ] とサイズが一致していません",
              map, bitmap),
        t);
  if (entries == 0)
    raise_script_error(sjisf("無効なディスタンスの最大値 [ %d ] が指定されました", entries), t);
  invalidateIfShown(s);
  const int fit = s.setRipple(bitmap, map, entries, ripple, level);
  // The fit answer maps to two messages: a bad or unregistered ripple number, or any other
  // refusal, which means the ripple does not fit the map.
  if (fit == kRippleBadNumber || fit == kRippleNotRegistered)
    raise_script_error(sjisf("指定された波紋 [ %d ] は登録されていません", ripple), t);
  if (fit != kRippleOk)
    raise_script_error(
        sjisf("指定された波紋 [ %d ] はベクトル＆ディスタンスマップ [ %d ] に適合しません", ripple,
              map),
        t);
  s.moveTo(x, y);
  // setRipple has already passed the level through setLevel; the transparency is set separately
  // after it.
  s.setTransparency(transparency);
  s.setPriority(priority);
  invalidateIfShown(s);
  engineOf(t).display->list().reSort(s);
  return kContinue;
}

namespace {

// Ops 5A and 5B: the same operands but for the scale (x and y, or one scale and an angle).
int transformedSprite(ScriptThread& t, bool rotated) {
  const int32_t priority = t.popInt();
  const int32_t level = t.popInt();
  const int32_t mode = t.popInt();
  Sprite::TransformSetup setup{};
  setup.clip = t.popInt() != 0;
  setup.filter = t.popInt() != 0;
  const int32_t second = t.popInt();
  const int32_t first = t.popInt();
  // For rotation, scaleY copies scaleX and the second operand is the angle. For scaling, the two
  // operands are the x and y scales and the angle stays 0.
  setup.scaleX = first;
  setup.scaleY = rotated ? first : second;
  setup.angle = rotated ? second : 0;
  setup.anchorY = t.popInt();
  setup.anchorX = t.popInt();
  setup.bitmap = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  Sprite& s = spriteOf(t, t.pop());
  checkPriority(t, priority);
  checkEffectLevel(t, level);
  checkEffectMode(t, mode);
  // Only the bitmap's existence is checked here. Scale and size failures come back from the build
  // as anything other than kBuilt and are reported as a bad scale.
  if (!engineOf(t).bitmaps.view(setup.bitmap))
    raise_script_error(sjisf("無効なビットマップ [ %d ] が指定されました", setup.bitmap), t);
  invalidateIfShown(s);
  const int built = rotated ? s.setRotated(setup) : s.setScaled(setup);
  if (built != Sprite::kBuilt) {
    if (rotated) raise_script_error(sjisf("無効な伸縮倍率 [ %d  ] が指定されました", first), t);
    raise_script_error(sjisf("無効な伸縮倍率 [ %d , %d ] が指定されました", first, second), t);
  }
  // The move comes after the build, so the draw origin that the build set is applied around this
  // position.
  s.moveTo(x, y);
  s.setEffectMode(mode);
  s.setLevel(level);
  s.setPriority(priority);
  invalidateIfShown(s);
  engineOf(t).display->list().reSort(s);
  return kContinue;
}

}  // namespace

int op_spriteScaled(ScriptThread& t) { return transformedSprite(t, false); }

int op_spriteRotated(ScriptThread& t) { return transformedSprite(t, true); }

// ---------------------------------------------------------------------------------------------
// Object motions

namespace {

int startMotion(ScriptThread& t, const MotionSetup& m) {
  // Every operand is checked, including that the handle resolves, before a wait is installed. A
  // zero rate raises an error.
  checkPriority(t, m.priority);
  checkEffectLevel(t, m.level);
  if (m.morph) checkEffectLevel(t, m.value);
  if (m.rate == 0)
    raise_script_error(sjisf("無効なフレームレート [ %d ] が指定されました", m.rate), t);
  DisplayManager& d = *engineOf(t).display;
  objectOf(t, m.handle);
  if (m.path) {
    int32_t x0 = 0, y0 = 0;
    d.resolve(m.handle)->position(x0, y0);
    // The via x must lie between the start x and the target x, inclusive. With start 0 and target
    // 100, via 150 is refused, while via 0 or 100 passes.
    if ((m.viaX < x0 && m.viaX < m.x) || (m.viaX > x0 && m.viaX > m.x))
      raise_script_error(
          sjisf("指定された経由Ｘ座標 [ %d ] / 目標Ｘ座標 [ %d ] ではＸ方向のベクトルの"
                "一貫性がとれません",
                m.viaX, m.x),
          t);
  }
  // Returning kWaitInstalled instead of kContinue leaves the thread waiting on the new
  // ObjectControl.
  t.installWait(std::make_unique<ObjectControl>(t, d, m));
  return kWaitInstalled;
}

// The operands the fades and moves share, popped from the priority down to the level; the
// limited forms carry a catch-up limit below the skip flag.
void popFade(ScriptThread& t, MotionSetup& m, bool limited) {
  // Pops from the top of the stack down. The catch-up limit exists only in the limited forms, so
  // the plain forms keep catchUp at 0.
  m.priority = t.popInt();
  m.skip = t.popInt();
  if (limited) m.catchUp = t.popInt();
  m.rate = t.popInt();
  m.duration = t.popInt();
  m.level = t.popInt();
}

// A move: the fade's operands, then the curve (for the position and the level) and the target.
void popMove(ScriptThread& t, MotionSetup& m, bool limited) {
  m.movePosition = true;
  popFade(t, m, limited);
  m.positionCurve = t.popInt();
  // A move uses one curve for both the position and the level; only the morph pops a separate
  // level curve.
  m.levelCurve = m.positionCurve;
  m.y = t.popInt();
  m.x = t.popInt();
}

// The pop function takes every operand above the handle. The handle comes off last because it was
// pushed first.
int motion(ScriptThread& t, void (*pop)(ScriptThread&, MotionSetup&, bool), bool limited) {
  MotionSetup m;
  pop(t, m, limited);
  m.handle = t.pop();
  return startMotion(t, m);
}

}  // namespace

int op_fadeObject(ScriptThread& t) { return motion(t, &popFade, false); }
int op_fadeObjectLimited(ScriptThread& t) { return motion(t, &popFade, true); }
int op_moveObject(ScriptThread& t) { return motion(t, &popMove, false); }
int op_moveObjectLimited(ScriptThread& t) { return motion(t, &popMove, true); }

int op_morphObject(ScriptThread& t) {
  MotionSetup m;
  m.movePosition = true;
  m.morph = true;
  // A morph always carries a catch-up limit, and carries its own level curve and the morph value,
  // which startMotion range-checks like a level.
  m.priority = t.popInt();
  m.skip = t.popInt();
  m.catchUp = t.popInt();
  m.rate = t.popInt();
  m.duration = t.popInt();
  m.value = t.popInt();
  m.levelCurve = t.popInt();
  m.level = t.popInt();
  m.positionCurve = t.popInt();
  m.y = t.popInt();
  m.x = t.popInt();
  m.handle = t.pop();
  return startMotion(t, m);
}

// A path motion has the via point as the two operands just above the handle. Its level shares
// nothing with the position curve, so the level curve stays 0.
int op_pathObject(ScriptThread& t) {
  MotionSetup m;
  m.movePosition = true;
  m.path = true;
  m.priority = t.popInt();
  m.skip = t.popInt();
  m.catchUp = t.popInt();
  m.rate = t.popInt();
  m.duration = t.popInt();
  m.level = t.popInt();
  m.positionCurve = t.popInt();
  m.y = t.popInt();
  m.x = t.popInt();
  m.viaY = t.popInt();
  m.viaX = t.popInt();
  m.handle = t.pop();
  return startMotion(t, m);
}

// ---------------------------------------------------------------------------------------------
// Click regions

int op_clearClickRegions(ScriptThread& t) {
  engineOf(t).display->clearClickRegions();
  return kContinue;
}

int op_addClickRegion(ScriptThread& t) {
  const uint32_t handle = t.pop();
  DisplayManager& d = *engineOf(t).display;
  // Only a handle that resolves as a sprite may get a click region.
  if (!d.resolveSprite(handle))
    raise_script_error(sjisf("指定されたハンドルは無効、若しくはスプライトハンドルではありません"),
                       t);
  d.addClickRegion(handle);
  return kContinue;
}

int op_removeClickRegion(ScriptThread& t) {
  const uint32_t handle = t.pop();
  // A false answer from removeClickRegion means the handle had no region, which raises an error.
  if (!engineOf(t).display->removeClickRegion(handle))
    raise_script_error(sjisf("指定されたハンドルが示すオブジェクトは登録されていません"), t);
  return kContinue;
}

int op_clickRegionAtPointer(ScriptThread& t) {
  // The manager's answer is pushed as a raw 32-bit value.
  t.push(static_cast<uint32_t>(engineOf(t).display->regionUnderPointer()));
  return kContinue;
}

int op_clickRegionState(ScriptThread& t) {
  const int32_t number = t.popInt();
  // The region is looked up by number. A null answer raises an error; otherwise its state is
  // pushed.
  const ClickRegion* r = engineOf(t).display->region(number);
  if (!r) raise_script_error(sjisf("無効なターゲット番号が指定されました"), t);
  t.push(static_cast<uint32_t>(r->state));
  return kContinue;
}

}  // namespace orv
