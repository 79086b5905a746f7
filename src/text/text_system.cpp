/*
 * Holds the engine's text state: a ruby dictionary of base and reading pairs read from CP932 text,
 * the faces behind font numbers 0 and 1, the registered font settings with their glyph caches, and
 * a newest-first table of cache capacities. registerFont looks up an identical setting before
 * building anything, so repeated requests share one id and one cache; a new cache takes its
 * capacity from cacheCountFor. Ids are list positions plus one, and font() maps them back.
 * logMessage flattens a message to one line before handing it to the log callback.
 */
#include "text/text_system.h"

#include <algorithm>

#include "base/text_encoding.h"
#include "text/sjis_unicode.h"

namespace orv {

namespace {

// Counts characters as nextSjisChar splits them, so a two-byte character counts once.
int32_t countChars(std::string_view text) {
  size_t pos = 0;
  int32_t n = 0;
  SjisChar c;
  while (nextSjisChar(text, pos, c)) ++n;
  return n;
}

}  // namespace

void RubyDictionary::set(std::string_view base, std::string_view reading) {
  RubyEntry e;
  // Each part ends at its first NUL byte: "abc\0x" gives the base "abc".
  e.base = std::string(base.substr(0, base.find('\0')));
  e.reading = std::string(reading.substr(0, reading.find('\0')));
  e.baseChars = countChars(e.base);
  size_t pos = 0;
  SjisChar c;
  while (nextSjisChar(e.reading, pos, c)) e.readingCodes.push_back(c.code);
  // Returning before remove means a pair with an empty reading leaves an existing entry for that
  // base untouched.
  if (e.baseChars == 0 || e.readingCodes.empty()) return;
  // Removing first makes set a replacement: the new entry is placed again by length, behind any
  // other bases of the same length.
  remove(e.base);
  // Longest base first; among equals the older entry stays ahead.
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](const RubyEntry& x) { return x.base.size() < e.base.size(); });
  // The order is by byte length, not character count. With bases of 6, 4, 4 and 2 bytes, a new
  // 4-byte base goes in before the 2, after both 4s.
  entries_.insert(at, std::move(e));
}

void RubyDictionary::remove(std::string_view base) {
  std::erase_if(entries_, [&](const RubyEntry& x) { return x.base == base; });
}

RubyDictionary RubyDictionary::parse(std::string_view list) {
  RubyDictionary d;
  // Anything after the first NUL is ignored.
  list = list.substr(0, list.find('\0'));
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find('\n', pos);
    // A last line without a newline is still read; pos then passes the end and the loop stops.
    if (end == std::string_view::npos) end = list.size();
    const std::string_view line = list.substr(pos, end - pos);
    // The separator is the first 0x5C that is not the second byte of a two-byte character.
    size_t i = 0, sep = std::string_view::npos;
    SjisChar c;
    while (i < line.size()) {
      const size_t at = i;
      if (!nextSjisChar(line, i, c)) break;
      // A 0x5C that is the second byte of a two-byte character is consumed together with its lead
      // byte, so it never matches here.
      if (!c.twoByte && c.code == 0x5C) {
        sep = at;
        break;
      }
    }
    // Lines without a separator are skipped. Any later 0x5C stays inside the reading.
    if (sep != std::string_view::npos) d.set(line.substr(0, sep), line.substr(sep + 1));
    pos = end + 1;
  }
  return d;
}

const RubyEntry* RubyDictionary::matchAt(std::string_view text, size_t pos) const {
  const std::string_view rest = text.substr(pos);
  for (const RubyEntry& e : entries_)
    if (rest.starts_with(e.base)) return &e;
  return nullptr;
}

TextSystem::TextSystem() {
  // The default faces are stored in CP932, like every face name.
  setFaceName(0, utf8ToCp932("ＭＳ ゴシック"));
  setFaceName(1, utf8ToCp932("ＭＳ 明朝"));
}

TextSystem::~TextSystem() = default;

void TextSystem::logMessage(std::string_view sjis) {
  if (!textLog) return;
  std::string plain;
  size_t pos = 0;
  SjisChar c;
  while (true) {
    const size_t at = pos;
    if (!nextSjisChar(sjis, pos, c)) break;
    // Control codes are dropped. A newline becomes one space, but not at the start or after a
    // space; trailing spaces are then trimmed, so a message of control codes alone logs nothing.
    if (c.code >= 0x20)
      plain.append(sjis.substr(at, pos - at));
    else if (c.code == 0x0A && !plain.empty() && plain.back() != ' ')
      plain += ' ';
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  if (!plain.empty()) textLog(cp932ToUtf8(plain));
}

void TextSystem::setFaceName(int32_t number, std::string_view face) {
  // number & 1 maps any number onto slot 0 or 1.
  faces_[number & 1] = cutSjis(face, 15);
}

uint32_t TextSystem::registerFont(std::string_view face, int32_t size, int32_t width, bool bold) {
  // Size is checked before width, so a request bad in both reports kFontBadSize.
  if (size < kMinFontSize || size > kMaxFontSize) return kFontBadSize;
  if (width < kMinFontWidth || width > kMaxFontWidth) return kFontBadWidth;
  const std::string name = cutSjis(face, 31);
  // The comparison uses the cut name, so faces that differ only after 31 bytes share one setting.
  for (const auto& f : fonts_settings_)
    if (f->face == name && f->size == size && f->width == width && f->bold == bold) return f->id;
  const int32_t count = cacheCountFor(name, size, width, bold);
  if (count < 2) return kFontBadCacheCount;
  auto cache =
      GlyphCache::create(fonts_, fonts_.open(name), size, width, bold, static_cast<size_t>(count));
  if (!cache) return kFontCreateFailed;
  auto f = std::make_unique<FontSetting>();
  // Settings are never removed, so an id stays valid until shutdown.
  f->id = static_cast<uint32_t>(fonts_settings_.size() + 1);
  f->face = name;
  f->size = size;
  f->width = width;
  f->bold = bold;
  f->cache = std::move(cache);
  fonts_settings_.push_back(std::move(f));
  return fonts_settings_.back()->id;
}

FontSetting* TextSystem::font(uint32_t id) const {
  // Id 0 and the error codes, which lie far above any count, give null.
  if (id == 0 || id > fonts_settings_.size()) return nullptr;
  return fonts_settings_[id - 1].get();
}

bool TextSystem::setCacheCount(std::string_view face, int32_t size, int32_t width, bool bold,
                               int32_t count) {
  if (count < 2) return false;
  const std::string name = cutSjis(face, 31);
  // Only the newest entry of a setting is ever consulted, so older ones go.
  std::erase_if(cacheSizes_, [&](const CacheSizeEntry& e) {
    return e.face == name && e.size == size && e.width == width && e.bold == bold;
  });
  // cacheCountFor scans from the front, so the entry pushed last wins.
  cacheSizes_.push_front({name, size, width, bold, count});
  return true;
}

int32_t TextSystem::cacheCountFor(std::string_view face, int32_t size, int32_t width,
                                  bool bold) const {
  for (const CacheSizeEntry& e : cacheSizes_)
    if (e.face == face && e.size == size && e.width == width && e.bold == bold) return e.count;
  // A setting with no entry gets kDefaultCacheCount, 64.
  return kDefaultCacheCount;
}

}  // namespace orv
