#pragma once
// The 15-bit generator behind the system group's random numbers: a seedable linear
// congruential generator giving 0..32767. Scripts may rely on one seed giving one sequence
// within a build, nothing more.

#include <cstdint>

namespace orv {

class RuntimeRandom {
 public:
  void seed(uint32_t seed) { state_ = seed; }
  uint32_t next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

}  // namespace orv
