// $90 instructions that choose the background's type and set its pictures: ops 40..4A, 4C.
//
// Each set instruction first makes the background of its type (an empty one when the type
// changes), then checks its bitmaps; on an error the empty type stays current.

#include <cstring>
#include <vector>

#include "base/text_encoding.h"
#include "display/background.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "effects/maps.h"
#include "engine/engine.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The message for a bitmap number with nothing behind it; kNotScreenSize is for a bitmap whose
// width or height differs from the background's image.
constexpr const char* kMissing = "指定されたビットマップ [ %d ] は存在しません";
constexpr const char* kNotScreenSize =
    "指定されたビットマップ [ %d ] はスクリーンサイズと一致していません";

// Every set instruction calls this before checking its arguments, and useType runs even when the
// type is already current. The later size checks read bg.image() from this same object.
Background& background(ScriptThread& t, int32_t type) {
  Background& bg = engineOf(t).display->background();
  bg.useType(type);
  return bg;
}

// kBlack and kWhite are accepted where a caller allows a plain picture. isNone takes both kNone
// and -1, so either means no picture.
bool isPlain(int32_t n) { return n == Background::kBlack || n == Background::kWhite; }
bool isNone(int32_t n) { return n == Background::kNone || n == -1; }

// Null when n has no bitmap in the engine's store. Callers use it where existence alone is
// required, unlike usable, which also checks size and pixel mode.
const ImageView* find(ScriptThread& t, int32_t n) { return engineOf(t).bitmaps.view(n); }

// A picture that must exist and have the screen's size.
void checkScreenPicture(ScriptThread& t, const Background& bg, int32_t n) {
  // Only width and height are compared with the background's image. Unlike usable, the pixel mode
  // is not checked.
  const ImageView* v = find(t, n);
  if (!v) raise_script_error(sjisf(kMissing, n), t);
  if (v->width != bg.image().width || v->height != bg.image().height)
    raise_script_error(sjisf(kNotScreenSize, n), t);
}

}  // namespace

// Type 1. Like every op here, it pops the last-pushed argument first, so a script pushes arguments
// in the reverse of the pop order. This one takes a single picture, which must pass usable.
int op_backgroundPicture(ScriptThread& t) {
  const int32_t n = t.popInt();
  Background& bg = background(t, 1);
  if (!bg.usable(n))
    raise_script_error(
        sjisf("指定されたビットマップ [ %d ] は存在しないか、背景には使用できません", n), t);
  bg.setPictures({bg.ref(n)});
  return kContinue;
}

int op_backgroundCrossfade(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t b = t.popInt();
  const int32_t a = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 2);
  // Picture a must be usable. b may instead be kBlack or kWhite without passing usable. The refs
  // are stored in the order a, b.
  if (!bg.usable(a) || !(isPlain(b) || bg.usable(b)))
    raise_script_error(sjisf("指定されたビットマップ [ %d , %d ] "
                             "のいずれかは存在しないか、背景には使用できません",
                             a, b),
                       t);
  bg.setPictures({bg.ref(a), bg.ref(b)});
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundPlane(ScriptThread& t) {
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  int32_t n[4];
  // The four pictures are popped last, n[3] first. So a script pushes n0, n1, n2, n3, x, y, and
  // n[0] is the one pushed first.
  for (int i = 3; i >= 0; --i) n[i] = t.popInt();
  Background& bg = background(t, 3);
  // The view origin may equal the width or height, but may not go past them or below zero.
  if (x < 0 || y < 0 || x > bg.image().width || y > bg.image().height)
    raise_script_error(
        sjisf("背景（Sモード）に対して無効な表示座標 [ %d , %d ] が指定されました", x, y), t);
  for (int32_t i : n)
    if (!bg.usable(i))
      raise_script_error(sjisf("指定されたビットマップ [ %d , %d , %d , %d ] "
                               "のいずれかは存在しないか、背景には使用できません",
                               n[0], n[1], n[2], n[3]),
                         t);
  bg.setPictures({bg.ref(n[0]), bg.ref(n[1]), bg.ref(n[2]), bg.ref(n[3])});
  bg.setPlaneView(x, y);
  return kContinue;
}

