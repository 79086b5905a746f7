/*
 * Fills vector maps (two signed 16-bit offsets per pixel, scaled by 16 per pixel as zoomMap shows)
 * and vector & distance maps (a 16-bit direction pair and a distance), and keeps the ripple sample
 * tables. Each generator first checks the map with mapFits and returns without writing if it
 * fails. The circular wave and lens maps build a height grid one point larger each way with
 * makeGrid and turn it into offsets with gradientMap; the others compute each pixel directly.
 * Values past 16 bits keep their low bits through low16, except in polarMap, which saturates with
 * clamp16.
 */
#include "effects/maps.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "effects/effect_math.h"

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;

// memcpy needs no int16 alignment of the pixel address; x is stored first, then y.
void putVector(const ImageView& map, int32_t x, int32_t y, int16_t vx, int16_t vy) {
  const int16_t v[2] = {vx, vy};
  std::memcpy(map.at(x, y), v, sizeof v);
}

void putDistance(const ImageView& map, int32_t x, int32_t y, int16_t dx, int16_t dy, int16_t d) {
  const int16_t v[3] = {dx, dy, d};
  std::memcpy(map.at(x, y), v, sizeof v);
}

// Squares in floating point: exact while the offsets stay below 2^26, and free of overflow
// for centres anywhere in the int32 range.
double distance(int64_t dx, int64_t dy) {
  const double x = static_cast<double>(dx), y = static_cast<double>(dy);
  return std::sqrt(x * x + y * y);
}

// A grid of (width + 1) x (height + 1) points made by f(column, row).
template <typename F>
std::vector<uint32_t> makeGrid(const ImageView& map, F f) {
  // The extra column and row give gradientMap the right and lower neighbours of each row's and
  // column's last pixel.
  const size_t columns = static_cast<size_t>(map.width) + 1;
  std::vector<uint32_t> grid(columns * (static_cast<size_t>(map.height) + 1));
  for (int32_t i = 0; i <= map.height; ++i)
    for (int32_t j = 0; j <= map.width; ++j) grid[i * columns + j] = f(j, i);
  return grid;
}

// One component of the gradient: the difference of the squares over 2k, towards the larger.
int16_t gradientComponent(uint32_t a, uint32_t b, int64_t k) {
  if (a == b) return 0;
  const uint64_t hi = std::max(a, b), lo = std::min(a, b);
  // (hi - lo) * (hi + lo) needs 65 bits at most.
  const __int128 num = static_cast<__int128>(hi - lo) * static_cast<__int128>(hi + lo);
  // Example with k = 1: a = 100, b = 200 gives 100 * 300 / 2 = 15000, positive because b is the
  // larger; swapped, -15000.
  __int128 q = num / (static_cast<__int128>(k) * 2);
  if (q > 32767) q = 32767;
  const int64_t v = static_cast<int64_t>(q);
  return low16(b > a ? v : -v);
}

}  // namespace

void gradientMap(const ImageView& map, const uint32_t* grid, int64_t k) {
  if (!mapFits(map, kModeVectorMap)) return;
  // A zero divisor becomes 1; the grid needs (width + 1) x (height + 1) points, as makeGrid makes.
  if (k == 0) k = 1;
  const size_t columns = static_cast<size_t>(map.width) + 1;
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      const uint32_t g00 = grid[i * columns + j], g10 = grid[i * columns + j + 1];
      const uint32_t g01 = grid[(i + 1) * columns + j];
      putVector(map, j, i, gradientComponent(g00, g10, k), gradientComponent(g00, g01, k));
    }
}

void zoomMap(const ImageView& map, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (!mapFits(map, kModeVectorMap)) return;
  const uint64_t W = static_cast<uint32_t>(map.width), H = static_cast<uint32_t>(map.height);
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      // Pixel j reads from x + j * width / W, and the offset is that less j, times 16, the
      // division taken after the multiply so sixteenths survive. Example: W = 100, width = 50, x =
      // 10, j = 20 gives 160 + 160 - 320 = 0.
      const int64_t vx =
          16 * int64_t{x} + static_cast<int64_t>(16 * uint64_t(j) * width / W) - 16 * int64_t{j};
      const int64_t vy =
          16 * int64_t{y} + static_cast<int64_t>(16 * uint64_t(i) * height / H) - 16 * int64_t{i};
      putVector(map, j, i, low16(vx), low16(vy));
    }
}

void scatterMap(const ImageView& map, int32_t radius, const Random15& random) {
  if (!mapFits(map, kModeVectorMap)) return;
  const int64_t spread = 2 * int64_t{radius} + 1;  // never 0 in 64 bits
  auto draw = [&]() -> int64_t {
    const uint32_t first = random() & 0x7FFF;
    const uint32_t second = random() & 0x7FFF;
    return static_cast<int64_t>(first << 15 | second);
  };
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      // draw() % spread lies in 0..2r, so the offset lies in -r..r: radius 3 gives spread 7 and
      // offsets 3 down to -3. Each pixel takes four draws, x before y.
      const int64_t vx = radius - draw() % spread;
      const int64_t vy = radius - draw() % spread;
      putVector(map, j, i, low16(vx), low16(vy));
    }
}

