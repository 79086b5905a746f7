/*
 * Turns FreeType renderings into cached glyph cells and maps coverage to the engine's anti-alias
 * levels. create() opens a face over a FontFile's bytes at the requested cell height, width
 * percentage and weight. glyph() looks a code up in an open-addressing table and moves hits to the
 * front of an index-linked recency list. On a miss it takes a new cell or evicts the list's tail,
 * and render() then fills the cell. Cells live in blocks allocated as the cache grows, and the
 * coverage conversion has a table form and an SSE2 form that must give equal bytes.
 */
#include "text/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

#include "text/sjis_unicode.h"

namespace orv {

namespace {

// FreeType's 0..255 coverage to the values of each anti-alias level: quantised to 0..4, 0..16
// or 0..64, each value v then v * 255 >> 2, 4 or 6.
const uint8_t* coverageTable(int level) {
  // Built once, on first use, for all three levels. Level 0 with coverage 200: (200 * 4 + 127) /
  // 255 = 3, and 3 * 255 >> 2 = 191. Coverage 255 at level 2 gives 64 * 255 >> 6 = 255.
  static const auto tables = [] {
    std::array<std::array<uint8_t, 256>, kAntiAliasLevels> t{};
    constexpr int kMax[kAntiAliasLevels] = {4, 16, 64};
    constexpr int kShift[kAntiAliasLevels] = {2, 4, 6};
    for (int l = 0; l < kAntiAliasLevels; ++l)
      for (int v = 0; v < 256; ++v)
        t[l][v] = static_cast<uint8_t>(((v * kMax[l] + 127) / 255) * 255 >> kShift[l]);
    return t;
  }();
  // Levels outside 0..2 are clamped rather than rejected.
  return tables[std::clamp(level, 0, kAntiAliasLevels - 1)].data();
}

}  // namespace

void coverageRowScalar(uint8_t* dst, const uint8_t* src, int32_t n, int level) {
  const uint8_t* lut = coverageTable(level);
  for (int32_t c = 0; c < n; ++c) dst[c] = lut[src[c]];
}

void coverageRowSse2(uint8_t* dst, const uint8_t* src, int32_t n, int level) {
  coverageBlockSse2(dst, 0, src, 0, n, 1, level);
}

void coverageBlockSse2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                       int32_t n, int32_t rows, int level) {
#if defined(__SSE2__)
  // Rows narrower than one 16-byte block go through the table, because the overlapping last block
  // needs n of at least 16 to stay inside the row.
  if (n < 16) {
    for (int32_t r = 0; r < rows; ++r, dst += dstStride, src += srcStride)
      coverageRowScalar(dst, src, n, level);
    return;
  }
  // The table's arithmetic in 16-bit lanes; a row's last block overlaps the one before.
  constexpr int kMax[kAntiAliasLevels] = {4, 16, 64};
  constexpr int kShift[kAntiAliasLevels] = {2, 4, 6};
  const int l = std::clamp(level, 0, kAntiAliasLevels - 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i max = _mm_set1_epi16(static_cast<short>(kMax[l]));
  const __m128i half = _mm_set1_epi16(127);
  // floor(x / 255) = (x * 0x8081) >> 23 for every x below 2^16.
  const __m128i by255 = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i shift = _mm_cvtsi32_si128(kShift[l]);
  // Works on eight 16-bit lanes. v * max + 127 is at most 255 * 64 + 127 = 16447, inside the 2^16
  // the division trick needs, and q * 255 is at most 16320, so no lane overflows before the shift.
  auto eight = [&](__m128i w) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(w, max), half);
    // mulhi keeps the top 16 bits of the 32-bit product, and the further shift by 7 makes the
    // total shift 23.
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, by255), 7);
    return _mm_srl_epi16(_mm_mullo_epi16(q, c255), shift);
  };
  auto sixteen = [&](uint8_t* d, const uint8_t* from) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(d),
        _mm_packus_epi16(eight(_mm_unpacklo_epi8(v, zero)), eight(_mm_unpackhi_epi8(v, zero))));
  };
  for (int32_t r = 0; r < rows; ++r, dst += dstStride, src += srcStride) {
    int32_t c = 0;
    for (; c + 16 <= n; c += 16) sixteen(dst + c, src + c);
    // E.g. n = 20: columns 0..15 are done first, then 4..19, so columns 4..15 are written twice
    // with the same values.
    if (c < n) sixteen(dst + n - 16, src + n - 16);
  }
#else
  for (int32_t r = 0; r < rows; ++r, dst += dstStride, src += srcStride)
    coverageRowScalar(dst, src, n, level);
#endif
}

