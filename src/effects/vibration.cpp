/*
 * Shakes the shown screen picture while a script thread waits. op_vibrate checks seven popped
 * operands and installs a Vibration, which holds off the surface's own presentation while it
 * exists and, with stopOnInput, adds a top input layer. Each poll past its deadline moves the
 * deadline one interval on, takes the next offset from VibrationMotion and shows the picture
 * there. This goes on until repeat cycles have run or input arrives.
 */
#include "effects/vibration.h"

#include <memory>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The input layer level above every other.
constexpr uint32_t kTopLevel = 0xFFFFFFFFu;

}  // namespace

// amplitude_ is the operand times 2048 in 1/4096 pixel, so the offset swings half the operand each
// way: 8 gives 16384, or 4 pixels. frames_ is frames per cycle, so 60 / 4 gives 15.
VibrationMotion::VibrationMotion(const VibrationParams& p, Random15 random)
    : params_(p),
      random_(std::move(random)),
      // In 64 bits: operands up to 2^24 pixels would pass the int32 range here and in A * 4.
      amplitude_(int64_t{p.amplitude & 0xFFFFFF} * 2048),
      frames_(p.frequency > 0 ? p.frameRate / p.frequency : 1) {
  // A frame rate below the frequency would give 0 frames; at least 1 keeps the divisions by
  // frames_ in step defined.
  if (frames_ < 1) frames_ = 1;
}

// The mean of eight draws, each a 30-bit value reduced into 0..amplitude_. step calls this only
// while amplitude_ is positive, so the modulus is at least 2.
int64_t VibrationMotion::randomAverage() {
  int64_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t first = random_() & 0x7FFF, second = random_() & 0x7FFF;
    sum += static_cast<int64_t>(first << 15 | second) % (amplitude_ + 1);
  }
  return sum >> 3;
}

void VibrationMotion::step(int32_t& x, int32_t& y) {
  if (frame_ == 0) {
    // The position covers four amplitudes a cycle, going 0 to +A to -A and back to 0: 16384 over
    // 15 frames gives a step of 4369.
    step_ = amplitude_ * 4 / frames_;
    position_ = 0;
    // The last cycle's target becomes this cycle's start, so the random pattern moves on without a
    // jump.
    prevX_ = nextX_, prevY_ = nextY_;
    if (params_.pattern == 3) {
      nextX_ = nextY_ = 0;
      if (amplitude_ > 0) {
        const int64_t u = randomAverage(), v = randomAverage();
        switch (cycle_ & 3) {
          case 0: nextX_ = u, nextY_ = -v; break;
          case 1: nextX_ = u, nextY_ = v; break;
          case 2: nextX_ = -u, nextY_ = v; break;
          default: nextX_ = -u, nextY_ = -v; break;
        }
      }
    }
  }
  position_ += step_;
  // An overshoot folds back off the bound and reverses direction: with A 16384, 13107 + 4369 =
  // 17476 becomes 32768 - 17476 = 15292.
  if (position_ > amplitude_ || position_ < -amplitude_) step_ = -step_;
  if (position_ > amplitude_) position_ = 2 * amplitude_ - position_;
  if (position_ < -amplitude_) position_ = -position_ - 2 * amplitude_;

  const int32_t p = params_.pattern;
  int64_t ox = (p == 0 || p == 2) ? position_ : 0;
  int64_t oy = (p == 1 || p == 2) ? position_ : 0;
  if (p == 3) {
    ox += prevX_ + (nextX_ - prevX_) * frame_ / frames_;
    oy += prevY_ + (nextY_ - prevY_) * frame_ / frames_;
  }
  x = static_cast<int32_t>(ox >> 12);
  y = static_cast<int32_t>(oy >> 12);

  // Decay is a percentage per completed cycle: 25 turns 16384 into 12288.
  if (++frame_ >= frames_) {
    frame_ = 0;
    // Decays outside 0..100 are not refused; 128 bits and a bound keep them defined.
    const __int128 next = static_cast<__int128>(100 - int64_t{params_.decay}) * amplitude_ / 100;
    constexpr int64_t kBound = int64_t{1} << 40;
    amplitude_ = next > kBound ? kBound : next < -kBound ? -kBound : static_cast<int64_t>(next);
    ++cycle_;
  }
}