int op_backgroundRule(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t vagueness = t.popInt();
  const int32_t rule = t.popInt();
  const int32_t b = t.popInt();
  const int32_t yb = t.popInt();
  const int32_t xb = t.popInt();
  const int32_t a = t.popInt();
  const int32_t ya = t.popInt();
  const int32_t xa = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 4);
  // Picture a only has to exist, with no size check. b may also be plain or none; otherwise it
  // only has to exist.
  if (!find(t, a)) raise_script_error(sjisf(kMissing, a), t);
  if (!isPlain(b) && !isNone(b) && !find(t, b)) raise_script_error(sjisf(kMissing, b), t);
  Background::Ref ruleRef;
  // With no rule bitmap, ruleRef keeps its default (number -1, serial -1). Otherwise the rule must
  // be a grayscale bitmap of the background's size.
  if (!isNone(rule)) {
    const ImageView* r = find(t, rule);
    if (!r) raise_script_error(sjisf(kMissing, rule), t);
    if (r->mode != kModeGray)
      raise_script_error(
          sjisf("指定されたビットマップ [ %d ] はグレイスケールではありません", rule), t);
    if (r->width != bg.image().width || r->height != bg.image().height)
      raise_script_error(
          sjisf("指定されたグレイスケールビットマップ [ %d ] は相応しくありません", rule), t);
    ruleRef = bg.ref(rule);
  }
  bg.setPictures({bg.ref(a), bg.ref(b)});
  bg.setRule(ruleRef, vagueness, xb, yb);
  // Calls DisplayObject's moveTo directly, bypassing Background's override, to store xa, ya as
  // picture A's position. xb and yb go to setRule instead.
  bg.DisplayObject::moveTo(xa, ya);
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundFrames(ScriptThread& t) {
  const int32_t level = t.popInt();
  const uint32_t array = t.pop();
  const int32_t count = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 5);
  // The count is checked before script memory is read, so at most 32 four-byte numbers (128 bytes)
  // are fetched from the array address.
  if (count < 2 || count > 32)
    raise_script_error(sjisf("無効なビットマップ数 [ %d ] が指定されました", count), t);
  const uint8_t* bytes = t.access(array, static_cast<uint32_t>(count) * 4);
  std::vector<int32_t> frames(static_cast<size_t>(count));
  std::memcpy(frames.data(), bytes, frames.size() * 4);
  bool allUsable = true;
  for (int32_t n : frames) allUsable = allUsable && bg.usable(n);
  if (!allUsable) {
    std::string text = "指定されたビットマップ [ ";
    // Every number but the last gets a trailing separator, and the last closes the bracket: frames
    // 5, 6, 7 give "5 , 6 , 7 ]" before the message tail. The whole text is converted once at the
    // end.
    for (size_t i = 0; i + 1 < frames.size(); ++i) text += strprintf("%d , ", frames[i]);
    text += strprintf("%d ] の中に無効もしくは背景として表示できないものが含まれています",
                      frames.back());
    raise_script_error(utf8ToCp932(text), t);
  }
  std::vector<Background::Ref> refs;
  for (int32_t n : frames) refs.push_back(bg.ref(n));
  bg.setPictures(std::move(refs));
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundWarp(ScriptThread& t) {
  const int32_t value = t.popInt();
  const int32_t level = t.popInt();
  const int32_t map2 = t.popInt();
  const int32_t map1 = t.popInt();
  const int32_t n = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 6);
  checkScreenPicture(t, bg, n);
  auto checkMap = [&](int32_t m) {
    const ImageView* v = find(t, m);
    if (!v) raise_script_error(sjisf(kMissing, m), t);
    if (v->mode != kModeVectorMap || v->width != bg.image().width || v->height != bg.image().height)
      raise_script_error(sjisf("指定されたビットマップ [ %d ] はベクトルマップではない、\n\n"
                               "或いはスクリーンサイズと一致していません",
                               m),
                         t);
  };
  checkMap(map1);
  // Only -1 means no second map, and then setWarp gets a default Ref. kNone is not treated as none
  // here and is checked like a real map.
  if (map2 != -1) checkMap(map2);
  bg.setPictures({bg.ref(n)});
  bg.setWarp(bg.ref(map1), map2 == -1 ? Background::Ref{} : bg.ref(map2), value);
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundGradation(ScriptThread& t) {
  const int32_t level = t.popInt();
  const int32_t type = t.popInt();
  const int32_t n = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 7);
  checkScreenPicture(t, bg, n);
  // Only gradation types 0 and 1 pass. The picture is checked first, so a bad picture is reported
  // before a bad type.
  if (type != 0 && type != 1)
    raise_script_error(sjisf("無効なグラデーションタイプ [ %d ] が指定されました", type), t);
  bg.setPictures({bg.ref(n)});
  bg.setGradient(type);
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundRipple(ScriptThread& t) {
  const int32_t level = t.popInt();
  const uint32_t ripple = t.pop();
  const uint32_t count = t.pop();
  const int32_t map = t.popInt();
  const int32_t n = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 8);
  checkScreenPicture(t, bg, n);
  const ImageView* m = find(t, map);
  if (!m)
    raise_script_error(sjisf("指定されたベクトル＆ディスタンスマップ [ %d ] は存在しません", map),
                       t);
  if (m->mode != kModeVectorDistance || m->width != bg.image().width ||
      m->height != bg.image().height)
    raise_script_error(sjisf("指定されたビットマップ [ %d ] "
                             "はベクトル＆ディスタンスマップではない、或いはスクリーンサイズとピク"
                             "セル数が一致していません",
                             map),
                       t);
  if (count == 0)
    raise_script_error(sjisf("無効なディスタンスの最大値 [ %d ] が指定されました", count), t);
  bg.setPictures({bg.ref(n)});
  // Calls the base setLevel, not Background's override. It runs before setRipple, so the level is
  // already stored when the ripple is fitted.
  bg.DisplayObject::setLevel(level);
  const int fit = bg.setRipple(bg.ref(map), count, ripple);
  // setRipple's result picks the message. A bad or unregistered number gives the not-registered
  // error; any other non-Ok value gives the does-not-fit error. The pictures and level are already
  // stored when either is raised.
  if (fit == kRippleBadNumber || fit == kRippleNotRegistered)
    raise_script_error(sjisf("指定された波紋 [ %d ] は登録されていません", ripple), t);
  if (fit != kRippleOk)
    raise_script_error(
        sjisf("指定された波紋 [ %d ] はベクトル＆ディスタンスマップ [ %d ] に適合しません", ripple,
              map),
        t);
  return kContinue;
}

