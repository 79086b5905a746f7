// Disassembler: program image to assembly text that assembles back to the same bytes.

#include <cstring>
#include <map>
#include <set>

#include "base/text_encoding.h"
#include "script/assembler.h"
#include "script/instruction_set.h"
#include "script/program_image.h"

namespace orv {

namespace {

// Indexed by type code and condition code, in the same order as typeSize and op_br.
constexpr const char* kTypeSuffixes[] = {"b", "h", "w"};
constexpr const char* kConditionSuffixes[] = {"nz", "z", "gt", "ge", "le", "lt"};

// One listing line: an instruction, a single data byte, or a terminated string.
struct Item {
  uint32_t offset;
  uint32_t length;
  const OpInfo* info = nullptr;  // null: data bytes
  uint8_t escape = 0;
  bool string = false;  // data shown as a string literal
};

// Both helpers read little-endian values whatever the host's byte order.
uint16_t half(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Length of the instruction at `at`, or 0 when its bytes run past the code.
uint32_t decode(std::span<const uint8_t> code, uint32_t at, const OpInfo*& info, uint8_t& escape) {
  const uint32_t size = static_cast<uint32_t>(code.size());
  uint8_t op = code[at];
  uint32_t pos = at + 1;
  info = &baseGroup().ops[op];
  escape = 0;
  if (!info->mnemonic) return 0;
  if (const InstructionGroup* g = groupForEscape(op)) {
    if (pos >= size) return 0;
    const OpInfo* member = &g->ops[code[pos]];
    if (member->mnemonic) {
      info = member;
      escape = op;
      ++pos;
    }
    // else: the raw form, "sys N", whose operand is the sub-opcode byte
  }
  for (const char* s = info->operands; *s; ++s) {
    uint32_t need = (*s == 's' || *s == 'h' || *s == 'r') ? 2 : *s == 'w' ? 4 : 1;
    if (pos + need > size) return 0;
    if (*s == 'n') need += code[pos];
    if (pos + need > size) return 0;
    pos += need;
  }
  return pos - at;
}

// A zero-terminated run that reads as text and survives the trip through UTF-8; its length with
// the terminator, or 0.
uint32_t textAt(std::span<const uint8_t> code, uint32_t at) {
  const uint8_t* p = code.data() + at;
  const void* end = std::memchr(p, 0, code.size() - at);
  if (!end) return 0;
  size_t n = static_cast<const uint8_t*>(end) - p;
  if (n == 0) return 0;
  std::string s(reinterpret_cast<const char*>(p), n);
  for (unsigned char c : s)
    if (c < 0x20 && c != '\n' && c != '\t') return 0;
  if (utf8ToCp932(cp932ToUtf8(s)) != s) return 0;
  return static_cast<uint32_t>(n + 1);
}

// Only quote, backslash, newline and tab are escaped; every other UTF-8 byte is copied as it is.
std::string quoteText(std::string_view sjis) {
  std::string utf8 = cp932ToUtf8(sjis);
  std::string out = "\"";
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Magnitudes above 9999 are written as signed hex: 10000 gives 0x2710 and -65536 gives -0x10000.
// Callers pass 32-bit values, so -v cannot overflow in int64_t.
std::string number(int64_t v) {
  if (v > 9999 || v < -9999)
    return strprintf(v < 0 ? "-0x%llX" : "0x%llX", static_cast<unsigned long long>(v < 0 ? -v : v));
  return std::to_string(v);
}

}  // namespace

DisassemblyResult disassemble(std::span<const uint8_t> image) {
  DisassemblyResult result;
  std::string why;
  // On a parse failure only the error text is filled in, and ok stays unset.
  std::optional<ProgramImage> parsed = parseProgramImage(image, &why);
  if (!parsed) {
    result.error = why;
    return result;
  }
  std::span<const uint8_t> code = parsed->code;
  const uint32_t size = static_cast<uint32_t>(code.size());

  // First sweep: where code-relative operands point.
  std::set<uint32_t> stringTargets, codeTargets;
  // Undecodable bytes are stepped over one at a time. Only base instructions whose first operand
  // is r record targets: str (0x05) marks a string target, and the others, such as lbl, mark code
  // targets.
  for (uint32_t at = 0; at < size;) {
    const OpInfo* info;
    uint8_t escape;
    uint32_t len = decode(code, at, info, escape);
    if (len == 0) {
      ++at;
      continue;
    }
    if (!escape && info->operands[0] == 'r') {
      // The target is relative to the instruction start, as in op_str and op_lbl. It can fall
      // outside the code, and those values never match an item offset later.
      int64_t target = static_cast<int64_t>(at) + static_cast<int16_t>(half(&code[at + 1]));
      (code[at] == 0x05 ? stringTargets : codeTargets).insert(static_cast<uint32_t>(target));
    }
    at += len;
  }

  // Second sweep: items, strings at string targets that no jump lands inside.
  std::set<uint32_t> allTargets = stringTargets;
  allTargets.insert(codeTargets.begin(), codeTargets.end());
  std::vector<Item> items;
  for (uint32_t at = 0; at < size;) {
    // A string is emitted only at a string target that is not also a code target. The first code
    // target after the start must also lie at or beyond the string's end, so no code target falls
    // inside it.
    if (stringTargets.count(at) && !codeTargets.count(at)) {
      uint32_t len = textAt(code, at);
      auto inside = codeTargets.upper_bound(at);
      if (len && (inside == codeTargets.end() || *inside >= at + len)) {
        items.push_back({at, len, nullptr, 0, true});
        at += len;
        continue;
      }
    }
    const OpInfo* info;
    uint8_t escape;
    uint32_t len = decode(code, at, info, escape);
    // An instruction that would swallow the start of a target is shown as bytes instead, so
    // the listing meets the target on an item boundary.
    auto next = allTargets.upper_bound(at);
    // If a later target falls inside this instruction, the first byte is emitted as data and
    // decoding resumes on the next byte. An instruction at 0x10 of length 3 with a target at 0x11
    // becomes "db" at 0x10, and decoding continues at 0x11.
    if (len != 0 && next != allTargets.end() && at + len > *next) len = 0;
    if (len == 0) {
      items.push_back({at, 1});
      ++at;
    } else {
      items.push_back({at, len, info, escape});
      at += len;
    }
  }

  std::set<uint32_t> boundaries;
  for (const Item& it : items) boundaries.insert(it.offset);
  // The code size counts as a boundary, so a target just past the last item can still get a label.
  boundaries.insert(size);
  // A target on an item boundary is written as a label. Any other target is written as a raw
  // displacement such as "$+6" or "$-4", which keeps the same bytes when assembled.
  auto target = [&](uint32_t at, int16_t d) -> std::string {
    int64_t t = static_cast<int64_t>(at) + d;
    if (t >= 0 && t <= size && boundaries.count(static_cast<uint32_t>(t)))
      return strprintf("L%04X", static_cast<unsigned>(t));
    return d < 0 ? "$-" + std::to_string(-static_cast<int>(d)) : "$+" + std::to_string(d);
  };
  // Labels go wherever a final item's code-relative operand lands on an item boundary.
  std::set<uint32_t> labelled;
  // This uses the same rule as the target lambda, so every label that an operand names gets a
  // label line.
  for (const Item& it : items) {
    if (!it.info || it.escape || it.info->operands[0] != 'r') continue;
    int64_t t = static_cast<int64_t>(it.offset) + static_cast<int16_t>(half(&code[it.offset + 1]));
    if (t >= 0 && t <= size && boundaries.count(static_cast<uint32_t>(t)))
      labelled.insert(static_cast<uint32_t>(t));
  }

  std::string& out = result.text;
  out += "; program image: header " + std::to_string(parsed->headerLength) + " bytes, code " +
         std::to_string(size) + " bytes\n";
  if (!parsed->header.empty()) {
    out += ".header ";
    for (size_t i = 0; i < parsed->header.size(); ++i)
      out += (i ? ", " : "") + strprintf("0x%02X", parsed->header[i]);
    out += "\n";
  }
  auto label = [&](uint32_t at) {
    if (labelled.count(at)) out += strprintf("L%04X:\n", static_cast<unsigned>(at));
  };
  for (const Item& it : items) {
    label(it.offset);
    const uint8_t* p = &code[it.offset];
    if (!it.info) {
      if (it.string) {
        out += "    db " +
               quoteText(std::string_view(reinterpret_cast<const char*>(p), it.length - 1)) +
               ", 0\n";
      } else {
        out += strprintf("    db 0x%02X\n", p[0]);
      }
      continue;
    }
    std::string line = "    ";
    line += it.info->mnemonic;
    // Operands start after the opcode, and after the sub-opcode too for escaped instructions.
    uint32_t pos = it.escape ? 2 : 1;
    std::vector<std::string> ops;
    for (const char* s = it.info->operands; *s; ++s) {
      switch (*s) {
        case 'c':
          ops.push_back(std::to_string(static_cast<int8_t>(p[pos])));
          pos += 1;
          break;
        case 'b':
          ops.push_back(strprintf("0x%02X", p[pos]));
          pos += 1;
          break;
        case 's':
          ops.push_back(number(static_cast<int16_t>(half(p + pos))));
          pos += 2;
          break;
        case 'h':
          ops.push_back(number(half(p + pos)));
          pos += 2;
          break;
        case 'w':
          ops.push_back(number(static_cast<int32_t>(word(p + pos))));
          pos += 4;
          break;
        case 'r':
          ops.push_back(target(it.offset, static_cast<int16_t>(half(p + pos))));
          pos += 2;
          break;
        case 't':
          // A valid type code becomes a mnemonic suffix, as in "load.w". An out-of-range code is
          // kept as a numeric operand so the bytes survive.
          if (p[pos] < 3)
            line += std::string(".") + kTypeSuffixes[p[pos]];
          else
            ops.push_back(std::to_string(p[pos]));
          pos += 1;
          break;
        case 'k':
          if (p[pos] < 6)
            line += std::string(".") + kConditionSuffixes[p[pos]];
          else
            ops.push_back(std::to_string(p[pos]));
          pos += 1;
          break;
        case 'n': {
          uint32_t n = p[pos++];
          std::string_view bytes(reinterpret_cast<const char*>(p + pos), n);
          std::string s(bytes);
          // The block is quoted only if it is nonempty, contains no NUL, round-trips through UTF-8
          // and has no control bytes other than newline and tab. Otherwise each byte is listed in
          // hex.
          bool text =
              n > 0 && s.find('\0') == std::string::npos && utf8ToCp932(cp932ToUtf8(s)) == s;
          for (unsigned char c : s) text = text && (c >= 0x20 || c == '\n' || c == '\t');
          if (text) {
            ops.push_back(quoteText(bytes));
          } else {
            for (uint32_t i = 0; i < n; ++i) ops.push_back(strprintf("0x%02X", p[pos + i]));
          }
          if (n == 0) line += "";  // "blk" alone writes an empty block
          pos += n;
          break;
        }
      }
    }
    // The first operand follows a space and later ones follow commas.
    for (size_t i = 0; i < ops.size(); ++i) line += (i ? ", " : " ") + ops[i];
    out += line + "\n";
  }
  // A label that points at the very end of the code is emitted after the last item.
  label(size);
  result.ok = true;
  return result;
}

}  // namespace orv
