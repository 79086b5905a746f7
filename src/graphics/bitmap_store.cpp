/*
 * Keeps a fixed table of numbered bitmaps, each an owned pixel buffer with a view giving its
 * width, height, mode, bytes per pixel and stride, and a serial that advances on each successful
 * creation. A slot counts as present exactly when its storage is non-null, so even an empty bitmap
 * holds one byte. make deletes the slot before checking the size, so a failed creation leaves the
 * slot empty. Fill and clear narrow the view to an optional area, createFromData expands packed
 * 3-byte pixels and removes the matte from alpha data, and readPixels performs the reverse
 * packing.
 */
#include "graphics/bitmap_store.h"

#include <immintrin.h>

#include <cstring>

#include "graphics/blit_kernels.h"

namespace orv {

// Works in 64 bits so width times bytes per pixel cannot overflow. For example, a stride of
// 4,000,000 with 1,000 rows totals 4e9, which is above INT32_MAX and gives -1.
int64_t imageByteSize(int64_t width, int64_t height, int32_t mode) {
  if (!isValidPixelMode(mode) || width < 0 || height < 0) return -1;
  const int64_t stride = width * bytesPerPixel(mode);
  if (stride > INT32_MAX) return -1;
  const int64_t total = stride * height;
  if (total > INT32_MAX) return -1;
  return total;
}

// Resets `out` first so that every failure leaves it without pixels. A zero size still records the
// dimensions but returns false.
bool allocateImage(OwnedImage& out, int32_t width, int32_t height, int32_t mode) {
  out.storage.reset();
  out.view = ImageView{};
  const int64_t size = imageByteSize(width, height, mode);
  if (size <= 0) {
    if (size == 0) {
      out.view.width = width;
      out.view.height = height;
      out.view.mode = mode;
      out.view.bpp = bytesPerPixel(mode);
      out.view.stride = width * out.view.bpp;
    }
    return false;
  }
  PixelStorage storage(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
  if (!storage) return false;
  out.view.pixels = storage.get();
  out.view.bpp = bytesPerPixel(mode);
  out.view.stride = width * out.view.bpp;
  out.view.width = width;
  out.view.height = height;
  out.view.mode = mode;
  out.storage = std::move(storage);
  return true;
}

BitmapStore::BitmapStore() : entries_(new Entry[kCount]) {}

bool BitmapStore::create(int32_t n, int32_t width, int32_t height, int32_t mode) {
  return make(n, width, height, mode, true);
}

bool BitmapStore::createForWriting(int32_t n, int32_t width, int32_t height, int32_t mode) {
  return make(n, width, height, mode, false);
}

// createForWriting skips the zeroing because its caller overwrites every byte.
bool BitmapStore::make(int32_t n, int32_t width, int32_t height, int32_t mode, bool zeroed) {
  if (!validNumber(n)) return false;
  // Deleting comes first, so an invalid size also leaves the slot empty.
  deleteBitmap(n);
  const int64_t size = imageByteSize(width, height, mode);
  if (size < 0) return false;
  Entry& e = entries_[n];
  if (size > 0) {
    const size_t bytes = static_cast<size_t>(size);
    e.storage.reset(static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
  } else {
    // An empty bitmap still has to count as present; one byte stands for its storage.
    e.storage.reset(static_cast<uint8_t*>(std::calloc(1, 1)));
  }
  if (!e.storage) return false;
  e.view.pixels = e.storage.get();
  e.view.bpp = bytesPerPixel(mode);
  e.view.stride = width * e.view.bpp;
  e.view.width = width;
  e.view.height = height;
  e.view.mode = mode;
  // A recreated slot gets a new serial even with the same dimensions.
  e.serial = nextSerial_++;
  return true;
}

bool BitmapStore::deleteBitmap(int32_t n) {
  // Returns false for invalid numbers and for slots that are already empty.
  if (!validNumber(n) || !entries_[n].storage) return false;
  entries_[n].storage.reset();
  entries_[n].view = ImageView{};
  return true;
}

void BitmapStore::deleteAll() {
  for (int32_t n = 0; n < kCount; ++n) deleteBitmap(n);
}

const ImageView* BitmapStore::view(int32_t n) const {
  if (!validNumber(n) || !entries_[n].storage) return nullptr;
  return &entries_[n].view;
}

bool BitmapStore::getView(int32_t n, ImageView& out) const {
  const ImageView* v = view(n);
  if (!v) return false;
  out = *v;
  return true;
}

int64_t BitmapStore::serial(int32_t n) const {
  if (!view(n)) return -1;
  return entries_[n].serial;
}

namespace {

bool narrowed(const ImageView& v, const Rect* area, ImageView& out) {
  out = area ? v.sub(*area) : v;
  return out.width > 0 && out.height > 0;
}

}  // namespace

bool BitmapStore::clear(int32_t n, const Rect* area) {
  const ImageView* v = view(n);
  if (!v) return false;
  ImageView part;
  // An empty area still counts as success, because the bitmap exists.
  if (!narrowed(*v, area, part)) return true;
  const size_t rowBytes = static_cast<size_t>(part.width) * part.bpp;
  // When rows are packed without padding, one memset covers them all.
  if (part.stride == static_cast<int32_t>(rowBytes)) {
    std::memset(part.pixels, 0, rowBytes * part.height);
  } else {
    for (int32_t y = 0; y < part.height; ++y) std::memset(part.row(y), 0, rowBytes);
  }
  return true;
}

namespace {

// Stores of a 16-byte pattern over `bytes` bytes from p; the caller finishes the last few.
size_t storePattern(uint8_t* p, size_t bytes, __m128i wide) {
  // Returns the number of bytes covered, a multiple of 16; the caller writes the rest.
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), wide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 16), wide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 32), wide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 48), wide);
  }
  for (; i + 16 <= bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), wide);
  return i;
}