int op_backgroundZoom(ScriptThread& t) {
  const int32_t height = t.popInt();
  const int32_t width = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t n = t.popInt();
  // Zoom and rotation take no effect level, so they skip checkEffectLevel. Their picture only has
  // to exist, with no size check.
  Background& bg = background(t, 9);
  if (!find(t, n)) raise_script_error(sjisf(kMissing, n), t);
  // A view smaller than 2 x 2 is refused; x and y are not range-checked here.
  if (width < 2 || height < 2)
    raise_script_error(sjisf("無効な参照範囲 [ %d , %d ] が指定されました", width, height), t);
  bg.setPictures({bg.ref(n)});
  bg.setZoomView(x, y, width, height);
  return kContinue;
}

int op_backgroundRotation(ScriptThread& t) {
  const int32_t angle = t.popInt();
  const int32_t scale = t.popInt();
  const int32_t n = t.popInt();
  Background& bg = background(t, 10);
  if (!find(t, n)) raise_script_error(sjisf(kMissing, n), t);
  // Only a zero scale is refused; any angle and any other scale pass.
  if (scale == 0) raise_script_error(sjisf("無効な伸縮倍率 [ %d ] が指定されました", scale), t);
  bg.setPictures({bg.ref(n)});
  bg.setRotation(scale, angle);
  return kContinue;
}

int op_backgroundMosaic(ScriptThread& t) {
  const int32_t link = t.popInt();
  const int32_t level = t.popInt();
  const int32_t style = t.popInt();
  const int32_t back = t.popInt();
  const int32_t front = t.popInt();
  checkEffectLevel(t, level);
  Background& bg = background(t, 11);
  if (!bg.usable(front))
    raise_script_error(
        sjisf("指定された表側ビットマップ [ %d ] は存在しないか、背景には使用できません", front),
        t);
  if (!isPlain(back) && !bg.usable(back))
    raise_script_error(
        sjisf("指定された裏側ビットマップ [ %d ] は存在しないか、背景には使用できません", back), t);
  // Style 0 is the only one accepted, and link must be 0 or 1. Both are checked after the
  // pictures.
  if (style != 0) raise_script_error(sjisf("無効なスタイル [ %d ] が指定されました", style), t);
  if (link != 0 && link != 1)
    raise_script_error(sjisf("無効な連動状態 [ %d ] が指定されました", link), t);
  bg.setPictures({bg.ref(front), bg.ref(back)});
  bg.setMosaic(style, link);
  bg.setLevel(level);
  return kContinue;
}

int op_backgroundShow(ScriptThread& t) {
  const int32_t source = t.popInt();
  const int32_t show = t.popInt();
  // Goes to the current background without useType, so the type does not change here.
  engineOf(t).display->background().setShowAndSource(show, source);
  return kContinue;
}

}  // namespace orv
