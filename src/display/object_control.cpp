#include "display/object_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "engine/engine.h"
#include "input/input_model.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Angles here are in 1/256 degree.
double radians(int64_t angle256) {
  return static_cast<double>(angle256) * std::numbers::pi / (180.0 * 256.0);
}

int32_t truncate(double v) { return static_cast<int32_t>(v); }

int32_t linear(int64_t h, int64_t n) { return static_cast<int32_t>((h << 16) / n); }

// p * 65536 / q (integer division) for p <= q < 2^63, by long division one bit at a time:
// the product itself passes 64 bits once p reaches 2^47, the square of about 11.9 million
// steps.
int32_t scaledRatio(uint64_t p, uint64_t q) {
  uint64_t quotient = p / q, rest = p % q;
  for (int bit = 0; bit < 16; ++bit) {
    rest <<= 1;  // rest < q < 2^63, so this cannot overflow
    quotient <<= 1;
    if (rest >= q) {
      rest -= q;
      quotient |= 1;
    }
  }
  return static_cast<int32_t>(quotient);
}

// Masks the skip watches: the left button; the wheel towards the user, the confirm keys and
// the Down key.
constexpr uint32_t kSkipMouseMask = kActionLeftButton;
constexpr uint32_t kSkipKeyMask = kActionWheelTowards | kActionConfirm | kActionDown;

}  // namespace

int32_t positionFraction(int32_t curve, int64_t h, int64_t n) {
  switch (curve) {
    case 1: return 65536 - truncate((std::cos(radians(h * 46080 / n)) + 1.0) * 32768.0);
    case 2: return truncate(std::sin(radians(h * 23040 / n)) * 65536.0);
    case 3: return 65536 - truncate(std::cos(radians(h * 23040 / n)) * 65536.0);
    default: return linear(h, n);
  }
}

int32_t levelFraction(int32_t curve, int64_t h, int64_t n) {
  switch (curve) {
    case 1: return positionFraction(1, h, n);
    case 2: {
      const auto hu = static_cast<uint64_t>(h), nu = static_cast<uint64_t>(n);
      return scaledRatio(hu * hu, nu * nu);
    }
    case 3: {
      const auto du = static_cast<uint64_t>(n - h), nu = static_cast<uint64_t>(n);
      return 65536 - scaledRatio(du * du, nu * nu);
    }
    default: return linear(h, n);
  }
}

PathCurve::PathCurve(int32_t x0, int32_t y0, int32_t viaX, int32_t viaY, int32_t x1, int32_t y1,
                     int32_t n)
    : x0_(x0), y0_(y0), n_(n) {
  sign_ = x1 < x0 ? -1.0 : 1.0;
  a_ = sign_ * (static_cast<double>(viaX) - x0);
  b_ = sign_ * (static_cast<double>(x1) - x0);
  yv_ = static_cast<double>(viaY) - y0;
  yt_ = static_cast<double>(y1) - y0;
  h0_ = a_;
  h1_ = b_ - a_;
  spline_ = h0_ > 0 && h1_ > 0;
  // Natural spline through three knots: only the middle second derivative is free.
  m1_ = spline_ ? 3.0 * ((yt_ - yv_) / h1_ - yv_ / h0_) / (h0_ + h1_) : 0.0;
}

std::pair<int32_t, int32_t> PathCurve::point(int32_t i) const {
  const int32_t n = n_;
  double px, py;
  if (spline_) {
    px = b_ * i / n;
    if (px <= a_) {
      const double t = px;
      py = m1_ * t * t * t / (6.0 * h0_) + (yv_ / h0_ - m1_ * h0_ / 6.0) * t;
    } else {
      const double t = px - a_, r = b_ - px;
      py = m1_ * r * r * r / (6.0 * h1_) + (yv_ / h1_ - m1_ * h1_ / 6.0) * r + (yt_ / h1_) * t;
    }
  } else {
    // Start, via and target joined by straight lines, half the steps each.
    const int32_t half = std::max(1, n / 2);
    if (i <= half) {
      px = a_ * i / half;
      py = yv_ * i / half;
    } else {
      const int32_t rest = std::max(1, n - half);
      px = a_ + (b_ - a_) * (i - half) / rest;
      py = yv_ + (yt_ - yv_) * (i - half) / rest;
    }
  }
  return {static_cast<int32_t>(x0_ + static_cast<int64_t>(std::trunc(sign_ * px))),
          static_cast<int32_t>(y0_ + static_cast<int64_t>(std::trunc(py)))};
}