void circularWaveMap(const ImageView& map, int32_t cx, int32_t cy, uint32_t period, uint32_t phase,
                     uint32_t amplitude) {
  if (!mapFits(map, kModeVectorMap)) return;
  if (period == 0) return;
  const std::vector<uint32_t> grid = makeGrid(map, [&](int32_t j, int32_t i) {
    const double r = distance(int64_t{cx} - j, int64_t{cy} - i);
    // 1 - cos runs from 0 where r equals phase to 2 half a period beyond, so grid heights lie in
    // 0..2 * amplitude.
    const double wave = 1 - std::cos((r - phase) * 2 * kPi / period);
    return static_cast<uint32_t>(truncToInt32(amplitude * wave));
  });
  gradientMap(map, grid.data(), 65536);
}

void polarMap(const ImageView& map, int32_t a, int32_t b, int32_t tilt, int32_t depth) {
  if (!mapFits(map, kModeVectorMap)) return;
  // tilt, like sphericalBendMap's angle, is in 1/65536 of a degree; a non-positive cosine zeroes
  // the whole map.
  const double alpha = tilt * kPi / (180.0 * 65536.0);
  const double c = std::cos(alpha), s = std::sin(alpha);
  const double L = c > 0 ? map.height / c : 2147483647.0;
  const double D = depth;
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      if (c <= 0) {
        putVector(map, j, i, 0, 0);
        continue;
      }
      const int64_t dx = int64_t{j} - a, dy = int64_t{i} - b;
      const double deg = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 180.0 / kPi;
      // atan2(dx, dy) gives -180..180 around the centre, mapped linearly onto columns 0..width - 1
      // in sixteenths: deg = 0 (straight below the centre) gives column (width - 1) / 2.
      const double r = (1 - (180 - deg) / 360) * (map.width - 1) * 16;
      const int64_t vx = truncToInt64(r) - 16 * dx - 16 * int64_t{a};
      double u = distance(dx, dy);
      // The distance is stretched by (L + D) / (D + s * u); a zero divisor yields infinity or NaN,
      // which truncToInt64 turns into ±2^62 or 0 and clamp16 into ±32767 or 0.
      u = u * (L + D) * 16 / (D + s * u);
      const int64_t vy = truncToInt64(u) - 16 * dy - 16 * int64_t{b};
      putVector(map, j, i, clamp16(vx), clamp16(vy));
    }
}

void sphericalBendMap(const ImageView& map, int32_t a, int32_t b, int32_t angle, int32_t radius) {
  if (!mapFits(map, kModeVectorMap)) return;
  const double alpha = angle * kPi / (180.0 * 65536.0);
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      const int64_t dx = int64_t{j} - a, dy = int64_t{i} - b;
      const double r = distance(dx, dy);
      if (r == 0 || r >= radius) {
        putVector(map, j, i, 0, 0);
        continue;
      }
      const double u = r * sa / radius;
      const double t = std::sqrt(1 - u * u);
      const double k = (t - ca) * u / t;
      const double phi =
          std::atan2(std::fabs(static_cast<double>(dy)), std::fabs(static_cast<double>(dx)));
      // Since |u| < 1, t stays positive; cos(phi) is |dx| / r and sin(phi) is |dy| / r, so the
      // components are -16 * dx * |dx| * k / r and -16 * dy * |dy| * k / r.
      putVector(map, j, i, low16(truncToInt64(std::cos(phi) * (-16.0 * dx) * k)),
                low16(truncToInt64(std::sin(phi) * (-16.0 * dy) * k)));
    }
}

void lensMap(const ImageView& map, int32_t cx, int32_t cy, int32_t curvature, int32_t radius) {
  if (!mapFits(map, kModeVectorMap)) return;
  if (curvature == 0 || radius == 0) return;
  const std::vector<uint32_t> grid = makeGrid(map, [&](int32_t j, int32_t i) -> uint32_t {
    const double r = distance(int64_t{j} - cx, int64_t{i} - cy);
    // Inside the radius the height falls along 1 - sin from 2^22 at the centre to 0 at the radius;
    // outside, and for any non-positive radius, it is 0.
    if (!(r < radius)) return 0;
    return static_cast<uint32_t>(
        truncToInt32(4194304.0 - 4194304.0 * std::sin(kPi * r / (2.0 * radius))));
  });
  gradientMap(map, grid.data(), 1073741824 / int64_t{curvature});
}

