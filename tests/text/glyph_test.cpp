// Glyph caches: capacity and recency order, coverage levels, faces and their fallback, font
// settings, colouring into each pixel mode.

#include <ft2build.h>
#include <sys/mman.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <set>

#include "graphics/blit_kernels.h"
#include "graphics/blitter.h"
#include "text/sjis_unicode.h"
#include "text_fixture.h"

namespace orv::test {
namespace {

// Characters are keyed by their Shift JIS codes; sjisToUnicode maps 0x82A0 to あ further down.
const uint32_t kA = 0x82A0;    // あ
const uint32_t kI = 0x82A2;    // い
const uint32_t kU = 0x82A4;    // う
const uint32_t kE = 0x82A6;    // え
const uint32_t kKan = 0x8ABF;  // 漢

using GlyphTest = TextFixture;

TEST_F(GlyphTest, CacheKeepsCapacityAndRecencyOrder) {
  // Asks for a capacity of 3 for the face at size 20, width 100, not bold; font(20) then builds
  // its cache with it.
  ts().setCacheCount(ts().faceName(0), 20, 100, false, 3);
  FontSetting& f = font(20);
  EXPECT_EQ(f.cache->capacity(), 3u);
  GlyphCache& c = *f.cache;
  // Three misses fill the cache. recencyOrder lists the most recent code first.
  for (uint32_t code : {kA, kI, kU}) c.glyph(code, 1);
  EXPECT_EQ(c.recencyOrder(), (std::vector<uint32_t>{kU, kI, kA}));
  c.glyph(kA, 1);  // a hit moves to the front
  EXPECT_EQ(c.recencyOrder(), (std::vector<uint32_t>{kA, kU, kI}));
  c.glyph(kE, 1);  // a miss at capacity takes the least recently used
  EXPECT_EQ(c.recencyOrder(), (std::vector<uint32_t>{kE, kA, kU}));
  EXPECT_EQ(c.used(), 3u);
  EXPECT_EQ(c.hits(), 1u);
  // There are four misses: the three fills and kE. The single hit is kA.
  EXPECT_EQ(c.misses(), 4u);
  // Other settings take the default; a later table entry does not change an existing cache.
  EXPECT_EQ(font(21).cache->capacity(), 64u);
  ts().setCacheCount(ts().faceName(0), 20, 100, false, 9);
  EXPECT_EQ(font(20).cache->capacity(), 3u);
}

// Long runs of lookups against a plain list of codes in recency order: every hit, miss and
// eviction as the list has them, through many evictions and codes that collide.
TEST_F(GlyphTest, CacheFollowsARecencyListThroughManyEvictions) {
  auto file = ts().fonts().open(ts().faceName(0));
  uint32_t seed = 31;
  // A linear congruential generator giving 15-bit values. The fixed seed makes every run draw the
  // same codes.
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (const size_t capacity : {2u, 5u, 37u, 150u}) {
    auto cache = GlyphCache::create(ts().fonts(), file, 8, 100, false, capacity);
    ASSERT_TRUE(cache);
    std::vector<uint32_t> list;  // most recent first
    uint64_t hits = 0;
    for (int i = 0; i < 3000; ++i) {
      // Codes from a pool a little larger than the cache, some a table size apart.
      const uint32_t code = 0x8140 + (rnd() % (capacity + 6)) * (i % 3 == 0 ? 64 : 1);
      // The list models the cache. A hit moves the code to the front; a miss at capacity drops the
      // back entry first.
      auto at = std::find(list.begin(), list.end(), code);
      if (at != list.end()) {
        ++hits;
        list.erase(at);
      } else if (list.size() == capacity) {
        list.pop_back();
      }
      list.insert(list.begin(), code);
      // The glyph handed back must carry the code that was asked for, even after collisions.
      ASSERT_EQ(cache->glyph(code, 1).code, code);
      // Hits are checked after every lookup, so the first lookup where cache and model disagree is
      // the one reported.
      ASSERT_EQ(cache->hits(), hits) << "capacity " << capacity << " lookup " << i;
    }
    EXPECT_EQ(cache->recencyOrder(), list) << "capacity " << capacity;
  }
}

TEST_F(GlyphTest, CoverageTakesOnlyTheValuesOfItsLevel) {
  FontSetting& f = font(24);
  // Level i has maxima[i] + 1 steps, scaled to 0..255 by the shift. Level 0 allows v * 255 >> 2
  // for v = 0..4, which is 0, 63, 127, 191 and 255. The top step always gives 255.
  const int shifts[3] = {2, 4, 6}, maxima[3] = {4, 16, 64};
  // A cell is two sizes wide and one size tall: 48 by 24 here.
  std::vector<uint8_t> cell(2 * 24 * 24);
  for (int level = 0; level < 3; ++level) {
    std::set<int> allowed;
    for (int v = 0; v <= maxima[level]; ++v) allowed.insert(v * 255 >> shifts[level]);
    GlyphBox box;
    f.cache->render(kKan, level, cell.data(), box);
    std::set<int> seen(cell.begin(), cell.end());
    for (int v : seen) EXPECT_TRUE(allowed.count(v)) << "level " << level << " value " << v;
    EXPECT_TRUE(seen.count(255));
    EXPECT_GT(seen.size(), 2u) << "anti-aliased";
    // The box covers rows 0 to size - 1. Its columns stay within the 48-pixel cell.
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 23);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, 47);
  }
  // Cached glyphs keep the level they were rendered at.
  ts().antiAliasLevel = 0;
  const Glyph& g0 = f.cache->glyph(kKan, ts().antiAliasLevel);
  std::vector<uint8_t> first(g0.cell, g0.cell + cell.size());
  ts().antiAliasLevel = 2;
  // This is a hit, so the cell rendered at level 0 comes back even though level 2 is asked for.
  const Glyph& g2 = f.cache->glyph(kKan, ts().antiAliasLevel);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), g2.cell));
}

