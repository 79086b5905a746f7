#pragma once
// The engine's text state: the faces behind font numbers 0 and 1, the registered font settings
// with their glyph caches, the cache-size table, the anti-alias level, the text display and
// shadow settings and the global ruby dictionary. Font settings and the tables live until
// shutdown; restarting the script machine keeps them. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_library.h"
#include "text/glyph_cache.h"
#include "text/message_window.h"

namespace orv {

struct FontSetting {
  uint32_t id = 0;
  std::string face;  // CP932
  int32_t size = 0;
  int32_t width = 100;
  bool bold = false;
  std::unique_ptr<GlyphCache> cache;
  // The advance of a two-byte character in fixed pitch.
  int32_t fullAdvance() const { return size * width / 100; }
};

// Codes of registerFont; ids count from 1.
constexpr uint32_t kFontBadCacheCount = 0x80000001u;
constexpr uint32_t kFontBadSize = 0x80000002u;
constexpr uint32_t kFontBadWidth = 0x80000003u;
constexpr uint32_t kFontCreateFailed = 0x80000004u;
constexpr bool isFontError(uint32_t id) { return id >= 0x80000000u; }

constexpr int32_t kMinFontSize = 4, kMaxFontSize = 200;
constexpr int32_t kMinFontWidth = 25, kMaxFontWidth = 200;
constexpr int32_t kDefaultCacheCount = 64;

struct TextDisplaySettings {
  int32_t delayTicks = 5;  // the given delay in ms / 10: each character starts 10 ticks later
  int32_t fadeLength = 10;
  int32_t spacing = 0;  // fixed pitch only
  int32_t rubyRate = 40;
  int32_t rubyMargin = 0;
  bool hangingIndent = false;
};

struct ShadowSettings {
  bool on = false;
  int32_t xPercent = 0, yPercent = 0;
  int32_t level = 256;  // 256 - density
};

struct RubyEntry {
  std::string base, reading;  // CP932
  int32_t baseChars = 0;
  std::vector<uint32_t> readingCodes;
};

// Bases with their readings, longest base first. Entries with an empty base or reading are
// never kept: an empty base would match everywhere without moving on, an empty reading has no
// pitch.
class RubyDictionary {
 public:
  // Adds the pair or replaces the reading of an existing base.
  void set(std::string_view base, std::string_view reading);
  void remove(std::string_view base);
  void clear() { entries_.clear(); }
  // "base\reading\n" repeated; malformed or empty parts are skipped.
  static RubyDictionary parse(std::string_view list);
  // The longest base that starts at `pos`, or null.
  const RubyEntry* matchAt(std::string_view text, size_t pos) const;
  const std::vector<RubyEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<RubyEntry> entries_;
};

class TextSystem {
 public:
  TextSystem();
  ~TextSystem();

  FontLibrary& fonts() { return fonts_; }

  static bool validFontNumber(int32_t n) { return n == 0 || n == 1; }
  // The face name of font number 0 or 1 (CP932, at most 15 bytes).
  const std::string& faceName(int32_t number) const { return faces_[number & 1]; }
  void setFaceName(int32_t number, std::string_view face);

  // The id of the setting, registering it (and its glyph cache) when new; or a code above.
  uint32_t registerFont(std::string_view face, int32_t size, int32_t width, bool bold);
  uint32_t registerFontNumber(int32_t number, int32_t size, int32_t width, bool bold) {
    return registerFont(faceName(number), size, width, bold);
  }
  // Null for ids never handed out.
  FontSetting* font(uint32_t id) const;
  size_t fontCount() const { return fonts_settings_.size(); }

  // Cache-size table: the newest matching entry gives a new cache its capacity. False for a
  // count below 2.
  bool setCacheCount(std::string_view face, int32_t size, int32_t width, bool bold, int32_t count);
  int32_t cacheCountFor(std::string_view face, int32_t size, int32_t width, bool bold) const;

  // Applies to glyphs rendered afterwards.
  int32_t antiAliasLevel = 1;
  TextDisplaySettings display;
  ShadowSettings shadow;
  RubyDictionary ruby;
  WindowSettings windows;
  // At every start of a script run, with the windows themselves: hidden, opaque.
  void resetWindowDisplay() {
    windows.display = false;
    windows.transparency = 0;
  }
  // Receives each message as it starts printing, in UTF-8 without control bytes.
  std::function<void(const std::string&)> textLog;
  void logMessage(std::string_view sjis);

 private:
  struct CacheSizeEntry {
    std::string face;
    int32_t size, width;
    bool bold;
    int32_t count;
  };

  FontLibrary fonts_;
  std::string faces_[2];
  std::vector<std::unique_ptr<FontSetting>> fonts_settings_;
  std::deque<CacheSizeEntry> cacheSizes_;  // newest first
};

}  // namespace orv
