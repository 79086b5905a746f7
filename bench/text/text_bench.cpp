// Text with the IPA font at size 24 and a 400-character page, each against its peer in one
// run:
// - cold: a new glyph cache laying out and colouring the page into a text layer, against
//   FreeType alone rendering the same distinct glyphs from a new face;
// - warm: the same page with every glyph cached, against only colouring the cached coverage
//   into the text layer at the same places (the colouring kernel alone, with the alpha-aware
//   copy the text-to-bitmap path makes);
// - printing: one character a frame into a message window (cached glyph, text layer, its
//   dirty rectangle composed and presented), against a 48 x 48 partial refresh of the same
//   screen.
// Also prints the cache hit rate of the page at the default capacity.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "display/sprite.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "platform/fake/fake_backend.h"
#include "support/ratios.h"
#include "text/glyph_cache.h"
#include "text/message_window.h"
#include "text/sjis_unicode.h"
#include "text/text_layout.h"
#include "text/text_system.h"

namespace {

using namespace orv;

// Used as the font size throughout and, in BM_WarmKernel, as the height of each coloured cell and
// the right margin kept free before a line wraps.
constexpr int32_t kSize = 24;
// The size of the window's picture, of its pixel buffer and of the background bitmap.
constexpr int32_t kW = 1024, kH = 768;

// A page of story text: Japanese with kana, kanji and punctuation, and some English.
std::string page() {
  // Converted to CP932 because nextSjisChar walks Shift JIS bytes, one character of one or two
  // bytes at a time.
  const std::string para = utf8ToCp932(
      "夕暮れの駅前で、彼女は古い手紙をそっと開いた。「もう一度だけ会いたい」と書かれた文字は、"
      "少しにじんでいた。The station clock struck six, and the last train was late again. "
      "遠くで踏切の音が鳴り、風が街路樹を揺らしていく。彼女は深呼吸をして、ゆっくり歩き出した。");
  std::string out;
  size_t chars = 0, pos = 0;
  SjisChar c;
  // Repeats the paragraph until exactly 400 characters are taken: when nextSjisChar reports the
  // end, pos goes back to 0 and the count carries on.
  while (chars < 400) {
    const size_t at = pos;
    if (!nextSjisChar(para, pos, c)) {
      pos = 0;
      continue;
    }
    // Copies the bytes from at to pos, so a two-byte character is never split across the end of
    // the page.
    out.append(para, at, pos - at);
    ++chars;
  }
  return out;
}

// Shows nothing, but copies every presented area into its own buffer, so a present costs the
// memory traffic a real one would.
class NullWindow : public MainWindow {
 public:
  int pictureWidth() const override { return kW; }
  int pictureHeight() const override { return kH; }
  bool create(const std::string&, int, int) override { return true; }
  void destroy() override {}
  bool exists() const override { return true; }
  void show(bool) override {}
  void raise() override {}
  void setTitle(const std::string&) override {}
  void setCursorVisible(bool) override {}
  void cursorPosition(int32_t& x, int32_t& y) override { x = y = 0; }
  void clear() override {}
  // Copies each area row by row at 4 bytes a pixel, reading with the picture's stride and writing
  // with a stride of kW pixels; a 48 x 48 area is 48 copies of 192 bytes.
  void present(const PresentedPicture& p, const PresentedArea* areas, int count) override {
    for (int i = 0; i < count; ++i)
      for (int32_t y = areas[i].y; y < areas[i].y + areas[i].height; ++y)
        std::memcpy(&pixels[(static_cast<size_t>(y) * kW + areas[i].x) * 4],
                    p.pixels + static_cast<size_t>(y) * p.stride + areas[i].x * 4,
                    static_cast<size_t>(areas[i].width) * 4);
  }
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4);
};

// Shared by every benchmark and the hit-rate report, built once through bench(), so each benchmark
// starts from whatever state the ones before it left.
struct Bench {
  FakeBackend backend;
  Engine engine{backend.platform()};
  NullWindow window;
  std::string text = page();
  OwnedImage layer;
  MessageWindow* win = nullptr;
  FontSetting* font = nullptr;
  std::vector<SjisChar> chars;

