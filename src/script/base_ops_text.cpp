// Base instructions: memory blocks and strings. Every range is checked against its area, and
// string scans stop at the area end.

#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

// The stack holds dst, src and n, with n on top. A zero count returns before either address is
// checked. memmove keeps overlapping ranges correct.
int op_memcpy(ScriptThread& t) {
  uint32_t n = t.pop();
  uint32_t src = t.pop();
  uint32_t dst = t.pop();
  if (n == 0) return kContinue;
  const uint8_t* s = t.access(src, n);
  uint8_t* d = t.access(dst, n);
  std::memmove(d, s, n);
  return kContinue;
}

// Nothing is checked or written when the count is zero.
int op_memclr(ScriptThread& t) {
  uint32_t n = t.pop();
  uint32_t address = t.pop();
  if (n) std::memset(t.access(address, n), 0, n);
  return kContinue;
}

// Only the low byte of the value is used, so 0x1234 fills with 0x34.
int op_memset(ScriptThread& t) {
  uint32_t value = t.pop();
  uint32_t n = t.pop();
  uint32_t address = t.pop();
  if (n) std::memset(t.access(address, n), static_cast<uint8_t>(value), n);
  return kContinue;
}

// A zero count pushes 1 without checking either address; otherwise the result is 1 only when all n
// bytes match.
int op_memeq(ScriptThread& t) {
  uint32_t n = t.pop();
  uint32_t a = t.pop();
  uint32_t b = t.pop();
  bool equal = true;
  if (n) {
    const uint8_t* pa = t.access(a, n);
    const uint8_t* pb = t.access(b, n);
    equal = std::memcmp(pa, pb, n) == 0;
  }
  t.push(equal ? 1 : 0);
  return kContinue;
}

int op_strlen(ScriptThread& t) {
  t.push(static_cast<uint32_t>(t.string(t.pop()).size()));
  return kContinue;
}

// The comparison runs over the bytes as they are, so strings with the same bytes are equal
// whatever their encoding.
int op_streq(ScriptThread& t) {
  std::string_view a = t.string(t.pop());
  std::string_view b = t.string(t.pop());
  t.push(a == b ? 1 : 0);
  return kContinue;
}

// The destination must hold the string plus its terminator. memmove is used because the source and
// destination may overlap inside script memory.
int op_strcpy(ScriptThread& t) {
  uint32_t src = t.pop();
  uint32_t dst = t.pop();
  std::string_view s = t.string(src);
  uint8_t* d = t.access(dst, static_cast<uint32_t>(s.size() + 1));
  std::memmove(d, s.data(), s.size());
  d[s.size()] = 0;
  return kContinue;
}

namespace {

// Writes text with its terminator to a script address, checking the whole range first.
void writeString(ScriptThread& t, uint32_t address, const std::string& text) {
  // The range covers text.size() + 1 bytes, so the terminator is always inside the checked area.
  uint8_t* d = t.access(address, static_cast<uint32_t>(text.size() + 1));
  std::memcpy(d, text.data(), text.size());
  d[text.size()] = 0;
}

}  // namespace

// The stack holds dst, first and second, with second on top; the result is first followed by
// second.
int op_strcat(ScriptThread& t) {
  uint32_t second = t.pop();
  uint32_t first = t.pop();
  uint32_t dst = t.pop();
  // Built apart first, so the destination may be either source.
  std::string joined(t.string(first));
  joined += t.string(second);
  writeString(t, dst, joined);
  return kContinue;
}

// A CP932 lead byte makes the code a big-endian pair: the bytes 0x82 0xA0 give 0x82A0. The second
// byte is range-checked separately. Three values are pushed: the code, then a two-byte flag, then
// the line-start-prohibited flag on top.
int op_chr(ScriptThread& t) {
  uint32_t address = t.pop();
  const uint8_t* p = t.access(address, 1);
  uint32_t code = p[0];
  uint32_t twoByte = 0;
  if (isSjisLeadByte(p[0])) {
    p = t.access(address, 2);
    code = p[0] * 256u + p[1];
    twoByte = 1;
  }
  t.push(code);
  t.push(twoByte);
  t.push(isLineStartProhibited(code) ? 1 : 0);
  return kContinue;
}

// The string is changed in place in script memory, and nothing is pushed. Only ASCII A to Z are
// lowered. A lead byte skips its trail byte, so a trail byte that falls in A to Z stays as it is.
int op_lower(ScriptThread& t) {
  std::string_view s = t.string(t.pop());
  char* p = const_cast<char*>(s.data());
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(p[i]);
    if (isSjisLeadByte(c)) {
      ++i;  // the second byte is part of the character, whatever its value
    } else if (c >= 'A' && c <= 'Z') {
      p[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
  return kContinue;
}

// The quote character is the low byte of the value on top. Quote characters inside the source are
// not escaped.
int op_quote(ScriptThread& t) {
  char quote = static_cast<char>(t.pop());
  uint32_t src = t.pop();
  uint32_t dst = t.pop();
  std::string text;
  text += quote;
  text += t.string(src);
  text += quote;
  writeString(t, dst, text);
  return kContinue;
}

}  // namespace orv
