#pragma once
// The engine-wide table of 4,096 numbered bitmaps that scripts and display objects share.
//
// A stored bitmap owns one block of width * bytes per pixel * height bytes without row padding
// (stride = width * bytes per pixel). New bitmaps start zeroed so that runs are reproducible.
// Sizes are computed in 64 bits and refused when the stride or the total would not fit the
// 32-bit view fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/image_view.h"

namespace orv {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using PixelStorage = std::unique_ptr<uint8_t, FreeDeleter>;

// An unnumbered image owned by whoever made it (text rendering, display objects).
struct OwnedImage {
  PixelStorage storage;
  ImageView view;
};

// Bytes for a width x height image of the mode, or -1 when the size is negative or too large
// for the view fields (stride and total must stay within INT32_MAX).
int64_t imageByteSize(int64_t width, int64_t height, int32_t mode);

// Allocates a zeroed image; false (and a view with null pixels) for an empty, negative or
// oversized image or when the memory could not be had.
bool allocateImage(OwnedImage& out, int32_t width, int32_t height, int32_t mode);

class BitmapStore {
 public:
  static constexpr int32_t kCount = 4096;

  // Codes of readPixels.
  static constexpr int kReadOk = 0;
  static constexpr int kReadNoBitmap = 9;
  static constexpr int kReadTooSmall = 10;

  BitmapStore();

  static bool validNumber(int32_t n) { return n >= 0 && n < kCount; }

  // Deletes any bitmap under n first (also when the rest fails). A zero width or height gives
  // a bitmap without pixels.
  bool create(int32_t n, int32_t width, int32_t height, int32_t mode);
  // As create, but the pixels are left as they come from the allocator: for decoders that
  // write every byte of the new bitmap at once.
  bool createForWriting(int32_t n, int32_t width, int32_t height, int32_t mode);
  bool deleteBitmap(int32_t n);
  void deleteAll();
  // Copies the view of bitmap n; false (out untouched) for an empty or invalid number.
  bool getView(int32_t n, ImageView& out) const;
  const ImageView* view(int32_t n) const;
  int64_t serial(int32_t n) const;

  bool clear(int32_t n, const Rect* area = nullptr);
  bool fill(int32_t n, uint32_t colour, const Rect* area = nullptr);
  // Creates bitmap n and copies `source` into it: for mode 1 the source holds 3 bytes per pixel
  // (blue, green, red), for every other mode the bitmap's own layout. Mode-2 results get the
  // matte colour removed. `sourceSize` must be at least the size those rows need.
  bool createFromData(int32_t n, int32_t width, int32_t height, int32_t mode, const uint8_t* source,
                      size_t sourceSize);
  // Bytes of the source that createFromData reads, or -1 for an impossible size.
  static int64_t dataSize(int32_t width, int32_t height, int32_t mode);
  // Writes the pixels top row first without padding; modes 4..6 have no output form and are
  // refused as too small for any destination.
  int readPixels(int32_t n, uint8_t* dest, uint32_t destSize) const;

  // An image in the screen pixel mode (mode 2 instead of 1 when alpha is asked for).
  bool makeImage(OwnedImage& out, int32_t width, int32_t height, bool alpha) const;
  bool makeImageInMode(OwnedImage& out, int32_t width, int32_t height, int32_t mode) const {
    return allocateImage(out, width, height, mode);
  }
  // The display surface keeps this in step with the screen.
  void setScreenMode(int32_t mode) { screenMode_ = mode; }
  int32_t screenMode() const { return screenMode_; }

  uint32_t matteColour() const { return matte_; }
  void setMatteColour(uint32_t colour) { matte_ = colour; }

  // Reset rows of every start and restart of the script machine: all bitmaps go (the serial
  // counter keeps counting); the matte colour returns to 0.
  void resetBitmaps() { deleteAll(); }
  void resetMatteColour() { matte_ = 0; }

 private:
  bool make(int32_t n, int32_t width, int32_t height, int32_t mode, bool zeroed);

  struct Entry {
    PixelStorage storage;
    ImageView view;
    uint32_t serial = 0;
  };
  std::unique_ptr<Entry[]> entries_;
  uint32_t nextSerial_ = 0;
  uint32_t matte_ = 0;
  int32_t screenMode_ = kModeX8R8G8B8;
};

// Removes a matte colour from the semi-transparent pixels of a mode-2 image in place.
void removeMatte(const ImageView& image, uint32_t matte);

// Level of a colour pixel as the grayscale conversion defines it: mode 1 ignores alpha, mode 2
// weights by it.
inline uint8_t grayLevel(const uint8_t* px, int32_t mode) {
  uint32_t sum = 151u * px[1] + 77u * px[2] + 28u * px[0];
  return static_cast<uint8_t>(mode == kModeA8R8G8B8 ? (px[3] * sum) >> 16 : sum >> 8);
}

}  // namespace orv
