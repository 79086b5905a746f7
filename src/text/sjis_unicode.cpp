/*
 * Maps Shift-JIS character codes to Unicode through tables filled once, on the first lookup, from
 * the system iconv converter for CP932. Membership in character lists is checked by walking each
 * list with nextSjisChar. When the converter cannot be opened, only codes below 0x80 map, each to
 * itself, and every other code gives 0.
 */
#include "text/sjis_unicode.h"

#include <iconv.h>

#include <array>
#include <memory>

namespace orv {

namespace {

// Code points of every two-byte code (index code - 0x8000) and of the 256 one-byte codes,
// filled once from the system's code page 932 converter.
struct SjisTable {
  std::array<char32_t, 256> single{};
  std::unique_ptr<char32_t[]> pairs = std::make_unique<char32_t[]>(0x8000);

  SjisTable() {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      for (uint32_t c = 0; c < 0x80; ++c) single[c] = c;
      return;
    }
    auto convert = [&](const char* bytes, size_t n) -> char32_t {
      char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
      char out[8];
      char* src = in;
      size_t srcLeft = n;
      char* dst = out;
      size_t dstLeft = sizeof out;
      // Resets the converter's state so each code is converted on its own.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A result is accepted only when all input was used and exactly one 4-byte UTF-32 code point
      // came out; otherwise the code gets 0.
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0 ||
          dstLeft != 4)
        return 0;
      return static_cast<char32_t>(
          static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
          static_cast<uint8_t>(out[2]) << 16 | static_cast<uint8_t>(out[3]) << 24);
    };
    for (uint32_t c = 1; c < 256; ++c) {
      const char b = static_cast<char>(c);
      single[c] = convert(&b, 1);
    }
    for (uint32_t c = 0x8000; c <= 0xFFFF; ++c) {
      const uint8_t lead = static_cast<uint8_t>(c >> 8);
      // Lead bytes 0xA0..0xDF are one-byte codes, so those slots keep the 0 they were created
      // with.
      if (lead > 0x9F && lead < 0xE0) continue;
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(c & 0xFF)};
      pairs[c - 0x8000] = convert(bytes, 2);
    }
    iconv_close(cd);
  }
};

const SjisTable& table() {
  static const SjisTable t;
  return t;
}

}  // namespace

char32_t sjisToUnicode(uint32_t code) {
  const SjisTable& t = table();
  if (code < 256) return t.single[code];
  if (code >= 0x8000 && code <= 0xFFFF) return t.pairs[code - 0x8000];
  return 0;
}

bool sjisListContains(std::string_view list, uint32_t code) {
  size_t pos = 0;
  SjisChar c;
  while (nextSjisChar(list, pos, c))
    if (c.code == code) return true;
  return false;
}

}  // namespace orv
