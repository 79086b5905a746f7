// The effect routines on 1024 x 768 32-bit pictures against their peers, in one run: rotation
// with zoom and stretching against pixman's affine transform with the same filter, background
// transition frames (crossfade, rule, mosaic, distortion) and the blur against one memcpy of
// the screen picture. Prints the ratios at the end. The distortion frames spread their rows
// over the row workers, as in the engine; the "one thread" lines keep them on the caller.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "base/parallel_rows.h"
#include "effects/drawing.h"
#include "effects/effect_vectors.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"
#include "support/ratios.h"

namespace {

using namespace orv;

constexpr int32_t kW = 1024, kH = 768;
constexpr int32_t kScale = 78643;            // 1.2
constexpr int32_t kAngle = 30 * 65536;       // 30 degrees
constexpr int32_t kRefW = 800, kRefH = 600;  // the stretch's reference rectangle

struct Pictures {
  OwnedImage screen, a, b, rule, map;
  pixman_image_t* pixSrc = nullptr;
  pixman_image_t* pixDst = nullptr;
  Pictures() {
    allocateImage(screen, kW, kH, kModeX8R8G8B8);
    allocateImage(a, kW, kH, kModeX8R8G8B8);
    allocateImage(b, kW, kH, kModeX8R8G8B8);
    allocateImage(rule, kW, kH, kModeGray);
    allocateImage(map, kW, kH, kModeVectorMap);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t pa = static_cast<uint32_t>((x * 3) & 255) << 16 |
                            static_cast<uint32_t>((y * 5) & 255) << 8 |
                            static_cast<uint32_t>((x + y) & 255);
        std::memcpy(a.view.at(x, y), &pa, 4);
        const uint32_t pb = pa ^ 0x00553311u;
        std::memcpy(b.view.at(x, y), &pb, 4);
        rule.view.row(y)[x] = static_cast<uint8_t>((x + 2 * y) & 255);
      }
    circularWaveMap(map.view, kW / 2, kH / 2, 40, 0, 20000);
    pixSrc = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH,
                                      reinterpret_cast<uint32_t*>(a.view.pixels), a.view.stride);
    pixDst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH,
                                      reinterpret_cast<uint32_t*>(screen.view.pixels),
                                      screen.view.stride);
  }
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

const size_t kBytes = static_cast<size_t>(kW) * kH * 4;

void BM_Memcpy(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    std::memcpy(p.screen.view.pixels, p.a.view.pixels, kBytes);
    benchmark::ClobberMemory();
  }
}

// pixman's transform maps destination to source, as ours does: T(Cs) S(1/s) R T(-Cd).
void pixmanRotate(pixman_image_t* src, pixman_filter_t filter) {
  const double theta = 30 * std::numbers::pi / 180, s = kScale / 65536.0;
  pixman_f_transform f;
  pixman_f_transform_init_translate(&f, -(kW - 1) / 2.0, -(kH - 1) / 2.0);
  pixman_f_transform_rotate(&f, nullptr, std::cos(theta), std::sin(theta));
  pixman_f_transform_scale(&f, nullptr, 1 / s, 1 / s);
  pixman_f_transform_translate(&f, nullptr, kW / 2.0, kH / 2.0);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, filter, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
}

void pixmanStretch(pixman_image_t* src, pixman_filter_t filter) {
  pixman_f_transform f;
  pixman_f_transform_init_scale(&f, static_cast<double>(kRefW) / kW,
                                static_cast<double>(kRefH) / kH);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, filter, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
}

void BM_RotateOrv(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    rotateZoom(p.screen.view, p.a.view, kScale, kAngle, Filter::Nearest);
    benchmark::ClobberMemory();
  }
}
void BM_RotatePixman(benchmark::State& s) {
  Pictures& p = pictures();
  pixmanRotate(p.pixSrc, PIXMAN_FILTER_NEAREST);
  for (auto _ : s) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.pixSrc, nullptr, p.pixDst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
}
void BM_StretchOrv(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    stretchRectangle(p.screen.view, {0, 0, kW, kH}, p.a.view, {0, 0, kRefW, kRefH},
                     Filter::Bilinear128);
    benchmark::ClobberMemory();
  }
}
void BM_StretchPixman(benchmark::State& s) {
  Pictures& p = pictures();
  pixmanStretch(p.pixSrc, PIXMAN_FILTER_BILINEAR);
  for (auto _ : s) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.pixSrc, nullptr, p.pixDst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
}

