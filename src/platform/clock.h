#pragma once
// The engine's time base.

#include <cstdint>

namespace orv {

struct LocalTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, millisecond;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the process started, unsigned 32-bit; wraps after about 49 days, so
  // callers compare times by signed difference.
  virtual uint32_t nowMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
  virtual LocalTime localTime() = 0;
};

}  // namespace orv
