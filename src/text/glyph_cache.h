#pragma once
// Glyph cells of one font setting: 8-bit coverage rendered by FreeType into cells of 2s x s
// bytes, kept in most-recently-used order up to the setting's capacity.
//
// A glyph is rendered once while it stays cached; a miss takes a fresh cell while fewer than the
// capacity are in use, else the least recently used one. Cells are allocated as they are first
// used, so a large capacity costs nothing until it fills. The anti-alias level in force at the
// miss decides the rendering; cached glyphs keep theirs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/font_library.h"

struct FT_FaceRec_;

namespace orv {

// Columns left..right of the cell hold the glyph; top is 0 and bottom s - 1. No coverage lies
// outside rows inkTop..inkBottom (none at all when inkBottom < inkTop).
struct GlyphBox {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  int32_t inkTop = 0, inkBottom = -1;
  int32_t width() const { return right - left + 1; }
};

struct Glyph {
  uint32_t code = 0;
  bool twoByte = false;
  GlyphBox box;
  const uint8_t* cell = nullptr;  // 2s x s coverage bytes, stride 2s
};

// Anti-alias levels: coverage is quantised to 0..4, 0..16 or 0..64 and each value v becomes
// v * 255 >> 2, 4 or 6.
constexpr int kAntiAliasLevels = 3;
constexpr bool isValidAntiAliasLevel(int32_t level) { return level >= 0 && level < 3; }

// One row of FreeType's 0..255 coverage to the values of an anti-alias level. The scalar form is
// the reference; the SSE2 form gives the same bytes and reads and writes only the n of each.
void coverageRowScalar(uint8_t* dst, const uint8_t* src, int32_t n, int level);
void coverageRowSse2(uint8_t* dst, const uint8_t* src, int32_t n, int level);
// Rows of n such bytes, each row's start `stride` bytes after the one before.
void coverageBlockSse2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                       int32_t n, int32_t rows, int level);

class GlyphCache {
 public:
  // Null when FreeType cannot make a face of the file.
  static std::unique_ptr<GlyphCache> create(const FontLibrary& library,
                                            std::shared_ptr<const FontFile> file, int32_t size,
                                            int32_t width, bool bold, size_t capacity,
                                            bool oneBit = false);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The glyph of a character code, rendered on a miss. The reference stays valid until the next
  // lookup in this cache.
  const Glyph& glyph(uint32_t code, int antiAliasLevel);

  // Renders without caching: clears the 2s x s cell and fills it and the box.
  void render(uint32_t code, int antiAliasLevel, uint8_t* cell, GlyphBox& box);

  int32_t size() const { return size_; }
  int32_t width() const { return width_; }
  bool bold() const { return bold_; }
  int32_t cellStride() const { return 2 * size_; }
  size_t capacity() const { return capacity_; }
  size_t used() const { return entries_.size(); }
  // Cached codes, most recently used first.
  std::vector<uint32_t> recencyOrder() const;
  uint64_t hits() const { return hits_; }
  uint64_t misses() const { return misses_; }

 private:
  GlyphCache() = default;

  struct Entry {
    Glyph glyph;
    uint8_t* cell = nullptr;  // in one of the blocks
    int32_t prev = -1, next = -1;
  };
  void unlink(int32_t i);
  void pushFront(int32_t i);

  std::shared_ptr<const FontFile> file_;
  FT_FaceRec_* face_ = nullptr;
  int32_t size_ = 0, width_ = 100;
  bool bold_ = false;
  bool oneBit_ = false;  // coverage 0 or 255, without anti-aliasing
  int32_t ascent_ = 0;
  size_t capacity_ = 2;
  std::vector<Entry> entries_;
  // Cells come in blocks that grow with the cache, never past its capacity.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t cellsLeft_ = 0;
  // Entries by code: open addressing over a power-of-two table kept at most half full, with
  // linear probing; entry -1 marks a free slot.
  struct Slot {
    uint32_t code = 0;
    int32_t entry = -1;
  };
  size_t home(uint32_t code) const { return (code * 2654435761u) >> (32 - slotBits_); }
  int32_t find(uint32_t code) const;
  void insert(uint32_t code, int32_t entry);
  void erase(uint32_t code);
  std::vector<Slot> slots_ = std::vector<Slot>(16);
  int slotBits_ = 4;
  int32_t head_ = -1, tail_ = -1;
  uint64_t hits_ = 0, misses_ = 0;
};

}  // namespace orv
