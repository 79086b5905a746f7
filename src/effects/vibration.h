#pragma once
// The screen vibration: for a number of cycles the composed screen is shown shifted
// horizontally, vertically, diagonally or towards random points, with an amplitude that decays
// after every cycle, while the calling thread waits.
//
// VibrationMotion is the arithmetic alone (positions in 1/4096 pixel, one step per frame);
// Vibration is the thread's wait that steps it on a fixed deadline grid and shows the screen
// picture at the offsets. While a vibration exists the surface's own presentation is held off.

#include <cstdint>
#include <functional>

#include "script/wait_object.h"

namespace orv {

class Engine;

struct VibrationParams {
  int32_t pattern = 0;  // 0 horizontal, 1 vertical, 2 diagonal, 3 random points
  int32_t amplitude = 0;
  int32_t frequency = 1;
  int32_t repeat = 1;
  int32_t decay = 0;
  int32_t frameRate = 1;
  bool stopOnInput = false;
};

class VibrationMotion {
 public:
  // Draws a 15-bit pseudo-random value.
  using Random15 = std::function<uint32_t()>;

  VibrationMotion(const VibrationParams& p, Random15 random);

  // One frame: the offset in whole pixels. ended() tells whether it was the last.
  void step(int32_t& x, int32_t& y);
  bool ended() const { return cycle_ >= params_.repeat; }
  int64_t amplitude() const { return amplitude_; }
  int64_t position() const { return position_; }
  int32_t framesPerCycle() const { return frames_; }

 private:
  int64_t randomAverage();

  VibrationParams params_;
  Random15 random_;
  int64_t amplitude_;
  int32_t frames_;
  int64_t position_ = 0, step_ = 0;
  int32_t frame_ = 0, cycle_ = 0;
  int64_t prevX_ = 0, prevY_ = 0, nextX_ = 0, nextY_ = 0;
};

class Vibration : public WaitObject {
 public:
  Vibration(ScriptThread& owner, Engine& engine, const VibrationParams& params);
  ~Vibration() override;
  int poll() override;

 private:
  int end();

  Engine& engine_;
  VibrationParams params_;
  VibrationMotion motion_;
  bool active_ = true;
  uint32_t activityAtStart_ = 0;
  uint32_t interval_;
};

// Checks the operands of $B0 08 and starts the vibration as the thread's wait.
int op_vibrate(ScriptThread& t);

}  // namespace orv
