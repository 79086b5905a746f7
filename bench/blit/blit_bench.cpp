// The blitter against its peers on the same pixels, in one run: copies, clears and fills
// against memcpy/memset of the same rectangle, sprite blending (effect mode 0, A8R8G8B8 onto
// X8R8G8B8) against pixman's OVER and SDL2's blended blit, constant-level blends against
// memcpy. Prints the ratios at the end.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap_store.h"
#include "graphics/blit_kernels.h"
#include "graphics/blitter.h"
#include "support/ratios.h"

namespace {

using namespace orv;

constexpr int32_t kW = 800, kH = 600;  // the default screen

// One set of 800 x 600 pictures shared by every benchmark below. Each benchmark fetches it before
// its timed loop, so building it is never timed.
struct Pictures {
  OwnedImage screen, sprite, opaque, gray, gray2;
  std::vector<uint32_t> premultiplied;  // the sprite as pixman wants it
  Pictures() {
    allocateImage(screen, kW, kH, kModeX8R8G8B8);
    allocateImage(sprite, kW, kH, kModeA8R8G8B8);
    allocateImage(opaque, kW, kH, kModeX8R8G8B8);
    premultiplied.resize(static_cast<size_t>(kW) * kH);
    // Sprite-like alpha: discs of 60 pixels radius with a two-pixel soft edge, transparent
    // between them.
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // The offsets are measured from the centre of the 160-pixel tile the pixel falls in, so
        // the discs repeat every 160 pixels. For example, x = 250 gives 250 % 160 - 80 = 10.
        const double dx = x % 160 - 80, dy = y % 160 - 80;
        // Positive inside the 60-pixel radius, negative outside, in pixels.
        const double edge = 60 - std::sqrt(dx * dx + dy * dy);
        // Alpha ramps over edge values between -1 and 1. Exactly on the radius, edge 0 gives 127.5
        // truncated to 127; edge 0.5 gives 191.
        const uint32_t a = edge >= 1    ? 255
                           : edge <= -1 ? 0
                                        : static_cast<uint32_t>((edge + 1) * 127.5);
        // Each channel is masked to 0..255, so the colour patterns wrap instead of overflowing
        // into the neighbouring byte.
        const uint32_t r = (x * 3) & 255, g = (y * 5) & 255, b = (x + y) & 255;
        const uint32_t px = a << 24 | r << 16 | g << 8 | b;
        // Copying through memcpy needs no uint32_t alignment of the pointer that at() returns.
        std::memcpy(sprite.view.at(x, y), &px, 4);
        // The XOR makes the opaque picture differ from the sprite. Its top byte is left 0, as
        // X8R8G8B8 ignores it.
        const uint32_t o = (r ^ 0x55) << 16 | (g ^ 0x33) << 8 | b;
        std::memcpy(opaque.view.at(x, y), &o, 4);
        // Integer division truncates: a = 127 and r = 200 give 200 * 127 / 255 = 99.
        premultiplied[y * kW + x] =
            a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
      }
  }
};

// A function-local static, built on the first call and reused by all later benchmarks.
Pictures& pictures() {
  static Pictures p;
  return p;
}

// One whole picture in bytes when rows are kW * 4 apart, the same stride the BlitRows and
// pixman/SDL wrappers below pass.
const size_t kBytes = static_cast<size_t>(kW) * kH * 4;

void BM_CopyMemcpy(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    std::memcpy(p.screen.view.pixels, p.opaque.view.pixels, kBytes);
    // ClobberMemory makes the writes count as observed, so the copy cannot be dropped as dead.
    benchmark::ClobberMemory();
  }
}
void BM_CopyOrv(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    // Mode 128, named copy in main; the opaque picture goes onto the screen at the origin.
    blit(p.screen.view, 0, 0, p.opaque.view, 128, 0);
    benchmark::ClobberMemory();
  }
}
void BM_ClearMemset(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    std::memset(p.screen.view.pixels, 0, kBytes);
    benchmark::ClobberMemory();
  }
}
void BM_ClearOrv(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    // Mode 65, named clear in main and measured against memset. A source is still passed.
    blit(p.screen.view, 0, 0, p.opaque.view, 65, 0);
    benchmark::ClobberMemory();
  }
}
void BM_FillOrv(benchmark::State& s) {
  // The store is static, so its bitmap outlives each run. create happens before the timed loop
  // every time the benchmark function is called.
  static BitmapStore store;
  store.create(0, kW, kH, kModeX8R8G8B8);
  for (auto _ : s) {
    store.fill(0, 0x00123456);
    benchmark::ClobberMemory();
  }
}