TEST_F(GlyphTest, SpacesAndUnmappedCodesAreEmptyCells) {
  FontSetting& f = font(16);
  for (uint32_t code : {0x20u, 0x8140u /* ideographic space */, 0x85A0u /* unassigned */, 0xA0u}) {
    const Glyph& g = f.cache->glyph(code, 1);
    // An empty glyph keeps the half-width box: for size 16 it runs from column 0 to 7, as in
    // ReferenceFace's default.
    EXPECT_EQ(g.box.left, 0) << std::hex << code;
    EXPECT_EQ(g.box.right, 7) << std::hex << code;
    EXPECT_TRUE(std::all_of(g.cell, g.cell + 32 * 16, [](uint8_t v) { return v == 0; }));
  }
}

// What a cell must hold: FreeType's own bitmap of the glyph, placed under the ascent, clipped to
// the cell and put through the level's values.
struct ReferenceFace {
  FT_Face face = nullptr;
  int32_t size = 0, ascent = 0;
  bool bold = false;
  // Loads a FreeType face from the same bytes and face index as the cache's font file.
  ReferenceFace(FT_Library ft, const FontFile& file, int32_t s, int32_t width, bool b)
      : size(s), bold(b) {
    FT_New_Memory_Face(ft, file.bytes.data(), static_cast<FT_Long>(file.bytes.size()),
                       file.faceIndex, &face);
    // Asks for a real-dimension height of s pixels, given in 26.6 fixed point as s << 6.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long{s} << 6, 0, 0};
    FT_Request_Size(face, &request);
    // Scales only horizontally, by width percent in 16.16 fixed point. A width of 200 gives
    // 0x20000, and a width of 25 gives 0x4000.
    FT_Matrix matrix{static_cast<FT_Fixed>(0x10000LL * width / 100), 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    // Rounds the 26.6 ascender to whole pixels: +32 and then >> 6.
    ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
  }
  ~ReferenceFace() { FT_Done_Face(face); }
  void render(uint32_t code, int level, std::vector<uint8_t>& cell, GlyphBox& box) const {
    const int32_t cw = 2 * size;
    // Starts from an empty cell and a half-width box. For size 24, that box runs from column 0 to
    // 11.
    cell.assign(static_cast<size_t>(cw) * size, 0);
    box = {0, 0, size / 2 - 1, size - 1};
    const FT_UInt index = FT_Get_Char_Index(face, sjisToUnicode(code));
    // A code with no glyph, or one that fails to load, leaves the cell empty.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
      return;
    // Bold is produced by emboldening the outline before it is rendered.
    if (bold) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int32_t bw = static_cast<int32_t>(bm.width), bh = static_cast<int32_t>(bm.rows);
    // A bitmap under 2 pixels both wide and high counts as nothing drawn.
    if (bw < 2 && bh < 2) return;
    // ox is the cell column of the bitmap's left edge. row0 is the cell row of its top row. With
    // ascent 21 and bitmap_top 20, row0 is 1.
    const int32_t ox = face->glyph->bitmap_left, row0 = ascent - face->glyph->bitmap_top;
    // Clips bitmap columns to the cell. With ox = -2, c0 is 2, so the first two bitmap columns are
    // dropped.
    const int32_t c0 = std::max(0, -ox), c1 = std::min(bw, cw - ox);
    if (c0 >= c1) return;
    // Rows are clipped the same way, to cell rows 0 through size - 1. Each kept row goes through
    // the scalar coverage kernel at the requested level.
    for (int32_t r = std::max(0, -row0); r < std::min(bh, size - row0); ++r)
      coverageRowScalar(&cell[static_cast<size_t>(row0 + r) * cw + ox + c0],
                        bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch + c0, c1 - c0, level);
    // The box spans exactly the kept columns.
    box.left = ox + c0;
    box.right = ox + c1 - 1;
  }
};

// Cells against FreeType's own bitmaps over many glyphs, at sizes and widths across the range,
// bold and not, at every level; and the inked rows hold all the coverage.
TEST_F(GlyphTest, CellsHoldFreeTypesBitmaps) {
  auto file = ts().fonts().open(ts().faceName(0));
  ASSERT_TRUE(file);
  std::vector<uint32_t> codes;
  // The codes cover every single-byte code from 0x20 to 0xDF, every 13th double-byte code from
  // 0x8140, and every 29th from 0xE040.
  for (uint32_t c = 0x20; c < 0xE0; ++c) codes.push_back(c);
  for (uint32_t c = 0x8140; c < 0x9FFC; c += 13) codes.push_back(c);
  for (uint32_t c = 0xE040; c < 0xEAA4; c += 29) codes.push_back(c);
  struct Setting {
    int32_t size, width;
    bool bold;
    size_t step;  // every step-th code
  };
  // Sizes 4 and 200 and widths 25 and 200 are the ends of the range that registerFontNumber
  // accepts.
  const Setting settings[] = {{24, 100, false, 1},  {16, 100, false, 3}, {24, 100, true, 3},
                              {4, 100, false, 5},   {7, 25, false, 5},   {30, 200, true, 5},
                              {200, 100, false, 61}};
  int level = 0;
  for (const Setting& st : settings) {
    auto cache = GlyphCache::create(ts().fonts(), file, st.size, st.width, st.bold, 4);
    ASSERT_TRUE(cache);
    const ReferenceFace ref(ts().fonts().freetype(), *file, st.size, st.width, st.bold);
    std::vector<uint8_t> got(static_cast<size_t>(2 * st.size) * st.size), want;
    for (size_t i = 0; i < codes.size(); i += st.step) {
      // The level changes with every code and carries over between settings, so each level meets
      // many glyphs at each setting.
      level = (level + 1) % kAntiAliasLevels;
      GlyphBox box, wantBox;
      cache->render(codes[i], level, got.data(), box);
      ref.render(codes[i], level, want, wantBox);
      // The cell must equal the reference byte for byte, and its box columns must match too.
      ASSERT_EQ(got, want) << "size " << st.size << " code " << std::hex << codes[i];
      ASSERT_EQ(box.left, wantBox.left) << "size " << st.size << " code " << std::hex << codes[i];
      ASSERT_EQ(box.right, wantBox.right) << "size " << st.size << " code " << std::hex << codes[i];
      // Rows outside inkTop..inkBottom must be all zero, so the ink rows hold every nonzero byte.
      for (int32_t y = 0; y < st.size; ++y) {
        if (y >= box.inkTop && y <= box.inkBottom) continue;
        ASSERT_TRUE(std::all_of(&got[y * 2 * st.size], &got[(y + 1) * 2 * st.size],
                                [](uint8_t v) { return v == 0; }))
            << "size " << st.size << " code " << std::hex << codes[i] << " row " << y;
      }
    }
  }
}

TEST_F(GlyphTest, OneBitGlyphsHoldOnlyFullCoverage) {
  // The final true asks for one-bit glyphs, whose cells hold only 0 and 255.
  auto cache = GlyphCache::create(ts().fonts(), ts().fonts().open(ts().faceName(0)), 16, 100, false,
                                  16, true);
  ASSERT_TRUE(cache);
  const Glyph& g = cache->glyph(kKan, 1);
  std::set<int> seen(g.cell, g.cell + 32 * 16);
  EXPECT_EQ(seen, (std::set<int>{0, 255}));
}

TEST_F(GlyphTest, FacesComeFromTheTableOrFallBackWithOneNote) {
  std::vector<std::string> notes;
  ts().fonts().setNoteSink([&](const std::string& n) { notes.push_back(n); });
  EXPECT_EQ(FontLibrary::tableFamily(utf8ToCp932("ＭＳ 明朝")), "IPAMincho");
  // A name found in the table opens a face whose path contains "mincho", and no note is sent.
  auto mincho = ts().fonts().open(utf8ToCp932("ＭＳ 明朝"));
  ASSERT_TRUE(mincho);
  EXPECT_NE(mincho->path.find("mincho"), std::string::npos) << mincho->path;
  EXPECT_TRUE(notes.empty());
  const std::string missing = utf8ToCp932("存在しない書体");
  auto fallback = ts().fonts().open(missing);
  ASSERT_TRUE(fallback);
  // Opening the missing face a second time, and registering a font with it, must add no further
  // note: one note per face name.
  ts().fonts().open(missing);
  ts().setFaceName(1, missing);
  EXPECT_FALSE(isFontError(ts().registerFontNumber(1, 16, 100, false)));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("存在しない書体"), std::string::npos);
  // A player-named file wins over the table; an unreadable one falls back.
  ts().fonts().addFontFile(utf8ToCp932("ＭＳ ゴシック"), mincho->path);
  EXPECT_EQ(ts().fonts().open(utf8ToCp932("ＭＳ ゴシック"))->path, mincho->path);
  ts().fonts().addFontFile("X", "/nonexistent/font.ttf");
  // A file that cannot be read still yields a face, through the fallback.
  EXPECT_TRUE(ts().fonts().open("X"));
}

