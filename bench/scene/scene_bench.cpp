// A typical 1024 x 768 32-bit scene composed by the display list, against the same drawing
// kernels run bare in one run: a screen-sized background picture, three 400 x 700 sprites with
// alpha and a 1000 x 220 window-sized object. Measures a full redraw, one memcpy of the whole
// screen picture, and a small partial refresh (a 48 x 48 dirty rectangle through composition
// and presentation) against its kernels. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/display_manager.h"
#include "display/sprite.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "platform/fake/fake_backend.h"
#include "support/ratios.h"

namespace {

using namespace orv;

constexpr int32_t kW = 1024, kH = 768;

// A window that keeps its own copy of the presented picture, as a streaming texture would.
class CopyingWindow : public MainWindow {
 public:
  int pictureWidth() const override { return 800; }
  int pictureHeight() const override { return 600; }
  CopyingWindow() : pixels(static_cast<size_t>(kW) * kH * 4) {}
  bool create(const std::string&, int, int) override { return true; }
  void destroy() override {}
  bool exists() const override { return true; }
  void show(bool) override {}
  void raise() override {}
  void setTitle(const std::string&) override {}
  void setCursorVisible(bool) override {}
  void cursorPosition(int32_t& x, int32_t& y) override { x = y = 0; }
  void clear() override {}
  void present(const PresentedPicture& p, const PresentedArea* areas, int count) override {
    if (count == 0) {
      copyArea(p, {0, 0, p.width, p.height});
      return;
    }
    for (int i = 0; i < count; ++i) copyArea(p, areas[i]);
  }
  void copyArea(const PresentedPicture& p, const PresentedArea& a) {
    const size_t bytes = static_cast<size_t>(a.width) * 4;
    for (int32_t y = a.y; y < a.y + a.height; ++y)
      std::memcpy(&pixels[(static_cast<size_t>(y) * kW + a.x) * 4],
                  p.pixels + static_cast<size_t>(y) * p.stride + static_cast<size_t>(a.x) * 4,
                  bytes);
  }
  std::vector<uint8_t> pixels;
};

struct SceneObject {
  int32_t bitmap, x, y, mode, level, priority;
};

// Background copy, three alpha sprites, a half-transparent window.
const SceneObject kObjects[] = {
    {1, 0, 0, 128, 0, 0},   {2, 40, 30, 0, 0, 10},     {3, 320, 50, 0, 0, 11},
    {4, 600, 20, 0, 0, 12}, {5, 12, 530, 240, 96, 20},
};

void fillPicture(const ImageView& v, uint32_t seed, bool alpha) {
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      const uint32_t r = (x * 3 + seed) & 255, g = (y * 5 + seed) & 255, b = (x + y) & 255;
      uint32_t a = 255;
      if (alpha) {
        // A figure: opaque inside an ellipse, a soft edge, transparent outside.
        const double dx = (x - v.width / 2.0) / (v.width / 2.0),
                     dy = (y - v.height / 2.0) / (v.height / 2.0);
        const double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * 40;
        a = d >= 1 ? 255 : d <= 0 ? 0 : static_cast<uint32_t>(d * 255);
      }
      const uint32_t px = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(v.at(x, y), &px, 4);
    }
}

struct Scene {
  FakeBackend backend;
  Engine engine{backend.platform()};
  CopyingWindow window;
  Rect small{500, 600, 547, 647};  // under sprite 3, the window and the background

  Scene() {
    engine.surface.setWindow(&window);
    engine.surface.setScreenMode(3, kModeX8R8G8B8, false);
    engine.bitmaps.create(1, kW, kH, kModeX8R8G8B8);
    engine.bitmaps.create(2, 400, 700, kModeA8R8G8B8);
    engine.bitmaps.create(3, 400, 700, kModeA8R8G8B8);
    engine.bitmaps.create(4, 400, 700, kModeA8R8G8B8);
    engine.bitmaps.create(5, 1000, 220, kModeX8R8G8B8);
    for (int32_t n = 1; n <= 5; ++n) fillPicture(*engine.bitmaps.view(n), n * 40, n >= 2 && n <= 4);
    DisplayManager& d = *engine.display;
    for (const SceneObject& o : kObjects) {
      Sprite* s = d.resolveSprite(d.createSprite());
      s->moveTo(o.x, o.y);
      s->setPicture(o.bitmap);
      s->setEffectMode(o.mode);
      s->setLevel(o.level);
      s->setPriority(o.priority);
      d.list().reSort(*s);
      s->setShown(1);
    }
  }
  const ImageView& screen() { return engine.surface.view(); }

  // The kernels the composition of rectangle r runs: the background's zero fill, then each
  // object's blit clipped to r.
  void kernels(const Rect& r) {
    const ImageView target = screen().sub(r);
    const size_t rowBytes = static_cast<size_t>(target.width) * 4;
    for (int32_t y = 0; y < target.height; ++y) std::memset(target.row(y), 0, rowBytes);
    for (const SceneObject& o : kObjects)
      blit(target, o.x - r.left, o.y - r.top, *engine.bitmaps.view(o.bitmap), o.mode, o.level);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_FullRedraw(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.engine.display->list().composeAll();
    benchmark::DoNotOptimize(s.screen().pixels);
  }
}

void BM_FullKernels(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.kernels(s.screen().fullRect());
    benchmark::DoNotOptimize(s.screen().pixels);
  }
}

void BM_ScreenMemcpy(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint8_t> copy(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    std::memcpy(copy.data(), s.screen().pixels, copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_PartialRefresh(benchmark::State& state) {
  Scene& s = scene();
  s.engine.display->list().composeAll();
  for (auto _ : state) {
    s.engine.display->list().addDirty(0, s.small);
    s.engine.surface.requestRefresh(false);
    s.backend.clock.advance(4);
    s.engine.surface.refreshStep();
    benchmark::DoNotOptimize(s.window.pixels.data());
  }
}

void BM_PartialKernels(benchmark::State& state) {
  Scene& s = scene();
  PresentedPicture p{s.screen().pixels, s.screen().stride, kW, kH, 4};
  const PresentedArea a{s.small.left, s.small.top, 48, 48};
  for (auto _ : state) {
    s.kernels(s.small);
    s.window.copyArea(p, a);
    benchmark::DoNotOptimize(s.window.pixels.data());
  }
}

BENCHMARK(BM_FullRedraw);
BENCHMARK(BM_FullKernels);
BENCHMARK(BM_ScreenMemcpy);
BENCHMARK(BM_PartialRefresh);
BENCHMARK(BM_PartialKernels);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"full redraw vs its kernels", "BM_FullRedraw", "BM_FullKernels", 1.3},
          {"full redraw vs one screen memcpy", "BM_FullRedraw", "BM_ScreenMemcpy", 8.0},
          {"48x48 refresh vs its kernels", "BM_PartialRefresh", "BM_PartialKernels", 3.0},
      });
}
