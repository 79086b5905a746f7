#include "graphics/picture_formats.h"

#include <cstring>

#include "graphics/bitmap_store.h"
#include "graphics/byte_reader.h"

namespace orv {

namespace {

constexpr uint64_t kBgHeaderSize = 16;
constexpr uint16_t kBgKindVectorMap = 4;

struct BgLayout {
  int32_t mode;
  uint32_t storedBytes;  // bytes per stored pixel
};

bool bgLayout(uint16_t bitCount, uint16_t kind, BgLayout& out) {
  switch (bitCount) {
    case 8: out = {kModeGray, 1}; return true;
    case 16: out = {kModeX1R5G5B5, 2}; return true;
    case 24: out = {kModeX8R8G8B8, 3}; return true;
    case 32: out = {kind == kBgKindVectorMap ? kModeVectorMap : kModeA8R8G8B8, 4}; return true;
    case 48: out = {kModeVectorDistance, 6}; return true;
    default: return false;
  }
}

// Serpentine delta planes into the bitmap's pixels. Plane k is byte k of every stored pixel;
// for 24-bit data the bitmap's fourth byte stays 0 as the bitmap starts zeroed.
void decodePlanes(const uint8_t* planes, const ImageView& v, uint32_t storedBytes) {
  const uint32_t w = static_cast<uint32_t>(v.width);
  const uint32_t h = static_cast<uint32_t>(v.height);
  const intptr_t step = v.bpp;
  const uint8_t* in = planes;
  for (uint32_t k = 0; k < storedBytes; ++k) {
    uint8_t value = 0;
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = v.row(static_cast<int32_t>(y)) + k;
      if ((y & 1) == 0) {
        uint8_t* p = row;
        for (uint32_t x = 0; x < w; ++x, p += step)
          *p = value = static_cast<uint8_t>(value + *in++);
      } else {
        uint8_t* p = row + (w - 1) * step;
        for (uint32_t x = 0; x < w; ++x, p -= step)
          *p = value = static_cast<uint8_t>(value + *in++);
      }
    }
  }
}

}  // namespace

bool isBmpData(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

uint32_t decodeBg(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  ByteReader in(bytes);
  uint16_t width = 0, height = 0, bitCount = 0, coding = 0, kind = 0;
  if (!in.has(0, kBgHeaderSize)) return kPictureBadBitCount;
  in.u16(0, width);
  in.u16(2, height);
  in.u16(4, bitCount);
  in.u16(6, coding);
  in.u16(8, kind);
  BgLayout layout;
  if (!bgLayout(bitCount, kind, layout)) return kPictureBadBitCount;
  if (coding > 1 || (coding == 1 && layout.storedBytes > 4)) return kPictureBadBitCount;
  const uint64_t dataBytes = uint64_t{width} * height * layout.storedBytes;
  const uint8_t* data = in.at(kBgHeaderSize, dataBytes);
  if (!data) return kPictureBadBitCount;

  if (coding == 0) {
    return store.createFromData(number, width, height, layout.mode, data, dataBytes)
               ? kPictureOk
               : kBgCreateFailed;
  }
  if (!store.create(number, width, height, layout.mode)) return kBgCreateFailed;
  const ImageView& v = *store.view(number);
  decodePlanes(data, v, layout.storedBytes);
  if (layout.mode == kModeA8R8G8B8) removeMatte(v, store.matteColour());
  return kPictureOk;
}

uint32_t decodeBmp(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  ByteReader in(bytes);
  uint32_t dataOffset, headerSize, compression;
  int32_t width, height;
  uint16_t planes, bitCount;
  if (!in.u32(14, headerSize) || headerSize != 40 || !in.has(14, 40)) return kBmpNotWindows;
  in.u32(10, dataOffset);
  in.i32(18, width);
  in.i32(22, height);
  in.u16(26, planes);
  in.u16(28, bitCount);
  in.u32(30, compression);
  if (planes != 1) return kBmpBadPlanes;
  int32_t mode;
  switch (bitCount) {
    case 8: mode = kModeGray; break;
    case 16: mode = kModeX1R5G5B5; break;
    case 24: mode = kModeX8R8G8B8; break;
    case 32: mode = kModeA8R8G8B8; break;
    default: return kPictureBadBitCount;
  }
  if (compression != 0) return kBmpCompressed;
  // Rows stored top-down (negative height) are read as such.
  if (width <= 0 || height == 0 || height == INT32_MIN) return kBmpBadSize;
  const bool topDown = height < 0;
  const int32_t rows = topDown ? -height : height;
  const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(width)} * (bitCount / 8);
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint8_t* data = in.at(dataOffset, stride * (rows - 1) + rowBytes);
  if (!data) return kBmpBadSize;

  if (!store.create(number, width, rows, mode)) return kBmpCreateFailed;
  const ImageView& v = *store.view(number);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = data + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y);
    uint8_t* d = v.row(y);
    if (mode == kModeX8R8G8B8) {
      for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
    } else {
      std::memcpy(d, s, rowBytes);
    }
  }
  if (mode == kModeA8R8G8B8) removeMatte(v, store.matteColour());
  return kPictureOk;
}

uint32_t decodePicture(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  return isBmpData(bytes) ? decodeBmp(bytes, store, number) : decodeBg(bytes, store, number);
}

std::vector<uint8_t> encodeBg(const ImageView& image, int coding) {
  uint16_t bitCount, kind = 0;
  uint32_t storedBytes;
  switch (image.mode) {
    case kModeGray: bitCount = 8, storedBytes = 1; break;
    case kModeX1R5G5B5: bitCount = 16, storedBytes = 2; break;
    case kModeX8R8G8B8: bitCount = 24, storedBytes = 3; break;
    case kModeA8R8G8B8: bitCount = 32, storedBytes = 4; break;
    case kModeVectorMap: bitCount = 32, storedBytes = 4, kind = kBgKindVectorMap; break;
    case kModeVectorDistance: bitCount = 48, storedBytes = 6; break;
    default: return {};
  }
  if (coding < 0 || coding > 1 || (coding == 1 && storedBytes > 4)) return {};
  if (image.width < 0 || image.height < 0 || image.width > 0xFFFF || image.height > 0xFFFF)
    return {};
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
  std::vector<uint8_t> out(kBgHeaderSize + w * h * storedBytes);
  const uint16_t header[5] = {static_cast<uint16_t>(w), static_cast<uint16_t>(h), bitCount,
                              static_cast<uint16_t>(coding), kind};
  std::memcpy(out.data(), header, sizeof header);
  uint8_t* o = out.data() + kBgHeaderSize;
  if (coding == 0) {
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* s = image.row(static_cast<int32_t>(y));
      for (size_t x = 0; x < w; ++x, s += image.bpp, o += storedBytes)
        std::memcpy(o, s, storedBytes);
    }
    return out;
  }
  for (uint32_t k = 0; k < storedBytes; ++k) {
    uint8_t previous = 0;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = image.row(static_cast<int32_t>(y)) + k;
      for (size_t i = 0; i < w; ++i) {
        const size_t x = (y & 1) == 0 ? i : w - 1 - i;
        const uint8_t value = row[x * image.bpp];
        *o++ = static_cast<uint8_t>(value - previous);
        previous = value;
      }
    }
  }
  return out;
}

}  // namespace orv
