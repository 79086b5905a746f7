// $90 instructions that work on any display object, and the group instructions.

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "engine/engine.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

// Priorities run from 0 to 4095 inclusive, and anything outside raises a script error. The
// instructions here call this before they touch the object.
void checkPriority(ScriptThread& t, int32_t priority) {
  if (priority < 0 || priority > 4095)
    raise_script_error(sjisf("無効なプライオリティ [ %d ] が指定されました", priority), t);
}

// Resolves the handle through the display manager. A handle that resolves to nothing raises a
// script error, so the dereference below is reached only for a live object.
DisplayObject& objectOf(ScriptThread& t, uint32_t handle) {
  DisplayObject* o = engineOf(t).display->resolve(handle);
  if (!o) raise_script_error(sjisf("無効なオブジェクトハンドルが指定されました"), t);
  return *o;
}

// Groups are invalidated even when not shown, because their members change with them. Callers
// invoke this once before and once after a change, so both the old and the new rectangle get
// recomposed.
void invalidateIfShown(DisplayObject& o) {
  if (o.isShown() || o.kind() == kKindGroup) o.invalidate();
}

// Operands pop in reverse order of pushing: full first, then enable. Both are read as booleans,
// where any non-zero value means on.
int op_autoRefresh(ScriptThread& t) {
  const int32_t full = t.popInt();
  const int32_t enable = t.popInt();
  engineOf(t).display->setAutoRefresh(enable != 0, full != 0);
  return kContinue;
}

// One invalidation after the change, made only when isShown() actually flipped. A group is always
// invalidated because its members follow it.
int op_setShown(ScriptThread& t) {
  const int32_t value = t.popInt();
  DisplayObject& o = objectOf(t, t.pop());
  const bool before = o.isShown();
  o.setShown(value);
  if (before != o.isShown() || o.kind() == kKindGroup) o.invalidate();
  return kContinue;
}

// Only a flip of isShown() triggers invalidation. Unlike op_setShown, a group gets no
// unconditional invalidation here.
int op_setVisible(ScriptThread& t) {
  const int32_t value = t.popInt();
  DisplayObject& o = objectOf(t, t.pop());
  const bool before = o.isShown();
  o.setVisible(value);
  if (before != o.isShown()) o.invalidate();
  return kContinue;
}

// The level is range-checked before the handle is resolved. The object is invalidated if it was or
// is shown, because a level change alters pixels even when visibility stays the same.
int op_setLevel(ScriptThread& t) {
  const int32_t level = t.popInt();
  const uint32_t handle = t.pop();
  checkEffectLevel(t, level);
  DisplayObject& o = objectOf(t, handle);
  const bool before = o.isShown();
  o.setLevel(level);
  if (before || o.isShown() || o.kind() == kKindGroup) o.invalidate();
  return kContinue;
}

// The first invalidation marks the old rectangle and the second marks the new one, so both the
// uncovered area and the newly covered area are redrawn.
int op_moveTo(ScriptThread& t) {
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  DisplayObject& o = objectOf(t, t.pop());
  invalidateIfShown(o);
  o.moveTo(x, y);
  invalidateIfShown(o);
  return kContinue;
}

// Same pattern as op_setLevel: the value is checked like an effect level, and the object is
// invalidated when shown before or after.
int op_setTransparency(ScriptThread& t) {
  const int32_t value = t.popInt();
  const uint32_t handle = t.pop();
  checkEffectLevel(t, value);
  DisplayObject& o = objectOf(t, handle);
  const bool before = o.isShown();
  o.setTransparency(value);
  if (before || o.isShown() || o.kind() == kKindGroup) o.invalidate();
  return kContinue;
}

// The before-and-after invalidation matters because a sprite in scaled or rotated mode rebuilds
// its copy for the new value, possibly at a new size.
int op_setValue(ScriptThread& t) {
  const int32_t value = t.popInt();
  const uint32_t handle = t.pop();
  checkEffectLevel(t, value);
  DisplayObject& o = objectOf(t, handle);
  invalidateIfShown(o);
  o.setValue(value);
  invalidateIfShown(o);
  return kContinue;
}

// Operands pop as b, a, number, handle. The object answers kParamNotSupported for a number it does
// not know, and another non-zero value for arguments it refuses.
int op_setParameter(ScriptThread& t) {
  const int32_t b = t.popInt();
  const int32_t a = t.popInt();
  const uint32_t number = t.pop();
  DisplayObject& o = objectOf(t, t.pop());
  invalidateIfShown(o);
  const uint32_t answer = o.setParameter(number, a, b);
  if (answer == kParamNotSupported)
    raise_script_error(
        sjisf("サポートされていないパラメータ番号 [ 0x%.8X ] が設定されました", number), t);
  // The message shows each argument both signed and as its unsigned hex bit pattern.
  if (answer != 0)
    raise_script_error(sjisf("設定対象パラメータ [ 0x%.8X ] の引数 [ %d ( 0x%.8X ) , %d ( 0x%.8X ) "
                             "] に誤りがあります",
                             number, a, static_cast<uint32_t>(a), b, static_cast<uint32_t>(b)),
                       t);
  invalidateIfShown(o);
  return kContinue;
}