std::vector<std::pair<int32_t, int32_t>> pathPoints(int32_t x0, int32_t y0, int32_t viaX,
                                                    int32_t viaY, int32_t x1, int32_t y1,
                                                    int32_t n) {
  const PathCurve curve(x0, y0, viaX, viaY, x1, y1, n);
  std::vector<std::pair<int32_t, int32_t>> out;
  out.reserve(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) out.push_back(curve.point(i));
  return out;
}

ObjectControl::ObjectControl(ScriptThread& owner, DisplayManager& display, const MotionSetup& setup)
    : WaitObject(owner), display_(display), s_(setup) {
  DisplayObject* o = display_.resolve(s_.handle);
  const int64_t steps = int64_t{s_.duration} * s_.rate / 1000;
  n_ = static_cast<int32_t>(std::clamp<int64_t>(steps, 1, INT32_MAX - 1));
  interval_ = n_ > 1 ? static_cast<uint32_t>(1000 / s_.rate) : static_cast<uint32_t>(s_.duration);
  o->position(x0_, y0_);
  level0_ = o->level();
  value0_ = o->value();
  const int32_t tx = s_.movePosition ? s_.x : x0_, ty = s_.movePosition ? s_.y : y0_;
  dx_ = static_cast<int32_t>(static_cast<uint32_t>(tx) - static_cast<uint32_t>(x0_));
  dy_ = static_cast<int32_t>(static_cast<uint32_t>(ty) - static_cast<uint32_t>(y0_));
  dLevel_ = s_.level - level0_;
  dValue_ = s_.morph ? s_.value - value0_ : 0;
  if (s_.path) path_ = PathCurve(x0_, y0_, s_.viaX, s_.viaY, s_.x, s_.y, n_);
  o->setShown(1);
  o->invalidate();
  setDeadline(interval_);
  if (s_.skip) {
    Engine& e = engineOf(owner);
    skipEnabled_ = true;
    skipLevel_ = scriptLayerLevel(static_cast<uint32_t>(s_.priority));
    e.input.addScriptLayers(skipLevel_);
    mousePresses_ = e.input.totalPresses(kSkipMouseMask);
    keyPresses_ = e.input.totalPresses(kSkipKeyMask);
    mouseCheck_ = e.input.mouseCheck(skipLevel_);
    keyCheck_ = e.input.keyboardCheck(skipLevel_);
  }
}

ObjectControl::~ObjectControl() {
  if (skipEnabled_) engineOf(owner_).input.removeScriptLayers(skipLevel_);
}

void ObjectControl::handleEvent(uint32_t a, uint32_t b, uint32_t) {
  if (a == 1 && (b != 0 || skipEnabled_)) endEarly_ = true;
}

bool ObjectControl::checkSkip() {
  Engine& e = engineOf(owner_);
  InputModel& in = e.input;
  const uint32_t mouse = in.totalPresses(kSkipMouseMask), keys = in.totalPresses(kSkipKeyMask);
  const bool mouseNow = in.mouseCheck(skipLevel_), keyNow = in.keyboardCheck(skipLevel_);
  const bool trigger = (mouseNow && mouseCheck_ && mouse != mousePresses_) ||
                       (keyNow && keyCheck_ && keys != keyPresses_) || in.skipHeld() != 0;
  mousePresses_ = mouse;
  keyPresses_ = keys;
  mouseCheck_ = mouseNow;
  keyCheck_ = keyNow;
  if (trigger) in.actionMask(skipLevel_, skipLevel_);
  return trigger;
}