TEST_F(GlyphTest, RegisterFontChecksAndReusesSettings) {
  struct Case {
    int32_t size, width;
    uint32_t result;
  };
  // Sizes 3 and 201 are just outside 4..200, and widths 24 and 201 just outside 25..200. Each gets
  // its own error code.
  for (const Case& c : {Case{3, 100, kFontBadSize}, Case{201, 100, kFontBadSize},
                        Case{16, 24, kFontBadWidth}, Case{16, 201, kFontBadWidth}})
    EXPECT_EQ(ts().registerFontNumber(0, c.size, c.width, false), c.result);
  // Accepted settings are numbered from 1 in the order they are registered. Registering an
  // existing setting again returns its number.
  const uint32_t a = ts().registerFontNumber(0, 4, 25, false);
  const uint32_t b = ts().registerFontNumber(0, 200, 200, true);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(ts().registerFontNumber(0, 4, 25, false), a);
  // Size 200 at width 200 gives a full advance of 400.
  EXPECT_EQ(ts().font(b)->fullAdvance(), 400);
  // Number 3 was never given out, and 0 is not a font number; both return nullptr.
  EXPECT_EQ(ts().font(3), nullptr);
  EXPECT_EQ(ts().font(0), nullptr);
}

TEST_F(GlyphTest, ColouringFollowsEachPixelMode) {
  const uint8_t coverage[3] = {0, 128, 255};
  // R, G and B are 0xFF, 0x80 and 0x40.
  const uint32_t colour = 0xFF8040;
  struct Case {
    int32_t mode;
    std::vector<uint32_t> pixels;  // per coverage value, as stored words
  };
  const uint32_t R = 0xFF, G = 0x80, B = 0x40;
  // Builds the expected 15-bit word. For g = 255: 0x7F00 & 0xFC1F is 0x7C00. OR 0x1FE gives
  // 0x7DFE. & 0xFFE0 gives 0x7DE0. OR 7 gives 0x7DE7.
  auto w555 = [&](uint32_t g) {
    return ((((R * g >> 1) & 0xFC1F) | (G * g >> 6)) & 0xFFE0) | (B * g >> 11);
  };
  const Case cases[] = {
      {kModeX1R5G5B5, {0, w555(128), w555(255)}},
      {kModeX8R8G8B8,
       {0, (R * 128 >> 8) << 16 | (G * 128 >> 8) << 8 | (B * 128 >> 8),
        (R * 255 >> 8) << 16 | (G * 255 >> 8) << 8 | (B * 255 >> 8)}},
      {kModeA8R8G8B8, {0, 0x80FF8040u, 0xFFFF8040u}},
      {kModeGray, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    OwnedImage img;
    ASSERT_TRUE(allocateImage(img, 3, 1, c.mode));
    // Fills the image with 0x5A first, so a byte left unwritten shows up even where 0 is expected.
    std::memset(img.view.pixels, 0x5A, static_cast<size_t>(img.view.bpp) * 3);
    ASSERT_TRUE(colourCoverage(img.view, coverage, 3, colour));
    for (int i = 0; i < 3; ++i) {
      uint32_t word = 0;
      std::memcpy(&word, img.view.at(i, 0), img.view.bpp);
      if (c.mode == kModeGray) {
        // The colour's bytes in X8R8G8B8 order, B first. The gray result is that pixel's gray
        // level scaled by coverage.
        const uint8_t px[4] = {0x40, 0x80, 0xFF, 0};
        EXPECT_EQ(word, grayLevel(px, kModeX8R8G8B8) * coverage[i] >> 8u);
      } else {
        EXPECT_EQ(word, c.pixels[i]) << "mode " << c.mode << " coverage " << int(coverage[i]);
      }
    }
  }
  // Modes 4 to 6 are refused, and colourCoverage returns false.
  for (int32_t mode : {4, 5, 6}) {
    OwnedImage img;
    ASSERT_TRUE(allocateImage(img, 3, 1, mode));
    EXPECT_FALSE(colourCoverage(img.view, coverage, 3, colour));
  }
}

TEST_F(GlyphTest, ShiftJisWalkStopsAtCutCharacters) {
  // The length is given explicitly. The last byte, 0x82, is a lead byte with no trail byte.
  const std::string text(
      "\x82\xA0"
      "a\x82",
      4);
  size_t pos = 0;
  SjisChar c;
  std::vector<uint32_t> codes;
  while (nextSjisChar(text, pos, c)) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{0x82A0, 'a'}));
  EXPECT_EQ(sjisToUnicode(0x82A0), U'あ');
  // A half-width code, 0xB1, maps on its own. 0x5C maps to a backslash, and the unassigned 0x85A0
  // maps to 0.
  EXPECT_EQ(sjisToUnicode(0xB1), U'ｱ');
  EXPECT_EQ(sjisToUnicode(0x5C), U'\\');
  EXPECT_EQ(sjisToUnicode(0x85A0), 0u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST_F(GlyphTest, ColouringOverEqualsColouringThenCopying) {
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
  std::vector<uint8_t> coverage(64);
  for (int32_t mode : {kModeX1R5G5B5, kModeX8R8G8B8, kModeA8R8G8B8, kModeGray}) {
    for (int round = 0; round < 20; ++round) {
      // About 100 in 256 coverage bytes are 0. Of the rest, about 60 in 256 are 255, and the
      // remainder are random.
      for (auto& c : coverage) c = rnd() < 100 ? 0 : rnd() < 60 ? 255 : rnd();
      const uint32_t colour = rnd() << 16 | rnd() << 8 | rnd();
      OwnedImage a, b, glyph;
      ASSERT_TRUE(allocateImage(a, 8, 8, mode));
      ASSERT_TRUE(allocateImage(b, 8, 8, mode));
      ASSERT_TRUE(allocateImage(glyph, 8, 8, mode));
      for (int32_t i = 0; i < 8 * 8 * a.view.bpp; ++i)
        a.view.pixels[i] = b.view.pixels[i] = static_cast<uint8_t>(round < 5 ? 0 : rnd());
      colourCoverage(glyph.view, coverage.data(), 8, colour);
      // Path a colours a separate glyph image and blits it over; path b colours straight over the
      // destination. The two results must match byte for byte.
      blit(a.view, 0, 0, glyph.view, 0, 0);
      colourOver(b.view, coverage.data(), 8, colour);
      ASSERT_EQ(0, std::memcmp(a.view.pixels, b.view.pixels, 8 * 8 * a.view.bpp))
          << "mode " << mode << " round " << round;
    }
  }
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The block kernels this processor can run.
struct VectorBlock {
  const char* name;
  // The arguments are the destination and its pitch, the coverage and its stride, the width and
  // height, then R, G and B.
  void (*colour)(uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                 uint32_t);
};
// Lists only the kernels this CPU supports. If none are supported, the loops over this list do
// nothing.
std::vector<VectorBlock> vectorBlocks() {
  std::vector<VectorBlock> out;
  if (cpuHasAvx2()) out.push_back({"AVX2", colourOverBlockAvx2});
  if (cpuHasAvx512()) out.push_back({"AVX-512", colourOverBlockAvx512});
  return out;
}

// Every coverage over every destination alpha, against the blend written with plain divisions;
// zero runs around the values cross the eight-byte steps and the row's tail.
TEST(ColourOverRow, EqualsTheDivisionBlendForEveryAlphaPair) {
  uint32_t seed = 777;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
  // Starts with 9 zeros, then gives every value from 0 to 255. After each multiple of 37 comes a
  // zero run of 8 + v % 5. For v = 37, that run is 10 zeros. Five zeros end the row.
  std::vector<uint8_t> coverage(9, 0);
  for (int v = 0; v < 256; ++v) {
    coverage.push_back(static_cast<uint8_t>(v));
    if (v % 37 == 0) coverage.insert(coverage.end(), 8 + v % 5, 0);
  }
  coverage.insert(coverage.end(), 5, 0);
  const int32_t w = static_cast<int32_t>(coverage.size());
  for (const uint32_t colour : {0xFFFFFFu, 0x000000u, 0x123456u, 0xFF8001u}) {
    const uint32_t R = colour >> 16 & 0xFF, G = colour >> 8 & 0xFF, B = colour & 0xFF;
    for (uint32_t da = 0; da < 256; ++da) {
      std::vector<uint8_t> got(static_cast<size_t>(w) * 4), want;
      for (int32_t x = 0; x < w; ++x) {
        got[x * 4] = static_cast<uint8_t>(rnd());
        got[x * 4 + 1] = static_cast<uint8_t>(rnd());
        got[x * 4 + 2] = static_cast<uint8_t>(rnd());
        got[x * 4 + 3] = static_cast<uint8_t>(da);
      }
      want = got;
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* d = &want[x * 4];
        const uint32_t sa = coverage[x];
        if (sa == 0) continue;
        // Full coverage, or a fully clear destination, takes the colour as it is, with alpha set
        // to the coverage.
        if (sa == 255 || d[3] == 0) {
          d[0] = static_cast<uint8_t>(B), d[1] = static_cast<uint8_t>(G);
          d[2] = static_cast<uint8_t>(R), d[3] = static_cast<uint8_t>(sa);
          continue;
        }
        // With sa = 128 and d[3] = 255: hh is 127 and t is 255. ws becomes 128 and wd becomes 127,
        // and the new alpha is 255.
        const uint32_t hh = ((256 - sa) * d[3]) >> 8, t = sa + hh;
        const uint32_t ws = sa * 256 / t, wd = hh * 256 / t;
        d[0] = static_cast<uint8_t>((B * ws + d[0] * wd) >> 8);
        d[1] = static_cast<uint8_t>((G * ws + d[1] * wd) >> 8);
        d[2] = static_cast<uint8_t>((R * ws + d[2] * wd) >> 8);
        d[3] = static_cast<uint8_t>(t);
      }
      // Keeps the row untouched, because the scalar and SSE2 calls change their copies in place.
      const std::vector<uint8_t> vec0 = got;
      std::vector<uint8_t> vec = got;
      colourOverRowScalar(got.data(), coverage.data(), w, R, G, B);
      ASSERT_EQ(got, want) << "colour " << colour << " destination alpha " << da;
      colourOverRowSse2(vec.data(), coverage.data(), w, R, G, B);
      ASSERT_EQ(vec, want) << "colour " << colour << " destination alpha " << da;
      for (const VectorBlock& k : vectorBlocks()) {
        std::vector<uint8_t> wide = vec0;
        // Each wide kernel gets the row as a one-row block, with pitch and stride 0.
        k.colour(wide.data(), 0, coverage.data(), 0, w, 1, R, G, B);
        ASSERT_EQ(wide, want) << k.name << " colour " << colour << " destination alpha " << da;
      }
    }
  }
}

TEST(ColourOverRow, VectorEqualsScalarOnRandomRows) {
  uint32_t seed = 4242;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
  for (int round = 0; round < 2000; ++round) {
    // Widths run from 0 to 40.
    const int32_t w = static_cast<int32_t>(rnd() % 41);  // tails of every length
    std::vector<uint8_t> coverage(static_cast<size_t>(w)), a(static_cast<size_t>(w) * 4);
    for (auto& v : coverage) v = static_cast<uint8_t>(rnd() < 90 ? 0 : rnd() < 50 ? 255 : rnd());
    for (size_t i = 0; i < a.size(); ++i)
      a[i] = static_cast<uint8_t>(i % 4 == 3 && rnd() < 60 ? (rnd() < 128 ? 0 : 255) : rnd());
    const std::vector<uint8_t> before = a;
    std::vector<uint8_t> b = a;
    const uint32_t R = rnd(), G = rnd(), B = rnd();
    colourOverRowScalar(a.data(), coverage.data(), w, R, G, B);
    colourOverRowSse2(b.data(), coverage.data(), w, R, G, B);
    ASSERT_EQ(a, b) << "round " << round;
    for (const VectorBlock& k : vectorBlocks()) {
      std::vector<uint8_t> wide = before;
      k.colour(wide.data(), 0, coverage.data(), 0, w, 1, R, G, B);
      ASSERT_EQ(a, wide) << k.name << " round " << round;
    }
  }
}

// Blocks as glyph cells give them: coverage rows with other glyphs' bytes between them, the last
// row ending the buffer, and pixels beside each row that must stay as they are.
TEST(ColourOverBlock, VectorEqualsScalarAndStaysInsideTheRows) {
  uint32_t seed = 99;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
  for (int round = 0; round < 3000; ++round) {
    const int32_t w = static_cast<int32_t>(rnd() % 50), h = static_cast<int32_t>(rnd() % 6);
    // The stride is w to w + 8, so other bytes can sit between coverage rows.
    const int32_t stride = w + static_cast<int32_t>(rnd() % 9);
    // Each row carries three extra pixels that no kernel may change.
    const int32_t pitch = (w + 3) * 4;
    // A clear layer, a layer holding text, or anything, under coverage that is mostly empty
    // or solid, as glyphs are, or anything.
    const int kind = round % 3;
    // The buffer ends exactly at the end of the last coverage row. A height of 0 gives an empty
    // buffer.
    std::vector<uint8_t> coverage(h > 0 ? static_cast<size_t>(stride) * (h - 1) + w : 0);
    for (auto& v : coverage) {
      const uint32_t r = rnd();
      v = static_cast<uint8_t>(kind == 2 ? rnd() : r < 100 ? 0 : r < 160 ? 255 : rnd());
    }
    // Twelve more bytes follow the last row and must be left as they are.
    std::vector<uint8_t> want(static_cast<size_t>(pitch) * h + 12);
    for (size_t i = 0; i < want.size(); ++i)
      want[i] = static_cast<uint8_t>(kind == 0 && i % 4 == 3 ? 0 : rnd());
    const std::vector<uint8_t> before = want;
    const uint32_t R = rnd(), G = rnd(), B = rnd();
    colourOverBlockScalar(want.data(), pitch, coverage.data(), stride, w, h, R, G, B);
    for (const VectorBlock& k : vectorBlocks()) {
      std::vector<uint8_t> got = before;
      k.colour(got.data(), pitch, coverage.data(), stride, w, h, R, G, B);
      ASSERT_EQ(got, want) << k.name << " round " << round << " width " << w << " height " << h;
    }
  }
}

// Bytes that end right where an unreadable page begins: a read or write past them faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t n) {
    // Rounds n up to whole pages and adds one guard page. With 4096-byte pages and n = 40, the
    // span is 8192 and data_ starts 40 bytes before the guard page.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (n + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // The last page can be neither read nor written, so a read or write just past data_ + n
    // faults.
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - n;
  }
  ~GuardedBytes() { munmap(base_, span_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  uint8_t* data() { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t span_ = 0;
};

TEST(ColourOverBlock, ReadsAndWritesNothingPastTheLastRow) {
  for (const VectorBlock& k : vectorBlocks()) {
    // Each width is a single row that ends at the guard page. A wide load or store past the row
    // would crash the test.
    for (int32_t w = 1; w <= 40; ++w) {
      GuardedBytes coverage(static_cast<size_t>(w)), pixels(static_cast<size_t>(w) * 4);
      for (int32_t x = 0; x < w; ++x) coverage.data()[x] = static_cast<uint8_t>(x * 37);
      std::memset(pixels.data(), 0x80, static_cast<size_t>(w) * 4);
      std::vector<uint8_t> want(pixels.data(), pixels.data() + w * 4);
      colourOverBlockScalar(want.data(), 0, coverage.data(), 0, w, 1, 10, 20, 30);
      k.colour(pixels.data(), 0, coverage.data(), 0, w, 1, 10, 20, 30);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.data())) << k.name << " width " << w;
    }
  }
}

// Every byte value at every level, in rows of every length up to a few blocks, each row ending
// where an unreadable page begins.
TEST(CoverageRow, VectorEqualsScalarAndStaysInsideTheRow) {
  uint32_t seed = 5;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
  for (int level = 0; level < kAntiAliasLevels; ++level) {
    for (int32_t n = 0; n <= 70; ++n) {
      for (int round = 0; round < 8; ++round) {
        GuardedBytes src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
          src.data()[i] = static_cast<uint8_t>(round == 0 ? (i * 4 + n) & 0xFF : rnd());
        std::vector<uint8_t> want(static_cast<size_t>(n));
        coverageRowScalar(want.data(), src.data(), n, level);
        coverageRowSse2(dst.data(), src.data(), n, level);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.data()))
            << "level " << level << " length " << n;
      }
    }
  }
  // Every byte value is tried once at each level, in a single row of 256.
  std::vector<uint8_t> all(256), want(256), got(256);
  for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
  for (int level = 0; level < kAntiAliasLevels; ++level) {
    coverageRowScalar(want.data(), all.data(), 256, level);
    coverageRowSse2(got.data(), all.data(), 256, level);
    EXPECT_EQ(got, want) << "level " << level;
  }
}

}  // namespace
}  // namespace orv::test