  Bench() {
    engine.surface.setWindow(&window);
    engine.surface.setScreenMode(3, kModeX8R8G8B8, false);
    allocateImage(layer, 1000, 400, kModeA8R8G8B8);
    TextSystem& ts = *engine.text;
    // Sets the capacity to 512 before registering the font, so the warm font caches with the same
    // capacity as the new caches BM_ColdPage creates.
    ts.setCacheCount(ts.faceName(0), kSize, 100, false, 512);
    font = ts.font(ts.registerFontNumber(0, kSize, 100, false));
    // The page split into characters, so the other benchmarks walk the same characters without
    // parsing again.
    size_t pos = 0;
    SjisChar c;
    while (nextSjisChar(text, pos, c)) chars.push_back(c);
    // The scene: a background picture and a window at the bottom.
    engine.bitmaps.create(1, kW, kH, kModeX8R8G8B8);
    engine.bitmaps.fill(1, 0x304050);
    DisplayManager& d = *engine.display;
    Sprite* bg = d.resolveSprite(d.createSprite());
    bg->setPicture(1);
    bg->setShown(1);
    // The factory builds the message window and keeps a pointer to it in win; the returned handle
    // is not needed.
    const uint32_t h = d.createObject(kKindWindow, [&](uint32_t n) {
      auto w = std::make_unique<MessageWindow>(d.list(), n, engine.text->windows);
      win = w.get();
      return std::unique_ptr<DisplayObject>(std::move(w));
    });
    (void)h;
    win->allocate(1000, 220, kModeX8R8G8B8);
    win->moveTo(12, 530);
    win->fontId = font->id;
    win->fontSize = kSize;
    win->fullAdvance = kSize;
    win->setEffectMode(0);
    win->setShown(1);
    engine.text->windows.display = true;
    // Composes the whole scene once, so the refreshes the benchmarks make only have to redo dirty
    // areas.
    d.list().composeAll();
  }
};

// Built on first call, which happens before any timed loop.
Bench& bench() {
  static Bench b;
  return b;
}

void BM_ColdPage(benchmark::State& state) {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  auto file = ts.fonts().open(ts.faceName(0));
  for (auto _ : state) {
    // A new page starts on a cleared text layer, not over the page before it.
    state.PauseTiming();
    for (int32_t y = 0; y < b.layer.view.height; ++y)
      std::memset(b.layer.view.row(y), 0, size_t(b.layer.view.width) * 4);
    state.ResumeTiming();
    // A new cache each iteration, so every distinct glyph misses and is rendered once, which is
    // what cold means here.
    auto cache = GlyphCache::create(ts.fonts(), file, kSize, 100, false, 512);
    FontSetting f;
    f.size = kSize;
    f.cache = std::move(cache);
    benchmark::DoNotOptimize(
        drawPlainText(ts, b.layer.view, 0, 0, b.text, f, true, true, 20, 0xFFFFFF));
  }
}

void BM_ColdFreeType(benchmark::State& state) {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  auto file = ts.fonts().open(ts.faceName(0));
  // A set of codes, so FreeType renders each distinct glyph once per iteration, as many renders as
  // the cold cache makes.
  std::set<uint32_t> distinct;
  for (const SjisChar& c : b.chars) distinct.insert(c.code);
  std::vector<char32_t> points;
  for (uint32_t code : distinct) points.push_back(sjisToUnicode(code));
  for (auto _ : state) {
    FT_Face face = nullptr;
    // A new face from the same font bytes each iteration, matching the new cache of BM_ColdPage.
    FT_New_Memory_Face(ts.fonts().freetype(), file->bytes.data(),
                       static_cast<FT_Long>(file->bytes.size()), 0, &face);
    // The height is kSize in 26.6 fixed point; a width of 0 takes the same value as the height.
    FT_Size_RequestRec rq{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, kSize << 6, 0, 0};
    FT_Request_Size(face, &rq);
    for (char32_t cp : points) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, cp), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
  }
}

void BM_WarmPage(benchmark::State& state) {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  // One draw before timing fills the cache with every glyph of the page.
  drawPlainText(ts, b.layer.view, 0, 0, b.text, *b.font, true, true, 20, 0xFFFFFF);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        drawPlainText(ts, b.layer.view, 0, 0, b.text, *b.font, true, true, 20, 0xFFFFFF));
}

