#pragma once
// Object motions: waits that move, fade and morph a display object step by step while the
// script thread that asked for them waits.
//
// A motion runs n steps of `interval` ms from its start values to its targets. Each poll applies
// the steps whose deadlines have passed (at most `catchUp` per poll when that is non-zero) and
// recomposes the object around the change. When the last step's interval has also passed, the
// motion pushes the achieved rate and the end reason (0 ran to the end, 1 skipped or ended
// early) and the thread resumes. With waits switched off it ends at once where it stands, with
// end reason -1 unless it had already finished.

#include <cstdint>
#include <utility>
#include <vector>

#include "script/wait_object.h"

namespace orv {

class DisplayManager;

struct MotionSetup {
  uint32_t handle = 0;
  bool movePosition = false;
  int32_t x = 0, y = 0;
  int32_t positionCurve = 0;
  int32_t level = 0;
  int32_t levelCurve = 0;
  bool morph = false;
  int32_t value = 0;
  int32_t duration = 0;
  int32_t rate = 1;
  int32_t catchUp = 0;
  int32_t skip = 0;
  int32_t priority = 0;
  // Path motions: the curve passes through the via point.
  bool path = false;
  int32_t viaX = 0, viaY = 0;
};

// The fraction 0..65536 of a position curve at step h of n (16.16), for 0 <= h <= n <=
// INT32_MAX.
int32_t positionFraction(int32_t curve, int64_t h, int64_t n);
// The fraction 0..65536 of a level curve at step h of n, for 0 <= h <= n <= INT32_MAX.
int32_t levelFraction(int32_t curve, int64_t h, int64_t n);

// A path of n steps from (x0, y0) through the via point to the target: the x values spread
// evenly, y on the natural cubic spline in x; knots that share an x fall back to straight
// lines. Points are computed when asked for, so a path of any step count holds no table.
class PathCurve {
 public:
  PathCurve() = default;
  PathCurve(int32_t x0, int32_t y0, int32_t viaX, int32_t viaY, int32_t x1, int32_t y1, int32_t n);
  // Point i of 0..n.
  std::pair<int32_t, int32_t> point(int32_t i) const;

 private:
  int32_t x0_ = 0, y0_ = 0, n_ = 1;
  // Distances from the start; along x mirrored (sign -1) when the target lies to the left.
  double sign_ = 1.0, a_ = 0.0, b_ = 0.0, yv_ = 0.0, yt_ = 0.0;
  double h0_ = 0.0, h1_ = 0.0, m1_ = 0.0;
  bool spline_ = false;
};

// The n + 1 points of a PathCurve, for callers that want them all.
std::vector<std::pair<int32_t, int32_t>> pathPoints(int32_t x0, int32_t y0, int32_t viaX,
                                                    int32_t viaY, int32_t x1, int32_t y1,
                                                    int32_t n);

class ObjectControl : public WaitObject {
 public:
  // The object must exist; set-up shows and invalidates it.
  ObjectControl(ScriptThread& owner, DisplayManager& display, const MotionSetup& setup);
  ~ObjectControl() override;

  int poll() override;
  void handleEvent(uint32_t a, uint32_t b, uint32_t c) override;

  int32_t steps() const { return n_; }
  uint32_t interval() const { return interval_; }

 private:
  // Applies the due steps; true when the object changed.
  bool applyStep();
  bool checkSkip();

  DisplayManager& display_;
  MotionSetup s_;
  int32_t n_ = 1, h_ = 0;
  uint32_t interval_ = 0;
  int32_t appliedPolls_ = 0;
  int32_t x0_ = 0, y0_ = 0, dx_ = 0, dy_ = 0;
  int32_t level0_ = 0, dLevel_ = 0;
  int32_t value0_ = 0, dValue_ = 0;
  int32_t lastX_ = INT32_MIN, lastY_ = INT32_MIN, lastLevel_ = -1, lastValue_ = -1;
  bool finished_ = false;
  int32_t endReason_ = -1;
  bool endEarly_ = false;
  bool skipPending_ = false;
  PathCurve path_;
  // Skip state: level, and what the previous poll saw.
  bool skipEnabled_ = false;
  uint32_t skipLevel_ = 0;
  uint32_t mousePresses_ = 0, keyPresses_ = 0;
  bool mouseCheck_ = false, keyCheck_ = false;
};

}  // namespace orv