// One frame of each background transition, half way.
void BM_Crossfade(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    blitOver(p.screen.view, 0, 0, p.b.view, p.a.view, 240, 128);
    benchmark::ClobberMemory();
  }
}
void BM_Rule(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    maskedWipeOver(p.screen.view, 0, 0, p.b.view, p.a.view, p.rule.view, 2, 128);
    benchmark::ClobberMemory();
  }
}
// The mosaic transition (linked) at level L, as the background draws it: small blocks early and
// late in the transition. The two steps apart, as they were drawn before, for comparison.
void BM_Mosaic(benchmark::State& s) {
  Pictures& p = pictures();
  const int32_t level = static_cast<int32_t>(s.range(0));
  for (auto _ : s) {
    mosaicOver(p.screen.view, p.b.view, 256 - level, p.a.view, level, level);
    benchmark::ClobberMemory();
  }
}
void BM_MosaicTwoSteps(benchmark::State& s) {
  Pictures& p = pictures();
  const int32_t level = static_cast<int32_t>(s.range(0));
  for (auto _ : s) {
    mosaic(p.screen.view, p.b.view, 256 - level, 0);
    mosaic(p.screen.view, p.a.view, level, level);
    benchmark::ClobberMemory();
  }
}
// Distortion frames half way through a transition, through maps of several kinds. A map that
// moves the picture smoothly (a zoom, a lens, a gentle wave) reads neighbouring source pixels
// for neighbouring pixels; the chaotic wave displaces by up to 60 pixels and changes by up to 5
// pixels from one pixel to the next, so that every pixel reads somewhere else.
enum class MapKind { Zoom, Lens, GentleWave, ChaoticWave, Flat };
const ImageView& distortionMap(MapKind kind) {
  static OwnedImage maps[5];
  OwnedImage& m = maps[static_cast<int>(kind)];
  if (!m.view.pixels) {
    allocateImage(m, kW, kH, kModeVectorMap);
    switch (kind) {
      case MapKind::Zoom: zoomMap(m.view, 128, 96, 768, 576); break;
      case MapKind::Lens: lensMap(m.view, kW / 2, kH / 2, 4, 300); break;
      case MapKind::GentleWave: circularWaveMap(m.view, kW / 2, kH / 2, 40, 0, 3000); break;
      case MapKind::ChaoticWave: circularWaveMap(m.view, kW / 2, kH / 2, 40, 0, 20000); break;
      case MapKind::Flat: break;
    }
  }
  return m.view;
}
void distortion(benchmark::State& s, MapKind kind) {
  Pictures& p = pictures();
  const ImageView& map = distortionMap(kind);
  for (auto _ : s) {
    vectorWarp(p.screen.view, p.a.view, map, nullptr, 128, false);
    benchmark::ClobberMemory();
  }
}
void BM_DistortionZoom(benchmark::State& s) { distortion(s, MapKind::Zoom); }
// Bilinear sampling, and two maps (from the zoom to the lens).
void BM_DistortionZoomBilinear(benchmark::State& s) {
  Pictures& p = pictures();
  const ImageView& map = distortionMap(MapKind::Zoom);
  for (auto _ : s) {
    vectorWarp(p.screen.view, p.a.view, map, nullptr, 128, true);
    benchmark::ClobberMemory();
  }
}
void BM_DistortionTwoMaps(benchmark::State& s) {
  Pictures& p = pictures();
  const ImageView& from = distortionMap(MapKind::Zoom);
  const ImageView& to = distortionMap(MapKind::Lens);
  for (auto _ : s) {
    vectorWarp(p.screen.view, p.a.view, from, &to, 128, s.range(0) != 0);
    benchmark::ClobberMemory();
  }
}
void BM_DistortionLens(benchmark::State& s) { distortion(s, MapKind::Lens); }
void BM_DistortionGentleWave(benchmark::State& s) { distortion(s, MapKind::GentleWave); }
void BM_DistortionChaoticWave(benchmark::State& s) { distortion(s, MapKind::ChaoticWave); }
// Through a map of zeros: the loop's own cost, every read next to the last.
void BM_DistortionFlat(benchmark::State& s) { distortion(s, MapKind::Flat); }

