#pragma once
// Walking engine text (Shift-JIS) character by character, and the Unicode code point of each
// character for glyph lookup.

#include <cstdint>
#include <string_view>

namespace orv {

// One character of engine text: its code (one byte, or first byte * 256 + second byte) and
// whether it took two bytes.
struct SjisChar {
  uint32_t code = 0;
  bool twoByte = false;
};

// Reads the character at `pos` and moves past it. False at the end of the text: the end of the
// view, a zero byte, or a lead byte with no second byte after it (a cut character is dropped
// rather than read past the text).
inline bool nextSjisChar(std::string_view text, size_t& pos, SjisChar& out) {
  if (pos >= text.size()) return false;
  const uint8_t b = static_cast<uint8_t>(text[pos]);
  if (b == 0) return false;
  if ((b >= 0x80 && b <= 0x9F) || b >= 0xE0) {
    if (pos + 1 >= text.size() || text[pos + 1] == 0) return false;
    out.code = b * 256u + static_cast<uint8_t>(text[pos + 1]);
    out.twoByte = true;
    pos += 2;
    return true;
  }
  out.code = b;
  out.twoByte = false;
  pos += 1;
  return true;
}

// The Unicode code point of a character code, or 0 when code page 932 has none for it.
char32_t sjisToUnicode(uint32_t code);

// Whether the code is in a built-in character list given as its stored bytes.
bool sjisListContains(std::string_view list, uint32_t code);

}  // namespace orv