// interval_ is whole milliseconds, so a frame rate of 60 steps every 16 ms; deadline_ starts at
// the construction time.
Vibration::Vibration(ScriptThread& owner, Engine& engine, const VibrationParams& params)
    : WaitObject(owner),
      engine_(engine),
      params_(params),
      motion_(params, [&engine] { return engine.effects.nextRandom(); }),
      // At least 1 ms: above 1000 steps a second every step would count as behind.
      interval_(std::max<uint32_t>(1000u / static_cast<uint32_t>(params.frameRate), 1u)) {
  engine_.surface.setPresentationFree(false);
  if (params_.stopOnInput) {
    engine_.input.addScriptLayers(kTopLevel);
    engine_.input.actionMask(kTopLevel, kTopLevel);
    activityAtStart_ = engine_.shell.inputActivity;
  }
  deadline_ = engine_.clock().nowMs();
}

// Undoes the constructor in reverse order: the input layers first, then presentation.
Vibration::~Vibration() {
  if (params_.stopOnInput) {
    engine_.input.removeScriptLayers(kTopLevel);
    engine_.input.actionMask(kTopLevel, kTopLevel);
  }
  engine_.surface.setPresentationFree(true);
}

int Vibration::end() {
  active_ = false;
  engine_.surface.presentWhole();
  return 1;
}

// Once ended, a poll presents the whole surface and returns 1 only when the machine's waits are
// off; otherwise it returns 0.
int Vibration::poll() {
  const bool waits = owner_.machine().waitsEnabled;
  if (!active_) {
    if (waits) return 0;
    engine_.surface.presentWhole();
    return 1;
  }
  if (params_.stopOnInput && engine_.shell.inputActivity != activityAtStart_) return end();
  if (deadlinePassed()) {
    deadline_ += interval_;
    int32_t x = 0, y = 0;
    motion_.step(x, y);
    // A vibration that fell behind catches up without showing the steps it is late for.
    if (!deadlinePassed()) engine_.surface.showImage(x, y, engine_.surface.view());
    if (motion_.ended()) return end();
  }
  if (waits) return 0;
  engine_.surface.presentWhole();
  return 1;
}

int op_vibrate(ScriptThread& t) {
  VibrationParams p;
  p.stopOnInput = t.popInt() != 0;
  p.frameRate = t.popInt();
  p.decay = t.popInt();
  p.repeat = t.popInt();
  p.frequency = t.popInt();
  p.amplitude = t.popInt();
  p.pattern = t.popInt();
  // The unsigned cast rejects negative patterns along with those above 3.
  if (static_cast<uint32_t>(p.pattern) > 3)
    raise_script_error(sjisf("無効な振動パターン [ %d ] が指定されました", p.pattern), t);
  if (p.frequency <= 0)
    raise_script_error(sjisf("無効な周波数 [ %d ] が指定されました", p.frequency), t);
  if (p.repeat <= 0)
    raise_script_error(sjisf("無効な繰り返し回数 [ %d ] が指定されました", p.repeat), t);
  if (p.frameRate <= 0)
    raise_script_error(sjisf("無効なフレームレート [ %d ] が指定されました", p.frameRate), t);
  // An equal frame rate is allowed and gives one frame per cycle.
  if (p.frameRate < p.frequency)
    raise_script_error(sjisf("無効なフレームレート [ %d ] が指定されました\n\n"
                             "フレームレートは周波数より高くなければなりません",
                             p.frameRate),
                       t);
  t.installWait(std::make_unique<Vibration>(t, engineOf(t), p));
  return kWaitInstalled;
}

}  // namespace orv