// Only this function is compiled for AVX2, and fillRows calls it only when cpuHasAvx2 reports
// support.
__attribute__((target("avx2"))) size_t storePatternAvx2(uint8_t* p, size_t bytes, __m128i wide) {
  const __m256i w = _mm256_broadcastsi128_si256(wide);
  size_t i = 0;
  for (; i + 128 <= bytes; i += 128) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 32), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 64), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 96), w);
  }
  return i + storePattern(p + i, bytes - i, wide);
}

// Stores a 16-byte pattern of the value along each row (one run for a contiguous area), then
// the odd pixels at the end.
template <typename T>
void fillRows(const ImageView& part, T value) {
  // The value repeats every sizeof(T) bytes, so each store starting on a pixel boundary writes
  // whole pixels.
  T pattern[16 / sizeof(T)];
  for (T& p : pattern) p = value;
  const size_t rowBytes = static_cast<size_t>(part.width) * sizeof(T);
  const bool contiguous = part.stride == static_cast<int32_t>(rowBytes);
  const int32_t rows = contiguous ? 1 : part.height;
  const size_t bytes = contiguous ? rowBytes * part.height : rowBytes;
  __m128i wide;
  std::memcpy(&wide, pattern, 16);
  const bool avx2 = cpuHasAvx2();
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = part.row(y);
    size_t i = avx2 ? storePatternAvx2(row, bytes, wide) : storePattern(row, bytes, wide);
    // A 5-pixel row of 16-bit pixels is 10 bytes: no wide stores, then five 2-byte copies.
    for (; i < bytes; i += sizeof(T)) std::memcpy(row + i, &value, sizeof(T));
  }
}

}  // namespace

bool BitmapStore::fill(int32_t n, uint32_t colour, const Rect* area) {
  const ImageView* v = view(n);
  if (!v) return false;
  ImageView part;
  if (!narrowed(*v, area, part)) return true;
  // Grey bitmaps have no case and are left unchanged, yet the call still returns true.
  switch (part.mode) {
    case kModeX1R5G5B5: fillRows<uint16_t>(part, toRgb555(colour)); break;
    case kModeX8R8G8B8: fillRows<uint32_t>(part, colour & 0x00FFFFFF); break;
    case kModeA8R8G8B8: fillRows<uint32_t>(part, colour); break;
    default: break;
  }
  return true;
}

int64_t BitmapStore::dataSize(int32_t width, int32_t height, int32_t mode) {
  const int64_t size = imageByteSize(width, height, mode);
  if (size < 0) return -1;
  // X8R8G8B8 sources pack 3 bytes per pixel: a 10×2 image is 80 bytes stored and needs 60.
  return mode == kModeX8R8G8B8 ? size / 4 * 3 : size;
}