void BM_SpriteOrv(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    blit(p.screen.view, 0, 0, p.sprite.view, 0, 0);
    benchmark::ClobberMemory();
  }
}
void BM_SpriteReference(benchmark::State& s) {
  Pictures& p = pictures();
  // Calls the Normal21 kernel directly on the whole picture, without blit(), so the reference
  // table and the SSE2 table below run on identical rows.
  const BlitRows rows{p.screen.view.pixels, p.sprite.view.pixels, kW * 4, kW * 4, kW, kH, 4};
  for (auto _ : s) {
    referenceKernels()[Kernel::Normal21](rows, 0);
    benchmark::ClobberMemory();
  }
}
void BM_SpriteSse2(benchmark::State& s) {
  Pictures& p = pictures();
  // Static, so the table is built once across runs.
  static const KernelTable t = sse2Kernels();
  const BlitRows rows{p.screen.view.pixels, p.sprite.view.pixels, kW * 4, kW * 4, kW, kH, 4};
  for (auto _ : s) {
    t[Kernel::Normal21](rows, 0);
    benchmark::ClobberMemory();
  }
}
void BM_SpritePixman(benchmark::State& s) {
  Pictures& p = pictures();
  // pixman reads the premultiplied copy, while the blitter reads the straight-alpha sprite; both
  // carry the same alpha.
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, p.premultiplied.data(), kW * 4);
  // Wraps the screen's own pixels, so OVER writes where the other sprite benchmarks write.
  pixman_image_t* dst = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(p.screen.view.pixels), kW * 4);
  for (auto _ : s) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  // Unreffing releases only the pixman images. The pixel buffers stay owned by Pictures.
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
void BM_SpriteSdl(benchmark::State& s) {
  Pictures& p = pictures();
  // Surfaces made from existing pixels do not own them, so SDL_FreeSurface leaves Pictures'
  // buffers intact.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(p.sprite.view.pixels, kW, kH, 32, kW * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(p.screen.view.pixels, kW, kH, 32, kW * 4,
                                                        SDL_PIXELFORMAT_RGB888);
  // Without BLENDMODE_BLEND, the blit would copy instead of blending by source alpha.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  for (auto _ : s) {
    // Rebuilt each iteration because SDL_BlitSurface writes the clipped rectangle back into it.
    SDL_Rect r{0, 0, kW, kH};
    SDL_BlitSurface(src, nullptr, dst, &r);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void BM_BlendOrv(benchmark::State& s) {  // transparency 1 -> 1 at a constant level
  Pictures& p = pictures();
  for (auto _ : s) {
    blit(p.screen.view, 0, 0, p.opaque.view, 1, 100);
    benchmark::ClobberMemory();
  }
}
void BM_CrossFadeOrv(benchmark::State& s) {  // cross-fade 2 -> 1
  Pictures& p = pictures();
  for (auto _ : s) {
    blit(p.screen.view, 0, 0, p.sprite.view, 240, 100);
    benchmark::ClobberMemory();
  }
}
void BM_FadeOrv(benchmark::State& s) {  // fade to black 1 -> 1
  Pictures& p = pictures();
  for (auto _ : s) {
    blit(p.screen.view, 0, 0, p.opaque.view, 5, 100);
    benchmark::ClobberMemory();
  }
}
void BM_AddOrv(benchmark::State& s) {  // addition 2 -> 1
  Pictures& p = pictures();
  for (auto _ : s) {
    blit(p.screen.view, 0, 0, p.sprite.view, 2, 200);
    benchmark::ClobberMemory();
  }
}
void BM_AlphaOverAlphaOrv(benchmark::State& s) {  // mode 0, 2 -> 2 (scalar kernel)
  static OwnedImage layer;
  // Allocated once; the pixels check keeps later runs from allocating again.
  if (!layer.view.pixels) allocateImage(layer, kW, kH, kModeA8R8G8B8);
  Pictures& p = pictures();
  for (auto _ : s) {
    // Restores the layer before each blend, so every iteration starts from the same pixels. The
    // timed work therefore includes this memcpy.
    std::memcpy(layer.view.pixels, p.sprite.view.pixels, kBytes);
    blit(layer.view, 3, 3, p.sprite.view, 0, 0);
    benchmark::ClobberMemory();
  }
}

// main looks these up by their registered names, so renaming a function means changing its string
// there too.
BENCHMARK(BM_CopyMemcpy);
BENCHMARK(BM_CopyOrv);
BENCHMARK(BM_ClearMemset);
BENCHMARK(BM_ClearOrv);
BENCHMARK(BM_FillOrv);
BENCHMARK(BM_SpriteOrv);
BENCHMARK(BM_SpriteSse2);
BENCHMARK(BM_SpriteReference);
BENCHMARK(BM_SpritePixman);
BENCHMARK(BM_SpriteSdl);
BENCHMARK(BM_BlendOrv);
BENCHMARK(BM_CrossFadeOrv);
BENCHMARK(BM_FadeOrv);
BENCHMARK(BM_AddOrv);
BENCHMARK(BM_AlphaOverAlphaOrv);

}  // namespace

int main(int argc, char** argv) {
  // Each entry gives a label, the benchmark measured and its peer, and sometimes a number passed
  // on to runWithRatios.
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"copy (mode 128, 1->1)", "BM_CopyOrv", "BM_CopyMemcpy", 1.2},
          {"clear (mode 65)", "BM_ClearOrv", "BM_ClearMemset", 1.2},
          {"fill (mode 1)", "BM_FillOrv", "BM_ClearMemset", 1.2},
          {"sprite (mode 0, 2->1) vs pixman OVER", "BM_SpriteOrv", "BM_SpritePixman", 1.0},
          {"sprite (mode 0, 2->1) vs SDL2 blend", "BM_SpriteOrv", "BM_SpriteSdl", 0.33},
          {"sprite SSE2 vs pixman OVER", "BM_SpriteSse2", "BM_SpritePixman"},
          {"sprite reference vs pixman OVER", "BM_SpriteReference", "BM_SpritePixman"},
          {"transparency 1->1 vs memcpy", "BM_BlendOrv", "BM_CopyMemcpy", 3.0},
          {"cross-fade 2->1 vs memcpy", "BM_CrossFadeOrv", "BM_CopyMemcpy", 3.0},
          {"fade to black 1->1 vs memcpy", "BM_FadeOrv", "BM_CopyMemcpy", 3.0},
          {"addition 2->1 vs memcpy", "BM_AddOrv", "BM_CopyMemcpy", 3.0},
          {"alpha over alpha 2->2 vs memcpy", "BM_AlphaOverAlphaOrv", "BM_CopyMemcpy"},
      });
}