std::unique_ptr<GlyphCache> GlyphCache::create(const FontLibrary& library,
                                               std::shared_ptr<const FontFile> file, int32_t size,
                                               int32_t width, bool bold, size_t capacity,
                                               bool oneBit) {
  if (!file || !library.freetype() || size < 1 || width < 1) return nullptr;
  std::unique_ptr<GlyphCache> cache(new GlyphCache);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library.freetype(), file->bytes.data(),
                         static_cast<FT_Long>(file->bytes.size()), file->faceIndex, &face) != 0)
    return nullptr;
  cache->face_ = face;
  cache->file_ = std::move(file);
  // The size is the height of the character cell (ascent plus descent), as desktop fonts are
  // asked for; the width percentage narrows or widens the outlines.
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  // FreeType sizes are 26.6 fixed point: 24 pixels becomes 1536.
  request.height = static_cast<FT_Long>(size) << 6;
  // Bitmap-only faces cannot take a requested dimension and are set by pixel size on the next line
  // instead.
  if (FT_IS_SCALABLE(face) && FT_Request_Size(face, &request) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face) && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0)
    return nullptr;
  // 16.16 horizontal scale: width 50 gives 0x8000, outlines half as wide; the vertical scale stays
  // 1.
  FT_Matrix matrix{static_cast<FT_Fixed>(0x10000LL * width / 100), 0, 0, 0x10000};
  FT_Set_Transform(face, &matrix, nullptr);
  cache->size_ = size;
  cache->width_ = width;
  cache->bold_ = bold;
  cache->oneBit_ = oneBit;
  // Rounded from 26.6 to whole pixels; render() puts the baseline at this row of the cell.
  cache->ascent_ = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
  cache->capacity_ = std::max<size_t>(capacity, 2);
  // Room for a page's worth of glyphs from the start; a larger cache's table grows as it fills.
  while ((size_t{1} << cache->slotBits_) < 2 * std::min<size_t>(cache->capacity_, 64))
    ++cache->slotBits_;
  // E.g. capacity 10 needs 20 slots, so the table starts at 32; capacity 1000 is counted as 64, so
  // it starts at 128.
  cache->slots_.assign(size_t{1} << cache->slotBits_, Slot{});
  return cache;
}

GlyphCache::~GlyphCache() {
  if (face_) FT_Done_Face(face_);
}

void GlyphCache::render(uint32_t code, int level, uint8_t* cell, GlyphBox& box) {
  const int32_t s = size_, cw = 2 * s;
  // The cell is cleared and the box reset before any check, so every early return leaves a blank
  // glyph. inkTop 0 and inkBottom -1 keep their defaults, making the glyph half a cell wide with
  // no ink: columns 0..7 for s = 16.
  std::memset(cell, 0, static_cast<size_t>(cw) * s);
  // Spaces, characters the code page lacks and glyphs the face cannot outline: an empty box.
  box = {0, 0, s / 2 - 1, s - 1};
  const char32_t cp = sjisToUnicode(code);
  if (cp == 0) return;
  const FT_UInt index = FT_Get_Char_Index(face_, cp);
  if (index == 0) return;
  const FT_Int32 target = oneBit_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP | target) != 0) return;
  FT_GlyphSlot slot = face_->glyph;
  if (bold_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, oneBit_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  const int32_t bw = static_cast<int32_t>(bm.width), bh = static_cast<int32_t>(bm.rows);
  const unsigned wanted = oneBit_ ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  // Bitmaps under two pixels in both directions count as empty, as does a pixel mode other than
  // the one asked for.
  if ((bw < 2 && bh < 2) || bm.pixel_mode != wanted) return;
  const int32_t ox = slot->bitmap_left;
  // The cell row that receives the bitmap's first row, measured down from the baseline at row
  // ascent_.
  const int32_t row0 = ascent_ - slot->bitmap_top;
  // The copy is clipped to the cell on all four sides: bearings may put a glyph partly outside.
  const int32_t c0 = std::max(0, -ox), c1 = std::min(bw, cw - ox);
  const int32_t r0 = std::max(0, -row0), r1 = std::min(bh, s - row0);
  // When no column of the glyph falls inside the cell, the empty box stands.
  if (c0 >= c1) return;
  if (oneBit_) {
    for (int32_t r = r0; r < r1; ++r) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      uint8_t* dst = cell + static_cast<ptrdiff_t>(row0 + r) * cw + ox;
      // Mono bitmaps pack eight pixels to a byte, most significant bit first.
      for (int32_t c = c0; c < c1; ++c) dst[c] = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    }
  } else if (r0 < r1) {
    // Rows r0..r1 and columns c0..c1 of the bitmap land at the same offsets in the cell and are
    // converted to the anti-alias level in one pass.
    coverageBlockSse2(cell + static_cast<ptrdiff_t>(row0 + r0) * cw + ox + c0, cw,
                      bm.buffer + static_cast<ptrdiff_t>(r0) * bm.pitch + c0, bm.pitch, c1 - c0,
                      r1 - r0, level);
  }
  box.left = ox + c0;
  box.right = ox + c1 - 1;
  if (r0 < r1) {
    box.inkTop = row0 + r0;
    box.inkBottom = row0 + r1 - 1;
  }
}

