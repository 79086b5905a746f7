#pragma once
// Small images for the effect tests: patterned pictures, single pixels and whole-image compares.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap_store.h"

namespace orv::test {

// A width x height image of the mode whose bytes follow a seeded pattern (every byte differs
// from its neighbours, so shifts and swaps show).
inline OwnedImage patterned(int32_t width, int32_t height, int32_t mode, uint32_t seed = 1) {
  OwnedImage img;
  EXPECT_TRUE(allocateImage(img, width, height, mode));
  uint32_t s = seed * 2654435761u + 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * img.view.bpp; ++x) {
      s = s * 1103515245u + 12345;
      img.view.row(y)[x] = static_cast<uint8_t>(s >> 16);
    }
  return img;
}

inline OwnedImage filled(int32_t width, int32_t height, int32_t mode, uint32_t value) {
  OwnedImage img;
  EXPECT_TRUE(allocateImage(img, width, height, mode));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      std::memcpy(img.view.at(x, y), &value, std::min(img.view.bpp, 4));
  return img;
}

inline uint32_t px(const ImageView& v, int32_t x, int32_t y) {
  uint32_t out = 0;
  std::memcpy(&out, v.at(x, y), std::min(v.bpp, 4));
  return out;
}

inline void setPx(const ImageView& v, int32_t x, int32_t y, uint32_t value) {
  std::memcpy(v.at(x, y), &value, std::min(v.bpp, 4));
}

inline std::vector<uint8_t> bytesOf(const ImageView& v) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < v.height; ++y)
    out.insert(out.end(), v.row(y), v.row(y) + static_cast<size_t>(v.width) * v.bpp);
  return out;
}

inline OwnedImage copyOf(const ImageView& v) {
  OwnedImage img;
  EXPECT_TRUE(allocateImage(img, v.width, v.height, v.mode));
  for (int32_t y = 0; y < v.height; ++y)
    std::memcpy(img.view.row(y), v.row(y), static_cast<size_t>(v.width) * v.bpp);
  return img;
}

// Vector map entries, in sixteenths of a pixel.
inline void setVector(const ImageView& map, int32_t x, int32_t y, int16_t vx, int16_t vy) {
  const int16_t v[2] = {vx, vy};
  std::memcpy(map.at(x, y), v, sizeof v);
}
inline int16_t vectorX(const ImageView& map, int32_t x, int32_t y) {
  int16_t v[2];
  std::memcpy(v, map.at(x, y), sizeof v);
  return v[0];
}
inline int16_t vectorY(const ImageView& map, int32_t x, int32_t y) {
  int16_t v[2];
  std::memcpy(v, map.at(x, y), sizeof v);
  return v[1];
}
inline void distanceEntry(const ImageView& map, int32_t x, int32_t y, int16_t out[3]) {
  std::memcpy(out, map.at(x, y), 6);
}

}  // namespace orv::test
