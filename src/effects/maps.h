#pragma once
// Generators of vector maps (mode 4: per pixel a displacement (x, y) in sixteenths of a pixel)
// and vector & distance maps (mode 6: a direction scaled to 32767 and a distance in quarter
// pixels), and the ripple tables the ripple effects sample.
//
// Each generator fills the whole map it is given, and leaves a view that is not a map of its
// mode (mapFits) alone; the maps are used every frame, the generators once.

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/image_view.h"

namespace orv {

// True when the view is a non-empty map of the mode.
inline bool mapFits(const ImageView& map, int32_t mode) {
  return map.mode == mode && map.width > 0 && map.height > 0 && map.pixels != nullptr;
}

// 15-bit pseudo-random values, drawn in order.
using Random15 = std::function<uint32_t()>;

void zoomMap(const ImageView& map, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void scatterMap(const ImageView& map, int32_t radius, const Random15& random);
void circularWaveMap(const ImageView& map, int32_t cx, int32_t cy, uint32_t period, uint32_t phase,
                     uint32_t amplitude);
void polarMap(const ImageView& map, int32_t cx, int32_t cy, int32_t tilt, int32_t depth);
void sphericalBendMap(const ImageView& map, int32_t cx, int32_t cy, int32_t angle, int32_t radius);
void lensMap(const ImageView& map, int32_t cx, int32_t cy, int32_t curvature, int32_t radius);
void radialDistanceMap(const ImageView& map, int32_t type, int32_t cx, int32_t cy, uint32_t period);
void straightDistanceMap(const ImageView& map, int32_t type);

// The vector map of the gradient of a (width + 1) x (height + 1) grid of 32-bit values taken as
// unsigned, with divisor k (0 counts as 1).
void gradientMap(const ImageView& map, const uint32_t* grid, int64_t k);

// Ripple fit and sampling answers.
enum RippleResult : int {
  kRippleOk = 0,
  kRippleBadNumber = 16,
  kRippleNotRegistered = 17,
  kRippleDoesNotFit = 18,
};

// Eight slots of wave shapes. Each sample holds one signed 16-bit value, stored in both halves
// of a 32-bit word when sampled. Tables live until replaced or until the engine ends.
class RippleTables {
 public:
  static constexpr uint32_t kSlots = 8;
  // A table may hold at most this many samples.
  static constexpr int64_t kMaxSamples = int64_t{1} << 24;

  // Registers slot k; false (the old table kept) when k is above 7 or the table would be
  // larger than kMaxSamples. Wave samples, spacing and count of 0 count as 1.
  bool registerTable(uint32_t k, uint32_t waveSamples, int32_t amplitude, uint32_t spacing,
                     uint32_t count);
  bool registered(uint32_t k) const { return k < kSlots && slots_[k].samples != nullptr; }
  // 0 when n values starting at phase p fit, else 16, 17 or 18.
  int fit(uint32_t k, int32_t phase, uint32_t n) const;
  // Writes 4n values scaled by the level 0..256 into `out`; the fit answer.
  int sample(uint32_t* out, uint32_t k, int32_t phase, int32_t level, uint32_t n) const;
  int64_t length(uint32_t k) const { return registered(k) ? slots_[k].total : 0; }
  int64_t cycle(uint32_t k) const { return registered(k) ? slots_[k].cycle : 0; }
  int16_t at(uint32_t k, int64_t i) const { return slots_[k].samples[i]; }

 private:
  int64_t startSample(uint32_t k, int32_t phase) const;
  struct Slot {
    std::unique_ptr<int16_t[]> samples;
    int64_t start = 0, base = 0, cycle = 0, total = 0;
  };
  Slot slots_[kSlots];
};

}  // namespace orv