// Removes an entry from the recency list, moving head_ or tail_ when the entry was at an end, and
// resets its own links to -1.
void GlyphCache::unlink(int32_t i) {
  Entry& e = entries_[i];
  if (e.prev >= 0)
    entries_[e.prev].next = e.next;
  else
    head_ = e.next;
  if (e.next >= 0)
    entries_[e.next].prev = e.prev;
  else
    tail_ = e.prev;
  e.prev = e.next = -1;
}

void GlyphCache::pushFront(int32_t i) {
  Entry& e = entries_[i];
  e.prev = -1;
  e.next = head_;
  if (head_ >= 0) entries_[head_].prev = i;
  head_ = i;
  if (tail_ < 0) tail_ = i;
}

int32_t GlyphCache::find(uint32_t code) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(code);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    // Stops at the code's slot or at the first free slot. The table is never more than half full,
    // so a free slot always ends the probe.
    if (slot.entry < 0 || slot.code == code) return slot.entry;
  }
}

void GlyphCache::insert(uint32_t code, int32_t entry) {
  // The check counts one entry beyond the current ones. When it triggers, the table doubles and
  // every live slot is placed again from its new home.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    ++slotBits_;
    for (const Slot& slot : old)
      if (slot.entry >= 0) insert(slot.code, slot.entry);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = home(code);
  while (slots_[i].entry >= 0) i = (i + 1) & mask;
  slots_[i] = {code, entry};
}

void GlyphCache::erase(uint32_t code) {
  const size_t mask = slots_.size() - 1;
  size_t i = home(code);
  while (slots_[i].entry >= 0 && slots_[i].code != code) i = (i + 1) & mask;
  if (slots_[i].entry < 0) return;
  // Later slots of the run move back into the gap unless their home lies after it, so every
  // code stays reachable from its home without crossing a free slot.
  for (size_t j = (i + 1) & mask; slots_[j].entry >= 0; j = (j + 1) & mask) {
    const size_t h = home(slots_[j].code);
    // The second form covers a run that wraps past the end of the table.
    const bool between = i <= j ? (h > i && h <= j) : (h > i || h <= j);
    if (between) continue;
    // E.g. 8 slots, with codes whose homes are 3, 3 and 5 sitting in slots 3, 4 and 5. Erasing
    // slot 3 moves slot 4's code back, since its home 3 is not after the gap. Slot 5's code stays,
    // since its home 5 lies after the gap at 4.
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i].entry = -1;
}

const Glyph& GlyphCache::glyph(uint32_t code, int level) {
  if (const int32_t hit = find(code); hit >= 0) {
    ++hits_;
    if (hit != head_) {
      unlink(hit);
      pushFront(hit);
    }
    return entries_[hit].glyph;
  }
  ++misses_;
  int32_t i;
  if (entries_.size() < capacity_) {
    i = static_cast<int32_t>(entries_.size());
    const size_t cellBytes = static_cast<size_t>(2 * size_) * size_;
    // E.g. for size 24 each cell is 1152 bytes. With a large capacity, blocks hold 8, 8, 16 and
    // then 32 cells, and no block holds more than 910 cells, a megabyte divided by 1152.
    if (cellsLeft_ == 0) {
      // Twice the cells so far, at least 8, at most a megabyte's worth (and at least one).
      cellsLeft_ = std::min({capacity_ - entries_.size(), std::max<size_t>(8, entries_.size()),
                             std::max<size_t>(1, (size_t{1} << 20) / cellBytes)});
      // render() clears each cell.
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(cellsLeft_ * cellBytes));
    }
    entries_.emplace_back();
    // Cells are handed out from the end of the newest block downwards.
    entries_[i].cell = blocks_.back().get() + (--cellsLeft_) * cellBytes;
  } else {
    // The evicted entry keeps its cell. Its old code must leave the table before the new one goes
    // in, or find() could still return this entry for the old code.
    i = tail_;
    unlink(i);
    erase(entries_[i].glyph.code);
  }
  Entry& e = entries_[i];
  e.glyph.code = code;
  // Codes from 256 up are two-byte characters.
  e.glyph.twoByte = code >= 256;
  e.glyph.cell = e.cell;
  render(code, level, e.cell, e.glyph.box);
  insert(code, i);
  pushFront(i);
  return e.glyph;
}

std::vector<uint32_t> GlyphCache::recencyOrder() const {
  std::vector<uint32_t> out;
  for (int32_t i = head_; i >= 0; i = entries_[i].next) out.push_back(entries_[i].glyph.code);
  return out;
}

}  // namespace orv
