#pragma once
// Conversions the effect routines share: floating-point results turned into integers without
// undefined behaviour, and the 16-bit storage rule of the maps.

#include <cmath>
#include <cstdint>

namespace orv {

// Truncation towards zero that is defined for every double: NaN gives 0, values beyond the
// int32 range give its nearest end.
inline int32_t truncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// As truncToInt32 over a wider range, for sums that are clamped or cut to 16 bits afterwards.
inline int64_t truncToInt64(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return int64_t{1} << 62;
  if (v <= -kLimit) return -(int64_t{1} << 62);
  return static_cast<int64_t>(v);
}

// The low 16 bits of a value, as a signed 16-bit number.
inline int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

inline int16_t clamp16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

inline uint8_t saturate8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace orv
