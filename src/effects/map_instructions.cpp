// The map instructions: vector-map generators ($91 10..15), ripple registration ($92 00) and
// the vector & distance maps ($92 10, 11).

#include "base/text_encoding.h"
#include "effects/effects_ops.h"
#include "effects/maps.h"
#include "engine/engine.h"
#include "graphics/bitmap_store.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The output map, checked for existence, then for its pixel mode and a non-zero size.
const ImageView& outputMap(ScriptThread& t, int32_t n, int32_t mode) {
  // Looks up bitmap n; a missing bitmap is reported before its mode or size is checked.
  const ImageView* v = engineOf(t).bitmaps.view(n);
  if (!v) raise_script_error(sjisf("指定された出力先ビットマップ [ %d ] は存在しません", n), t);
  if (!mapFits(*v, mode)) {
    // The message names the kind of map asked for: a vector map for kModeVectorMap, a vector &
    // distance map for any other mode.
    if (mode == kModeVectorMap)
      raise_script_error(sjisf("指定された出力先ビットマップ [ %d ] はベクトルマップではない、\n\n"
                               "若しくは無効なピクセル数のベクトルマップです",
                               n),
                         t);
    raise_script_error(sjisf("指定された出力先ビットマップ [ %d ] はベクトル＆ディスタンスマップ"
                             "ではない、\n\n若しくは無効なピクセル数のベクトル＆ディスタンスマップ"
                             "です",
                             n),
                       t);
  }
  return *v;
}

}  // namespace

int op_zoomMap(ScriptThread& t) {
  // The script pushes bitmap, x, y, width and height; the map is checked before the zero range, so
  // a bad bitmap is reported first.
  const uint32_t height = t.pop();
  const uint32_t width = t.pop();
  const uint32_t y = t.pop();
  const uint32_t x = t.pop();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorMap);
  if (width == 0 || height == 0)
    raise_script_error(sjisf("無効な伸縮範囲 [ %d , %d ] が指定されました", width, height), t);
  zoomMap(map, x, y, width, height);
  return kContinue;
}

int op_scatterMap(ScriptThread& t) {
  const int32_t radius = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorMap);
  // The draws come from the engine's shared generator, whose sequence runs on across calls, so two
  // scatters in a row differ.
  scatterMap(map, radius, engineOf(t).effects.random());
  return kContinue;
}

int op_circularWaveMap(ScriptThread& t) {
  // Popped unsigned; a zero period is rejected here, and circularWaveMap would also return on it
  // without writing.
  const uint32_t amplitude = t.pop();
  const uint32_t phase = t.pop();
  const uint32_t period = t.pop();
  const int32_t cy = t.popInt();
  const int32_t cx = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorMap);
  if (period == 0) raise_script_error(sjisf("無効な波紋の周期 [ %d ] が指定されました", period), t);
  circularWaveMap(map, cx, cy, period, phase, amplitude);
  return kContinue;
}

int op_polarMap(ScriptThread& t) {
  const int32_t depth = t.popInt();
  const int32_t tilt = t.popInt();
  const int32_t cy = t.popInt();
  const int32_t cx = t.popInt();
  const int32_t n = t.popInt();
  // No operand is checked; a tilt whose cosine is not positive gives an all-zero map.
  polarMap(outputMap(t, n, kModeVectorMap), cx, cy, tilt, depth);
  return kContinue;
}

int op_sphericalBendMap(ScriptThread& t) {
  const int32_t radius = t.popInt();
  const int32_t angle = t.popInt();
  const int32_t cy = t.popInt();
  const int32_t cx = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorMap);
  if (angle == 0 || radius == 0)
    raise_script_error(
        sjisf("無効な湾曲角度 [ %d ] 、或いは半径 [ %d ] が指定されました", angle, radius), t);
  sphericalBendMap(map, cx, cy, angle, radius);
  return kContinue;
}

int op_lensMap(ScriptThread& t) {
  const int32_t radius = t.popInt();
  const int32_t curvature = t.popInt();
  const int32_t cy = t.popInt();
  const int32_t cx = t.popInt();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorMap);
  // A zero curvature is rejected before lensMap divides 2^30 by it; lensMap repeats the check.
  if (curvature == 0 || radius == 0)
    raise_script_error(
        sjisf("無効な湾曲度 [ %d ] 、或いは半径 [ %d ] が指定されました", curvature, radius), t);
  lensMap(map, cx, cy, curvature, radius);
  return kContinue;
}

int op_registerRipple(ScriptThread& t) {
  const uint32_t count = t.pop();
  const uint32_t spacing = t.pop();
  const int32_t amplitude = t.popInt();
  const uint32_t samples = t.pop();
  const uint32_t k = t.pop();
  // Checked here so a bad number gets its own message; registerTable would only return false.
  if (k >= RippleTables::kSlots)
    raise_script_error(sjisf("無効な波紋番号 [ %d ] が指定されました", k), t);
  // A false result, from the size limits or a failed allocation, raises one error for both; either
  // way the slot's old table stays.
  if (!engineOf(t).effects.ripples.registerTable(k, samples, amplitude, spacing, count))
    raise_script_error(sjisf("何らかの要因によりメモリが確保できません"), t);
  return kContinue;
}

int op_radialDistanceMap(ScriptThread& t) {
  const uint32_t period = t.pop();
  const int32_t cy = t.popInt();
  const int32_t cx = t.popInt();
  const uint32_t type = t.pop();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorDistance);
  // The type is popped unsigned, so a negative operand arrives as a large value and is rejected
  // like any type above 1.
  if (type > 1) raise_script_error(sjisf("無効な波紋タイプ [ %d ] が指定されました", type), t);
  radialDistanceMap(map, static_cast<int32_t>(type), cx, cy, period);
  return kContinue;
}

int op_straightDistanceMap(ScriptThread& t) {
  const uint32_t type = t.pop();
  const int32_t n = t.popInt();
  const ImageView& map = outputMap(t, n, kModeVectorDistance);
  // Types 0..3 choose the direction (horizontal for 0 and 2) and whether the distance follows the
  // row (0 and 3) or the column.
  if (type > 3) raise_script_error(sjisf("無効な振動タイプ [ %d ] が指定されました", type), t);
  straightDistanceMap(map, static_cast<int32_t>(type));
  return kContinue;
}

}  // namespace orv