bool BitmapStore::createFromData(int32_t n, int32_t width, int32_t height, int32_t mode,
                                 const uint8_t* source, size_t sourceSize) {
  const int64_t need = dataSize(width, height, mode);
  // A short or impossible source empties the slot and fails.
  if (need < 0 || sourceSize < static_cast<uint64_t>(need)) {
    deleteBitmap(n);
    return false;
  }
  if (!createForWriting(n, width, height, mode)) return false;
  const ImageView& v = entries_[n].view;
  if (need == 0) return true;
  if (mode == kModeX8R8G8B8) {
    const size_t count = static_cast<size_t>(width) * height;
    uint8_t* d = v.pixels;
    const uint8_t* s = source;
    size_t i = 0;
    // Four pixels from three little-endian words at a time.
    for (; i + 4 <= count; i += 4, d += 16, s += 12) {
      uint32_t w[3];
      std::memcpy(w, s, 12);
      // Twelve bytes b0 to b11 give pixels b0 b1 b2, b3 b4 b5, b6 b7 b8 and b9 b10 b11, each with
      // a zero top byte.
      const uint32_t px[4] = {w[0] & 0xFFFFFF, (w[0] >> 24) | ((w[1] & 0xFFFF) << 8),
                              (w[1] >> 16) | ((w[2] & 0xFF) << 16), w[2] >> 8};
      std::memcpy(d, px, 16);
    }
    for (; i < count; ++i, d += 4, s += 3) {
      // Handles the last pixels when the count is not a multiple of four.
      uint32_t px = s[0] | (s[1] << 8) | (uint32_t{s[2]} << 16);
      std::memcpy(d, &px, 4);
    }
  } else {
    std::memcpy(v.pixels, source, static_cast<size_t>(need));
    if (mode == kModeA8R8G8B8) removeMatte(v, matte_);
  }
  return true;
}

void removeMatte(const ImageView& image, uint32_t matte) {
  // Matte 0 leaves the image untouched.
  if (matte == 0) return;
  const int32_t m[3] = {static_cast<int32_t>(matte & 0xFF),
                        static_cast<int32_t>((matte >> 8) & 0xFF),
                        static_cast<int32_t>((matte >> 16) & 0xFF)};
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* px = image.row(y);
    for (int32_t x = 0; x < image.width; ++x, px += 4) {
      const int32_t a = px[3];
      // Fully clear and fully opaque pixels are skipped, which also avoids dividing by zero.
      if (a == 0 || a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        // Worked case: matte channel 200 and alpha 128 give t = 99; a pixel value of 150 becomes
        // (51 * 255) / 128 = 101.
        const int32_t t = m[c] * (255 - a) / 255;
        const int32_t v = (px[c] - t) * 255 / a;
        // A pixel below t gives a negative value, which clamps to 0.
        px[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
}

int BitmapStore::readPixels(int32_t n, uint8_t* dest, uint32_t destSize) const {
  const ImageView* v = view(n);
  if (!v) return kReadNoBitmap;
  int outBpp;
  switch (v->mode) {
    case kModeX1R5G5B5: outBpp = 2; break;
    case kModeX8R8G8B8: outBpp = 3; break;
    case kModeA8R8G8B8: outBpp = 4; break;
    case kModeGray: outBpp = 1; break;
    // Any other mode is reported as too small.
    default: return kReadTooSmall;
  }
  const uint64_t need = uint64_t{static_cast<uint32_t>(v->width)} * v->height * outBpp;
  if (destSize < need) return kReadTooSmall;
  if (need == 0) return kReadOk;
  // Bitmaps made here have a stride of width times bytes per pixel, so one copy covers every row.
  if (outBpp == v->bpp) {
    std::memcpy(dest, v->pixels, need);
    return kReadOk;
  }
  const size_t count = static_cast<size_t>(v->width) * v->height;
  const uint8_t* s = v->pixels;
  // Each stored 4-byte pixel keeps its first three bytes.
  for (size_t i = 0; i < count; ++i, s += 4, dest += 3) std::memcpy(dest, s, 3);
  return kReadOk;
}

bool BitmapStore::makeImage(OwnedImage& out, int32_t width, int32_t height, bool alpha) const {
  // Alpha only matters when the screen mode is X8R8G8B8; other screen modes are used as they are.
  int32_t mode = screenMode_;
  if (mode == kModeX8R8G8B8 && alpha) mode = kModeA8R8G8B8;
  return allocateImage(out, width, height, mode);
}

}  // namespace orv
