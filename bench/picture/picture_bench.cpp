// BG decoding against its peers on the same 1024 x 768 24-bit picture, in one run: a memcpy of
// the decoded bitmap, and libpng decoding the picture saved as PNG. Prints the ratios.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap_store.h"
#include "graphics/picture_formats.h"
#include "support/ratios.h"

namespace {

using namespace orv;

constexpr int32_t kW = 1024, kH = 768;

// Holds the synthetic picture and its three encodings. files() builds one instance on first use,
// and every benchmark reads from it. The second argument of encodeBg is 0 for the bytes the raw
// benchmark decodes and 1 for the delta ones.
struct Files {
  OwnedImage picture;
  std::vector<uint8_t> bgRaw, bgDelta, png;
  Files() {
    allocateImage(picture, kW, kH, kModeX8R8G8B8);
    // Smooth gradients with a little noise, as a painted background would be.
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        uint8_t* p = picture.view.at(x, y);
        // Blue, green and red follow x, y and x + y, each scaled so the far corner reaches 255
        // (1023 / 4, 767 / 3, 1790 / 7), plus up to 3 of noise.
        p[0] = static_cast<uint8_t>(x / 4 + rng() % 4);
        p[1] = static_cast<uint8_t>(y / 3 + rng() % 4);
        p[2] = static_cast<uint8_t>((x + y) / 7 + rng() % 4);
        p[3] = 0;
      }
    bgRaw = encodeBg(picture.view, 0);
    bgDelta = encodeBg(picture.view, 1);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the bytes needed, here for four-byte pixels, which
    // leaves enough room for the 24-bit write below.
    png_image_write_to_memory(&image, nullptr, &size, 0, picture.view.pixels, 0, nullptr);
    png.resize(size);
    image.format = PNG_FORMAT_BGR;
    // Written as 24-bit colour like the BG picture: drop the fourth bytes first.
    std::vector<uint8_t> bgr(static_cast<size_t>(kW) * kH * 3);
    // Keeps bytes 0 to 2 of each pixel, which are already in the order PNG_FORMAT_BGR takes.
    for (size_t i = 0; i < bgr.size() / 3; ++i)
      std::memcpy(&bgr[i * 3], picture.view.pixels + i * 4, 3);
    // On the way in, size is the buffer's room; libpng writes back the real length, and the next
    // line trims png to it.
    size = png.size();
    png_image_write_to_memory(&image, png.data(), &size, 0, bgr.data(), 0, nullptr);
    png.resize(size);
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_BgRaw(benchmark::State& s) {
  // Builds the shared files here so the encoding and the PNG writing stay out of the timed loop.
  files();  // made before timing starts
  // One store is kept across iterations, so every decode writes slot 0 of the same BitmapStore.
  static BitmapStore store;
  for (auto _ : s) {
    decodeBg(files().bgRaw, store, 0);
    benchmark::ClobberMemory();
  }
}
void BM_BgDelta(benchmark::State& s) {
  static BitmapStore store;
  for (auto _ : s) {
    decodeBg(files().bgDelta, store, 0);
    benchmark::ClobberMemory();
  }
}
void BM_Memcpy(benchmark::State& s) {
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : s) {
    std::memcpy(out.data(), files().picture.view.pixels, out.size());
    benchmark::ClobberMemory();
  }
}
void BM_Libpng(benchmark::State& s) {
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : s) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, files().png.data(), files().png.size());
    image.format = PNG_FORMAT_BGRA;
    // Converts to four-byte BGRA into out with packed rows, because the stride is 0, so the output
    // matches the memcpy's size.
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BgRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BgDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libpng)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"BG raw 24-bit vs memcpy", "BM_BgRaw", "BM_Memcpy", 8.0},
          {"BG delta 24-bit vs memcpy", "BM_BgDelta", "BM_Memcpy", 8.0},
          {"BG raw 24-bit vs libpng", "BM_BgRaw", "BM_Libpng", 1.0},
          {"BG delta 24-bit vs libpng", "BM_BgDelta", "BM_Libpng", 1.0},
      },
      [] {
        std::printf("sizes: BG raw %zu, BG delta %zu, PNG %zu bytes\n", files().bgRaw.size(),
                    files().bgDelta.size(), files().png.size());
      });
}
