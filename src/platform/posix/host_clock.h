#pragma once
// Clocks for the engine program: the host's monotonic clock, and a virtual clock for
// reproducible runs that moves only by whole frames and by the sleeps asked of it. Either may
// report a fixed local time that advances with its own milliseconds.

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace orv {

// Parses "YYYY-MM-DDTHH:MM:SS"; none when malformed.
std::optional<LocalTime> parseLocalTime(const char* text);
// `start` moved on by ms milliseconds, weekday included.
LocalTime advanceLocalTime(const LocalTime& start, uint32_t ms);

class HostClock : public Clock {
 public:
  HostClock();
  uint32_t nowMs() override;
  void sleepMs(uint32_t ms) override;
  LocalTime localTime() override;
  void setFixedTime(const LocalTime& t) { fixed_ = t; }

 private:
  std::chrono::steady_clock::time_point start_;
  std::optional<LocalTime> fixed_;
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(uint32_t stepMs = 4) : step_(stepMs) {}
  uint32_t nowMs() override { return now_; }
  void sleepMs(uint32_t ms) override { now_ += ms; }
  LocalTime localTime() override;
  void setFixedTime(const LocalTime& t) { fixed_ = t; }
  // One frame's worth of time.
  void frame() { now_ += step_; }
  uint32_t step() const { return step_; }

 private:
  uint32_t now_ = 0;
  uint32_t step_;
  std::optional<LocalTime> fixed_;
};

}  // namespace orv