void BM_WarmKernel(benchmark::State& state) {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  // The places the page's glyphs land, found once; then only the colouring.
  struct Place {
    const uint8_t* cell;
    int32_t left, width, x, y;
  };
  std::vector<Place> places;
  int32_t x = 0, y = 0;
  for (const SjisChar& c : b.chars) {
    // Follows the layout of the page: padding u on each side, a wrap before the right margin and
    // rows 28 apart that start again at 360, as 336 + 28 = 364 becomes 4, inside the 400-pixel
    // layer.
    const Glyph& g = b.font->cache->glyph(c.code, ts.antiAliasLevel);
    const int32_t u = plainPadding(g.box.width(), kSize);
    if (x + 2 * u + g.box.width() > b.layer.view.width - kSize) x = 0, y = (y + 28) % 360;
    places.push_back({g.cell, g.box.left, g.box.width(), x + u, y});
    x += g.box.width() + 2 * u;
  }
  for (auto _ : state) {
    for (const Place& p : places)
      colourOver(b.layer.view.sub({p.x, p.y, p.x + p.width - 1, p.y + kSize - 1}), p.cell + p.left,
                 2 * kSize, 0xFFFFFF);
    benchmark::DoNotOptimize(b.layer.view.pixels);
  }
}

void BM_PrintCharacter(benchmark::State& state) {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  MessageWindow& w = *b.win;
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through the page's characters without end, however many iterations the library runs.
    const SjisChar c = b.chars[i++ % b.chars.size()];
    PrintedChar pc;
    renderPrintedChar(ts, *b.font, c, false, 0xFFFFFF, w.text.view.mode, pc);
    // Wraps when the advance would pass the valid area's right edge; rows are 28 apart and start
    // again after 180, inside the 220-pixel window.
    if (w.penX + pc.advance > w.valid.right + 1) w.penX = 0, w.penY = (w.penY + 28) % 180;
    blit(w.text.view, w.penX, w.penY, pc.image.view, 0, 0);
    w.changed(
        {w.penX, w.penY, w.penX + pc.image.view.width - 1, w.penY + pc.image.view.height - 1});
    w.penX += pc.advance;
    // The same request, clock advance and step as BM_PartialRefresh48, so the pair differs by the
    // rendering, blit and dirty rectangle of one character.
    b.engine.surface.requestRefresh(false);
    b.backend.clock.advance(4);
    b.engine.surface.refreshStep();
    benchmark::DoNotOptimize(b.window.pixels.data());
  }
}

void BM_PartialRefresh48(benchmark::State& state) {
  Bench& b = bench();
  // Corners are inclusive, as elsewhere here: 547 - 500 + 1 gives 48 pixels each way.
  const Rect small{500, 600, 547, 647};
  for (auto _ : state) {
    b.engine.display->list().addDirty(0, small);
    b.engine.surface.requestRefresh(false);
    b.backend.clock.advance(4);
    b.engine.surface.refreshStep();
    benchmark::DoNotOptimize(b.window.pixels.data());
  }
}

// The reporter divides each run's adjusted time, which is in that run's own unit, so both
// benchmarks of a pair keep the same unit.
BENCHMARK(BM_ColdPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdFreeType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmKernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrintCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartialRefresh48)->Unit(benchmark::kMicrosecond);

// Runs after all benchmarks as the reporter's after callback, with a new cache at the default
// capacity and the same page; the rate would divide by zero only if the page had no characters.
void hitRate() {
  Bench& b = bench();
  TextSystem& ts = *b.engine.text;
  auto cache = GlyphCache::create(ts.fonts(), ts.fonts().open(ts.faceName(0)), kSize, 100, false,
                                  kDefaultCacheCount);
  for (const SjisChar& c : b.chars) cache->glyph(c.code, 1);
  std::printf(
      "cache hit rate of a %zu-character page at capacity %d: %.1f%% (%llu hits, %llu "
      "misses)\n",
      b.chars.size(), kDefaultCacheCount, 100.0 * cache->hits() / (cache->hits() + cache->misses()),
      static_cast<unsigned long long>(cache->hits()),
      static_cast<unsigned long long>(cache->misses()));
}

}  // namespace

int main(int argc, char** argv) {
  // Each ratio is our time over the peer's wall time, with its goal printed as a ceiling.
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"cold page vs FreeType alone", "BM_ColdPage", "BM_ColdFreeType", 1.2},
          {"warm page vs colouring alone", "BM_WarmPage", "BM_WarmKernel", 1.5},
          {"one printed character vs 48x48 refresh", "BM_PrintCharacter", "BM_PartialRefresh48",
           3.0},
      },
      hitRate);
}