// The reads of the chaotic wave alone: a plain loop over the same source pixels, their
// addresses worked out beforehand (what any warp through that map must at least do).
void BM_ChaoticWaveReads(benchmark::State& s) {
  Pictures& p = pictures();
  const ImageView& map = distortionMap(MapKind::ChaoticWave);
  static std::vector<uint32_t> index;
  if (index.empty()) {
    index.resize(static_cast<size_t>(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const int16_t* v = reinterpret_cast<const int16_t*>(map.row(y)) + 2 * x;
        const int32_t sx = std::clamp(x + ((128 * v[0] + 2048) >> 12), 0, kW - 1);
        const int32_t sy = std::clamp(y + ((128 * v[1] + 2048) >> 12), 0, kH - 1);
        index[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(sy * kW + sx);
      }
  }
  const uint32_t* from = reinterpret_cast<const uint32_t*>(p.a.view.pixels);
  uint32_t* to = reinterpret_cast<uint32_t*>(p.screen.view.pixels);
  // On the warp's threads, in its chunks of rows.
  const int32_t chunk = rowsForPixels(kW, 16384);
  for (auto _ : s) {
    parallelRows(kH, chunk, [&](int32_t begin, int32_t end) {
      for (size_t i = static_cast<size_t>(begin) * kW; i < static_cast<size_t>(end) * kW; ++i)
        to[i] = from[index[i]];
    });
    benchmark::ClobberMemory();
  }
}

// The copy and the warp on pictures far larger than the caches (48 MiB each), where both
// stream from memory.
constexpr int32_t kBigW = 4096, kBigH = 3072;
struct BigPictures {
  OwnedImage screen, a, map;
  BigPictures() {
    allocateImage(screen, kBigW, kBigH, kModeX8R8G8B8);
    allocateImage(a, kBigW, kBigH, kModeX8R8G8B8);
    allocateImage(map, kBigW, kBigH, kModeVectorMap);
    for (int32_t y = 0; y < kBigH; ++y)
      for (int32_t x = 0; x < kBigW; ++x) {
        const uint32_t pa = static_cast<uint32_t>((x * 3) & 255) << 16 |
                            static_cast<uint32_t>((y * 5) & 255) << 8 |
                            static_cast<uint32_t>((x + y) & 255);
        std::memcpy(a.view.at(x, y), &pa, 4);
      }
    std::memset(screen.view.pixels, 0, static_cast<size_t>(screen.view.stride) * kBigH);
    circularWaveMap(map.view, kBigW / 2, kBigH / 2, 40, 0, 20000);
  }
};
BigPictures& bigPictures() {
  static BigPictures p;
  return p;
}
void BM_MemcpyBig(benchmark::State& s) {
  BigPictures& p = bigPictures();
  for (auto _ : s) {
    std::memcpy(p.screen.view.pixels, p.a.view.pixels, static_cast<size_t>(kBigW) * kBigH * 4);
    benchmark::ClobberMemory();
  }
}
void BM_DistortionBig(benchmark::State& s) {
  BigPictures& p = bigPictures();
  for (auto _ : s) {
    vectorWarp(p.screen.view, p.a.view, p.map.view, nullptr, 128, false);
    benchmark::ClobberMemory();
  }
}

void BM_Blur(benchmark::State& s) {
  Pictures& p = pictures();
  for (auto _ : s) {
    horizontalGradation(p.screen.view, p.a.view, 1, 8);
    benchmark::ClobberMemory();
  }
}

// The same frames on the AVX2 kernels, which most processors without AVX-512 run (on such a
// processor these equal the lines above).
template <void (*kFrame)(benchmark::State&)>
void onAvx2(benchmark::State& s) {
  setEffectVectors(EffectVectors::Avx2);
  kFrame(s);
  setEffectVectors(EffectVectors::Avx512);
}

// Frames paced as the engine draws them, one every 16 ms: in between the threads sleep and
// the caches cool, and a worker first has to wake. Against a memcpy paced alike.
void paced(benchmark::State& s, const std::function<void()>& frame) {
  for (auto _ : s) {
    s.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    s.ResumeTiming();
    frame();
    benchmark::ClobberMemory();
  }
}
void BM_MemcpyPaced(benchmark::State& s) {
  Pictures& p = pictures();
  paced(s, [&] { std::memcpy(p.screen.view.pixels, p.a.view.pixels, kBytes); });
}
void BM_DistortionZoomBilinearPaced(benchmark::State& s) {
  Pictures& p = pictures();
  const ImageView& map = distortionMap(MapKind::Zoom);
  paced(s, [&] { vectorWarp(p.screen.view, p.a.view, map, nullptr, 128, true); });
}

// The same frames with every row on the calling thread.
template <void (*kFrame)(benchmark::State&)>
void onOneThread(benchmark::State& s) {
  const int32_t workers = rowWorkers();
  setRowWorkers(0);
  kFrame(s);
  setRowWorkers(workers);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_RotateOrv);
BENCHMARK(BM_RotatePixman);
BENCHMARK(BM_StretchOrv);
BENCHMARK(BM_StretchPixman);
BENCHMARK(BM_Crossfade);
BENCHMARK(BM_Rule);
BENCHMARK(BM_Mosaic)->Arg(128)->Arg(1)->Arg(2)->Arg(8)->Arg(255);
BENCHMARK(BM_MosaicTwoSteps)->Arg(128)->Arg(1);
BENCHMARK(BM_DistortionZoom);
BENCHMARK(BM_DistortionZoomBilinear);
BENCHMARK(BM_DistortionTwoMaps)->Arg(0)->Arg(1);
BENCHMARK(BM_DistortionLens);
BENCHMARK(BM_DistortionGentleWave);
BENCHMARK(BM_Blur);
BENCHMARK(BM_DistortionChaoticWave);
BENCHMARK(BM_ChaoticWaveReads);
BENCHMARK(BM_DistortionFlat);
BENCHMARK(BM_MemcpyBig);
BENCHMARK(BM_DistortionBig);
BENCHMARK(onAvx2<BM_DistortionZoom>)->Name("BM_DistortionZoomAvx2");
BENCHMARK(onAvx2<BM_DistortionZoomBilinear>)->Name("BM_DistortionZoomBilinearAvx2");
BENCHMARK(onAvx2<BM_DistortionGentleWave>)->Name("BM_DistortionGentleWaveAvx2");
BENCHMARK(onAvx2<BM_Blur>)->Name("BM_BlurAvx2");
BENCHMARK(BM_MemcpyPaced)->Iterations(40);
BENCHMARK(BM_DistortionZoomBilinearPaced)->Iterations(40);
BENCHMARK(onOneThread<BM_DistortionZoomBilinearPaced>)
    ->Name("BM_DistortionZoomBilinearPacedOneThread")
    ->Iterations(40);
BENCHMARK(onOneThread<BM_DistortionZoom>)->Name("BM_DistortionZoomOneThread");
BENCHMARK(onOneThread<BM_DistortionZoomBilinear>)->Name("BM_DistortionZoomBilinearOneThread");
BENCHMARK(onOneThread<BM_DistortionTwoMaps>)->Name("BM_DistortionTwoMapsOneThread")->Arg(1);
BENCHMARK(onOneThread<BM_DistortionChaoticWave>)->Name("BM_DistortionChaoticWaveOneThread");

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"rotate and zoom (nearest) vs pixman", "BM_RotateOrv", "BM_RotatePixman", 1.0},
          {"stretch (bilinear) vs pixman", "BM_StretchOrv", "BM_StretchPixman", 1.0},
          {"crossfade frame vs memcpy", "BM_Crossfade", "BM_Memcpy", 3.0},
          {"rule frame vs memcpy", "BM_Rule", "BM_Memcpy", 3.0},
          {"mosaic frame vs memcpy", "BM_Mosaic/128", "BM_Memcpy", 3.0},
          {"mosaic frame, level 1, vs memcpy", "BM_Mosaic/1", "BM_Memcpy", 3.0},
          {"mosaic frame, level 2, vs memcpy", "BM_Mosaic/2", "BM_Memcpy", 3.0},
          {"mosaic frame, level 8, vs memcpy", "BM_Mosaic/8", "BM_Memcpy", 3.0},
          {"mosaic frame, level 255, vs memcpy", "BM_Mosaic/255", "BM_Memcpy", 3.0},
          {"mosaic in two steps, level 128, vs memcpy", "BM_MosaicTwoSteps/128", "BM_Memcpy"},
          {"mosaic in two steps, level 1, vs memcpy", "BM_MosaicTwoSteps/1", "BM_Memcpy"},
          {"distortion frame (zoom map) vs memcpy", "BM_DistortionZoom", "BM_Memcpy", 3.0},
          {"distortion frame (lens map) vs memcpy", "BM_DistortionLens", "BM_Memcpy", 3.0},
          {"distortion frame (gentle wave) vs memcpy", "BM_DistortionGentleWave", "BM_Memcpy", 3.0},
          {"blur vs memcpy", "BM_Blur", "BM_Memcpy", 4.0},
          {"distortion frame (bilinear, zoom map) vs memcpy", "BM_DistortionZoomBilinear",
           "BM_Memcpy", 3.0},
          {"distortion frame (two maps) vs memcpy", "BM_DistortionTwoMaps/0", "BM_Memcpy", 3.0},
          {"distortion frame (two maps, bilinear) vs memcpy", "BM_DistortionTwoMaps/1", "BM_Memcpy",
           3.0},
          {"distortion frame (chaotic wave) vs memcpy", "BM_DistortionChaoticWave", "BM_Memcpy",
           3.0},
          {"chaotic wave vs its reads alone", "BM_DistortionChaoticWave", "BM_ChaoticWaveReads"},
          {"distortion through zeros vs memcpy", "BM_DistortionFlat", "BM_Memcpy"},
          {"distortion vs memcpy, 48 MiB pictures", "BM_DistortionBig", "BM_MemcpyBig"},
          {"AVX2: distortion frame (zoom map) vs memcpy", "BM_DistortionZoomAvx2", "BM_Memcpy"},
          {"AVX2: distortion frame (bilinear, zoom map) vs memcpy", "BM_DistortionZoomBilinearAvx2",
           "BM_Memcpy"},
          {"AVX2: distortion frame (gentle wave) vs memcpy", "BM_DistortionGentleWaveAvx2",
           "BM_Memcpy"},
          {"AVX2: blur vs memcpy", "BM_BlurAvx2", "BM_Memcpy"},
          {"paced: distortion frame (bilinear, zoom map) vs memcpy",
           "BM_DistortionZoomBilinearPaced/iterations:40", "BM_MemcpyPaced/iterations:40"},
          {"paced, one thread: distortion frame (bilinear, zoom map) vs memcpy",
           "BM_DistortionZoomBilinearPacedOneThread/iterations:40", "BM_MemcpyPaced/iterations:40"},
          {"one thread: distortion frame (zoom map) vs memcpy", "BM_DistortionZoomOneThread",
           "BM_Memcpy"},
          {"one thread: distortion frame (bilinear, zoom map) vs memcpy",
           "BM_DistortionZoomBilinearOneThread", "BM_Memcpy"},
          {"one thread: distortion frame (two maps, bilinear) vs memcpy",
           "BM_DistortionTwoMapsOneThread/1", "BM_Memcpy"},
          {"one thread: distortion frame (chaotic wave) vs memcpy",
           "BM_DistortionChaoticWaveOneThread", "BM_Memcpy"},
      });
}
