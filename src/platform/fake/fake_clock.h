#pragma once
// A virtual clock for tests and reproducible headless runs: time moves only when the engine
// sleeps or the owner advances it.

#include "platform/clock.h"

namespace orv {

class FakeClock : public Clock {
 public:
  uint32_t nowMs() override { return now_; }
  void sleepMs(uint32_t ms) override { now_ += ms; }
  LocalTime localTime() override { return time_; }

  void advance(uint32_t ms) { now_ += ms; }
  void setNow(uint32_t ms) { now_ = ms; }
  void setLocalTime(const LocalTime& t) { time_ = t; }

 private:
  uint32_t now_ = 0;
  LocalTime time_{2000, 1, 6, 1, 0, 0, 0, 0};
};

}  // namespace orv