// Virtual objects take no hit mask. Bitmap -1 clears the mask by passing nullptr. Any other number
// must resolve in the bitmap store, or a script error is raised.
int op_setHitMask(ScriptThread& t) {
  const int32_t bitmap = t.popInt();
  DisplayObject& o = objectOf(t, t.pop());
  if (o.isVirtual())
    raise_script_error(sjisf("指定されたディスプレイオブジェクトは仮想オブジェクトです"), t);
  if (bitmap == -1) {
    o.buildHitMask(nullptr);
    return kContinue;
  }
  const ImageView* v = engineOf(t).bitmaps.view(bitmap);
  if (!v) raise_script_error(sjisf("指定されたビットマップ [ %d ] は無効です", bitmap), t);
  o.buildHitMask(v);
  return kContinue;
}

// Turns the pointer into coordinates relative to the object. The subtraction goes through
// uint32_t, so it wraps modulo 2^32 instead of overflowing a signed int: pointer x 10 with object
// x 30 gives -20.
int op_hitTest(ScriptThread& t) {
  DisplayObject& o = objectOf(t, t.pop());
  int32_t px = 0, py = 0, x = 0, y = 0;
  engineOf(t).display->pointer(px, py);
  o.position(x, y);
  const int hit =
      o.hitTest(static_cast<int32_t>(static_cast<uint32_t>(px) - static_cast<uint32_t>(x)),
                static_cast<int32_t>(static_cast<uint32_t>(py) - static_cast<uint32_t>(y)));
  t.push(static_cast<uint32_t>(hit));
  return kContinue;
}

// Each of the two failure answers raises its own error. Every other answer counts as success.
int op_buildImageCache(ScriptThread& t) {
  DisplayObject& o = objectOf(t, t.pop());
  const uint32_t answer = o.buildImageCache();
  if (answer == kCacheNotSupported)
    raise_script_error(
        sjisf("指定されたディスプレイオブジェクトはイメージキャッシュをサポートしていません"), t);
  if (answer == kCacheBadSize)
    raise_script_error(
        sjisf("指定されたディスプレイオブジェクトは無効なイメージサイズが設定されています"), t);
  return kContinue;
}

// ---------------------------------------------------------------------------------------------
// Groups

namespace {

// Like objectOf, but the object must also be of kind kKindGroup, so a sprite's handle is rejected
// here.
DisplayObject& groupOf(ScriptThread& t, uint32_t handle) {
  DisplayObject* o = engineOf(t).display->resolve(handle);
  if (!o || o->kind() != kKindGroup)
    raise_script_error(sjisf("無効なグループハンドルが指定されました"), t);
  return *o;
}

}  // namespace

// A zero handle means the manager could not create another group. Otherwise the new handle is
// pushed for the script.
int op_createGroup(ScriptThread& t) {
  const uint32_t handle = engineOf(t).display->createGroup();
  if (!handle)
    raise_script_error(sjisf("これ以上、グループオブジェクトを生成する事は出来ません"), t);
  t.push(handle);
  return kContinue;
}

int op_deleteGroup(ScriptThread& t) {
  const uint32_t handle = t.pop();
  // Called only for its check: it raises an error unless the handle names a group, so destroy is
  // reached only for groups.
  groupOf(t, handle);
  engineOf(t).display->destroy(handle);
  return kContinue;
}

int op_showGroup(ScriptThread& t) {
  const int32_t value = t.popInt();
  DisplayObject& g = groupOf(t, t.pop());
  // Members change with the group; their rectangles are recomposed around the change.
  g.invalidate();
  g.setShown(value);
  g.invalidate();
  return kContinue;
}

// Operands pop as level, y, x, handle. Position and level change between one pair of
// invalidations, so the old and new areas are each marked once.
int op_moveGroup(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const uint32_t handle = t.pop();
  checkEffectLevel(t, level);
  DisplayObject& g = groupOf(t, handle);
  g.invalidate();
  g.moveTo(x, y);
  g.setLevel(level);
  g.invalidate();
  return kContinue;
}

// The member handle sits below the offsets and above the group handle. The member is resolved only
// after the group has been checked.
int op_attachToGroup(ScriptThread& t) {
  const int32_t dy = t.popInt();
  const int32_t dx = t.popInt();
  const uint32_t member = t.pop();
  DisplayObject& g = groupOf(t, t.pop());
  DisplayObject& o = objectOf(t, member);
  // Also refused: a group that already belongs, directly or further up, to the object, which
  // would make the membership a cycle.
  if (&o == &g || g.ownedBy(o))
    raise_script_error(sjisf("自分自身をグループに登録することはできません"), t);
  // An object may have only one owner; one that already has an owner is refused rather than moved
  // between groups.
  if (o.owner()) raise_script_error(sjisf("指定されたオブジェクトにはオーナーが存在します"), t);
  // Invalidated around attach because attaching with the offset may move the member and change how
  // it is composed.
  invalidateIfShown(o);
  g.attach(o, dx, dy);
  invalidateIfShown(o);
  return kContinue;
}

int op_detachFromGroup(ScriptThread& t) {
  const uint32_t member = t.pop();
  DisplayObject& g = groupOf(t, t.pop());
  DisplayObject& o = objectOf(t, member);
  // detach answers false when the object is not a member of this group. No invalidation is made on
  // this path.
  if (!g.detach(o))
    raise_script_error(sjisf("指定されたオブジェクトはグループに登録されていません"), t);
  return kContinue;
}

}  // namespace orv