bool ObjectControl::applyStep() {
  Clock& clock = engineOf(owner_).clock();
  if (deadlinePassed() && h_ < n_) {
    // Every step whose deadline has passed is due; counted at once rather than one interval
    // at a time, so that a motion of any step count costs the same per poll.
    const uint32_t now = clock.nowMs();
    const uint32_t behind = now - deadline_;  // below 2^31 while the deadline has passed
    int64_t due;
    if (interval_ == 0) {
      due = INT64_MAX;  // the deadline never moves on
    } else if (interval_ <= 0x80000000u) {
      due = behind / interval_ + 1;
    } else {
      // An interval above 2^31 moves the 32-bit deadline back by 2^32 - interval; it stays
      // passed until the distance reaches 2^31.
      due = (0x7FFFFFFFu - behind) / (0u - interval_) + 1;
    }
    int64_t advance = std::min<int64_t>(due, n_ - h_);
    const bool limited = s_.catchUp > 0 && advance >= s_.catchUp && due > s_.catchUp;
    if (limited) advance = s_.catchUp;
    h_ += static_cast<int32_t>(advance);
    deadline_ += static_cast<uint32_t>(static_cast<uint64_t>(advance) * interval_);
    // Still behind after the catch-up limit: resynchronise instead of racing to catch up.
    if (limited) deadline_ = now + interval_;
  }
  const bool toTarget = skipPending_ || endEarly_ || h_ >= n_;
  if (skipPending_ || endEarly_) h_ = n_;
  int32_t x, y, level, value;
  if (toTarget) {
    if (s_.path) {
      x = s_.x;
      y = s_.y;
    } else {
      x = static_cast<int32_t>(static_cast<uint32_t>(x0_) + static_cast<uint32_t>(dx_));
      y = static_cast<int32_t>(static_cast<uint32_t>(y0_) + static_cast<uint32_t>(dy_));
    }
    level = level0_ + dLevel_;
    value = value0_ + dValue_;
  } else {
    const int32_t f = positionFraction(s_.positionCurve, h_, n_);
    if (s_.path) {
      const int64_t index = std::clamp<int64_t>((int64_t{n_} + 1) * f >> 16, 0, n_);
      std::tie(x, y) = path_.point(static_cast<int32_t>(index));
      level = static_cast<int32_t>(level0_ + int64_t{h_} * dLevel_ / n_);
    } else {
      x = static_cast<int32_t>(x0_ + (int64_t{dx_} * f >> 16));
      y = static_cast<int32_t>(y0_ + (int64_t{dy_} * f >> 16));
      const int32_t g = levelFraction(s_.levelCurve, h_, n_);
      level = static_cast<int32_t>(level0_ + (int64_t{dLevel_} * g >> 16));
    }
    value = static_cast<int32_t>(value0_ + int64_t{dValue_} * h_ / n_);
  }
  if (x == lastX_ && y == lastY_ && level == lastLevel_ && value == lastValue_) return false;
  DisplayObject* o = display_.resolve(s_.handle);
  o->invalidate();
  o->moveTo(x, y);
  o->setLevel(level);
  if (!s_.path) o->setValue(value);
  o->invalidate();
  lastX_ = x, lastY_ = y, lastLevel_ = level, lastValue_ = value;
  return true;
}

int ObjectControl::poll() {
  if (!display_.resolve(s_.handle))
    raise_script_error(sjisf("オブジェクト制御中にハンドルが削除されました"), owner_);
  processEvents();
  if (skipEnabled_ && checkSkip()) skipPending_ = true;
  const bool waits = mayContinue();
  // With waits switched off no further step is applied: the object stays where the motion
  // left it and, unless the motion had already finished, the end reason stays -1.
  if (!finished_ && waits) {
    if (deadlinePassed() || skipPending_ || endEarly_) {
      const bool changed = applyStep();
      ++appliedPolls_;
      if (h_ >= n_) {
        finished_ = true;
        endReason_ = (skipPending_ || endEarly_) ? 1 : 0;
      }
      if (changed) display_.refreshAfterChange();
    }
  }
  if (!waits || (finished_ && deadlinePassed())) {
    owner_.push(static_cast<uint32_t>(int64_t{appliedPolls_} * s_.rate / n_));
    owner_.push(static_cast<uint32_t>(endReason_));
    return 1;
  }
  return 0;
}

}  // namespace orv
