/*
 * Implements both clocks and the calendar arithmetic they share. advanceLocalTime treats a
 * LocalTime as UTC through timegm and gmtime_r, so adding milliseconds never meets a
 * daylight-saving shift, and it recomputes the weekday. parseLocalTime and the fixed times of both
 * clocks go through it.
 */
#include "platform/posix/host_clock.h"

#include <cstdio>
#include <ctime>
#include <thread>

namespace orv {

namespace {

LocalTime fromTm(const std::tm& tm, uint16_t ms) {
  return LocalTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_wday),        static_cast<uint16_t>(tm.tm_mday),
                   static_cast<uint16_t>(tm.tm_hour),        static_cast<uint16_t>(tm.tm_min),
                   static_cast<uint16_t>(tm.tm_sec),         ms};
}

}  // namespace

std::optional<LocalTime> parseLocalTime(const char* text) {
  int y, mo, d, h, mi, s;
  char tail;
  // The trailing %c matches only when text goes on after the seconds, making the count 7, so
  // "2001-02-03T04:05:06Z" is rejected.
  if (std::sscanf(text, "%d-%d-%dT%d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return std::nullopt;
  // Day 31 passes for every month; timegm then rolls it over, so 2001-02-31 comes out as
  // 2001-03-03.
  if (y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return std::nullopt;
  LocalTime t{static_cast<uint16_t>(y),
              static_cast<uint16_t>(mo),
              0,
              static_cast<uint16_t>(d),
              static_cast<uint16_t>(h),
              static_cast<uint16_t>(mi),
              static_cast<uint16_t>(s),
              0};
  return advanceLocalTime(t, 0);  // fills in the weekday
}

LocalTime advanceLocalTime(const LocalTime& start, uint32_t ms) {
  std::tm tm{};
  tm.tm_year = start.year - 1900;
  tm.tm_mon = start.month - 1;
  tm.tm_mday = start.day;
  tm.tm_hour = start.hour;
  tm.tm_min = start.minute;
  tm.tm_sec = start.second;
  // Summing in 64 bits keeps the milliseconds from wrapping. Millisecond 500 plus 1700 moves the
  // time 2 seconds on and leaves millisecond 200.
  const uint64_t total = uint64_t{start.millisecond} + ms;
  time_t t = timegm(&tm) + static_cast<time_t>(total / 1000);
  std::tm out{};
  gmtime_r(&t, &out);
  return fromTm(out, static_cast<uint16_t>(total % 1000));
}

HostClock::HostClock() : start_(std::chrono::steady_clock::now()) {}

// The 32-bit count wraps after about 49.7 days.
uint32_t HostClock::nowMs() {
  auto d = std::chrono::steady_clock::now() - start_;
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void HostClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

LocalTime HostClock::localTime() {
  // A fixed time advances by the milliseconds since construction, not since setFixedTime.
  if (fixed_) return advanceLocalTime(*fixed_, nowMs());
  auto now = std::chrono::system_clock::now();
  time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return fromTm(tm, static_cast<uint16_t>(ms.count()));
}

LocalTime VirtualClock::localTime() {
  static constexpr LocalTime kEpoch{2000, 1, 6, 1, 0, 0, 0, 0};
  return advanceLocalTime(fixed_ ? *fixed_ : kEpoch, now_);
}

}  // namespace orv
