#pragma once
// Conversions between the engine's text (Shift-JIS, code page 932) and UTF-8, and the
// byte-level rules every routine that walks engine text follows.
//
// Engine strings are CP932 bytes; UTF-8 appears only at the edges (source literals, terminal
// output, logs for people, host paths).

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A byte 0x80-0x9F or 0xE0-0xFF starts a two-byte character; every other byte (half-width
// katakana included) is a character of its own.
constexpr bool isSjisLeadByte(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// True when the character code (one byte, or first byte * 256 + second byte) may not begin a
// line of text.
bool isLineStartProhibited(uint32_t code);

// UTF-8 to CP932. Characters CP932 lacks become '?'.
std::string utf8ToCp932(std::string_view utf8);
// CP932 to UTF-8. Bytes that are not valid CP932 become U+FFFD.
std::string cp932ToUtf8(std::string_view sjis);

// printf into a std::string.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* fmt, va_list args);

// Formats an engine message: the format is written in UTF-8 in the source and converted to
// CP932 before formatting, so %s arguments must already be CP932 bytes.
std::string sjisf(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

// Cuts a CP932 string to at most maxBytes without splitting a two-byte character.
std::string cutSjis(std::string_view text, size_t maxBytes);

}  // namespace orv
