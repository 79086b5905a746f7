/*
 * Converts text between CP932 and UTF-8 through iconv, formats printf-style into std::string,
 * checks characters against a table of those that may not begin a line, and cuts CP932 text
 * without splitting a two-byte character. sjisf converts its UTF-8 format to CP932 before handing
 * it to vstrprintf, so the arguments are never converted. The two conversions share convert, which
 * replaces what it cannot convert instead of failing.
 */
#include "base/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace orv {

namespace {

// Characters that may not begin a line, as the text layout keeps them.
constexpr uint8_t kLineStartProhibited[] = {
    0x2C, 0x2E, 0xA4, 0xA1, 0x3A, 0x3B, 0x3F, 0x21, 0xDE, 0xDF, 0xA5, 0x81, 0x43, 0x81, 0x44, 0x81,
    0x41, 0x81, 0x42, 0x81, 0x46, 0x81, 0x47, 0x81, 0x48, 0x81, 0x49, 0x81, 0x4A, 0x81, 0x4B, 0x81,
    0x5D, 0x5D, 0x7D, 0x29, 0x81, 0x6A, 0x81, 0x6C, 0x81, 0x6E, 0x81, 0x70, 0x81, 0x72, 0x81, 0x74,
    0x81, 0x76, 0x81, 0x78, 0x81, 0x7A, 0x81, 0x65, 0x81, 0x67, 0x81, 0x45, 0x81, 0x64, 0x81, 0x63,
    0x81, 0x5C, 0x84, 0x9F, 0x81, 0x60, 0x81, 0xF4, 0x82, 0x9F, 0x82, 0xA1, 0x82, 0xA3, 0x82, 0xA5,
    0x82, 0xA7, 0x82, 0xC1, 0x82, 0xE1, 0x82, 0xE3, 0x82, 0xE5, 0x83, 0x40, 0x83, 0x42, 0x83, 0x44,
    0x83, 0x46, 0x83, 0x48, 0x83, 0x62, 0x83, 0x83, 0x83, 0x85, 0x83, 0x87};

// Converts with iconv; on an invalid or unconvertible sequence writes `replacement` and skips
// `skipOnError` input bytes.
std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, size_t skipOnError) {
  iconv_t cd = iconv_open(to, from);
  // When iconv cannot open the conversion, the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  // Four output bytes per input byte plus some spare; if the buffer still fills, iconv reports
  // E2BIG and the loop goes round again after keeping what was written.
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Output is appended before the error check, so whatever was converted ahead of a bad sequence
    // is kept.
    out.append(buf.data(), dst - buf.data());
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.append(replacement);
      size_t skip = std::min(srcLeft, skipOnError);
      // In this file's calls only "UTF-8" starts with 'U': a bad UTF-8 sequence is skipped as a
      // lead byte plus its continuation bytes, so one bad character gives one replacement.
      if (from[0] == 'U') {
        // Skip one whole UTF-8 sequence.
        skip = 1;
        while (skip < srcLeft && (static_cast<uint8_t>(src[skip]) & 0xC0) == 0x80) ++skip;
      }
      src += skip;
      srcLeft -= skip;
      // Resets the conversion state before going on past the skipped bytes.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

bool isLineStartProhibited(uint32_t code) {
  size_t i = 0;
  const size_t n = sizeof kLineStartProhibited;
  while (i < n) {
    uint8_t b = kLineStartProhibited[i];
    uint32_t c = b;
    // The table runs one-byte and two-byte characters together; a lead byte is joined with the
    // byte after it as first * 256 + second, the form callers pass.
    if (isSjisLeadByte(b) && i + 1 < n) {
      c = b * 256u + kLineStartProhibited[i + 1];
      i += 2;
    } else {
      i += 1;
    }
    if (c == code) return true;
  }
  return false;
}

std::string utf8ToCp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, "?", 1); }

std::string cp932ToUtf8(std::string_view sjis) {
  return convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", 1);
}

std::string vstrprintf(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  // Formats first into a small stack buffer with a copy of args, leaving args unused for a second
  // pass.
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  // n + 1 leaves room for vsnprintf's terminator, which the resize to n then drops.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(n);
  return out;
}

std::string strprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vstrprintf(fmt, args);
  va_end(args);
  return s;
}

std::string sjisf(const char* utf8Format, ...) {
  std::string format = utf8ToCp932(utf8Format);
  va_list args;
  va_start(args, utf8Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::string s = vstrprintf(format.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
  return s;
}

std::string cutSjis(std::string_view text, size_t maxBytes) {
  // With maxBytes 3 and two two-byte characters, the first gives i = 2 and the second would reach
  // 4, so two bytes are kept.
  if (text.size() <= maxBytes) return std::string(text);
  size_t i = 0;
  while (i < maxBytes) {
    size_t len = isSjisLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return std::string(text.substr(0, i));
}

}  // namespace orv