void radialDistanceMap(const ImageView& map, int32_t type, int32_t a, int32_t b, uint32_t period) {
  if (!mapFits(map, kModeVectorDistance)) return;
  // Formed in 64 bits: 4P does not wrap to 0; without a period the distance is not folded.
  const uint64_t modulus = period == 0 ? 4294967295u : 4 * uint64_t{period};
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j) {
      const int64_t dx = int64_t{j} - a, dy = int64_t{i} - b;
      const double m = distance(dx, dy);
      int16_t ux = 0, uy = 0;
      if (m != 0) {
        const double inv = 1 / m;
        // Example: a pixel 3 right and 4 below the centre gives m = 5, ux = 19660, uy = 26213
        // (32767 * 0.6 and * 0.8, truncated) and d = 20; period 4 makes the modulus 16 and d 4.
        // The centre keeps a zero direction.
        ux = low16(truncToInt64(32767.0 * dx * inv));
        uy = low16(truncToInt64(32767.0 * dy * inv));
        if (type == 1) std::swap(ux, uy);
      }
      const uint64_t d = static_cast<uint64_t>(truncToInt64(4 * m)) % modulus;
      putDistance(map, j, i, ux, uy, low16(static_cast<int64_t>(d)));
    }
}

void straightDistanceMap(const ImageView& map, int32_t type) {
  if (!mapFits(map, kModeVectorDistance)) return;
  // Types 0 and 2 point along x, 1 and 3 along y; types 0 and 3 store 4 * row, 1 and 2 store 4 *
  // column, wrapping through low16 past 8191.
  const bool horizontal = type == 0 || type == 2;
  const bool byRow = type == 0 || type == 3;
  for (int32_t i = 0; i < map.height; ++i)
    for (int32_t j = 0; j < map.width; ++j)
      putDistance(map, j, i, horizontal ? 32767 : 0, horizontal ? 0 : 32767,
                  low16(4 * int64_t{byRow ? i : j}));
}

bool RippleTables::registerTable(uint32_t k, uint32_t waveSamples, int32_t amplitude,
                                 uint32_t spacing, uint32_t count) {
  if (k >= kSlots) return false;
  const int64_t w = waveSamples ? waveSamples : 1, m = spacing ? spacing : 1, n = count ? count : 1;
  // Sizes are checked before the old table goes, in 64 bits so that they cannot wrap.
  const int64_t q = 4 * w;
  if (q > kMaxSamples || m > kMaxSamples || n > kMaxSamples || q * m > kMaxSamples ||
      q * m * n > kMaxSamples)
    return false;
  // Each of the n cycles holds one sine period over q = 4w samples, then zeros up to q * m: w = 2,
  // m = 3, n = 2 gives 48 samples, sine at 0..7 and 24..31.
  const int64_t cycle = q * m, total = cycle * n;
  // Value-initialised, which gives the zero gaps; a failed allocation returns before the slot is
  // touched, so the old table stays.
  std::unique_ptr<int16_t[]> samples(new (std::nothrow) int16_t[static_cast<size_t>(total)]());
  if (!samples) return false;
  for (int64_t wave = 0; wave < n; ++wave)
    for (int64_t i = 0; i < q; ++i)
      samples[wave * cycle + i] = low16(truncToInt64(amplitude * std::sin(i * 2 * kPi / q)));
  Slot& slot = slots_[k];
  slot.samples = std::move(samples);
  slot.start = slot.base = 0;
  slot.cycle = cycle;
  slot.total = total;
  return true;
}

int64_t RippleTables::startSample(uint32_t k, int32_t phase) const {
  const Slot& slot = slots_[k];
  // Each phase step moves the start back 4 samples, and a start below base wraps forward by
  // cycles. Example: start = base = 0, cycle 24: phase 1 gives -4, then 20; phase 6 gives 24, not
  // 0.
  int64_t s = slot.start - 4 * int64_t{phase};
  if (s < slot.base) s = slot.base + slot.cycle - ((slot.base - s) % slot.cycle);
  return s;
}

int RippleTables::fit(uint32_t k, int32_t phase, uint32_t n) const {
  if (k >= kSlots) return kRippleBadNumber;
  if (!registered(k)) return kRippleNotRegistered;
  const int64_t s = startSample(k, phase);
  // Signed: a start past the end must not wrap into a fit.
  return s <= slots_[k].total && slots_[k].total - s >= 4 * int64_t{n} ? kRippleOk
                                                                       : kRippleDoesNotFit;
}

int RippleTables::sample(uint32_t* out, uint32_t k, int32_t phase, int32_t level,
                         uint32_t n) const {
  const int result = fit(k, phase, n);
  if (result != kRippleOk) return result;
  const int64_t s = startSample(k, phase);
  const int16_t* samples = slots_[k].samples.get() + s;
  for (int64_t e = 0; e < 4 * int64_t{n}; ++e) {
    // Each sample is scaled by level / 256 with an arithmetic shift, its low 16 bits stored in
    // both halves; sample 1000 at level 128 gives 500, stored as 0x01F401F4.
    const uint16_t v = static_cast<uint16_t>(low16((int64_t{samples[e]} * level) >> 8));
    out[e] = uint32_t{v} << 16 | v;
  }
  return kRippleOk;
}

}  // namespace orv
