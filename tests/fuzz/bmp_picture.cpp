// Fuzz target: BMP picture decoding into a numbered bitmap, with and without a matte colour.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "graphics/bitmap_store.h"
#include "graphics/picture_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto store = std::make_unique<orv::BitmapStore>();
  const std::span<const uint8_t> bytes(data, size);
  store->setMatteColour(size > 40 ? data[40] * 0x010101u : 0);
  if (orv::decodeBmp(bytes, *store, 2) == orv::kPictureOk) {
    const orv::ImageView* v = store->view(2);
    if (!v) __builtin_trap();
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < static_cast<size_t>(v->stride) * v->height; ++i)
      sink = sink + v->pixels[i];
  }
  store->deleteBitmap(2);
  return 0;
}
