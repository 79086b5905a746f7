// Two-pass assembler for script programs.

#include "script/assembler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "base/text_encoding.h"
#include "script/instruction_set.h"
#include "script/program_image.h"

namespace orv {

namespace {

// Each suffix's index in its array is the value it stands for, so ".b" gives 0, ".h" 1 and ".w" 2,
// and the condition suffixes run from "nz" = 0 to "lt" = 5.
constexpr const char* kTypeSuffixes[] = {"b", "h", "w"};
constexpr const char* kConditionSuffixes[] = {"nz", "z", "gt", "ge", "le", "lt"};

// One table entry: an escape byte (written before the opcode when nonzero), the opcode, the
// operand shape from info, and an optional suffix value that takes the place of the first operand.
struct OpRef {
  uint8_t escape = 0;  // 0: base table
  uint8_t code = 0;
  const OpInfo* info = nullptr;
  int fixed = -1;  // value of a .b/.h/.w or condition suffix, -1 when written as an operand
};

// Every mnemonic the assembler knows, built once from the instruction tables.
const std::unordered_map<std::string, OpRef>& mnemonics() {
  // A function-local static built by a lambda, so the instruction tables are scanned once, on
  // first use. When two groups hold the same mnemonic, the group visited later overwrites the
  // earlier entry.
  static const std::unordered_map<std::string, OpRef> table = [] {
    std::unordered_map<std::string, OpRef> m;
    for (const InstructionGroup* g : allGroups()) {
      for (int code = 0; code < 256; ++code) {
        const OpInfo& info = g->ops[code];
        if (!info.mnemonic) continue;
        OpRef ref{g->escape, static_cast<uint8_t>(code), &info, -1};
        m[info.mnemonic] = ref;
        // Only the first operand letter is looked at, so a suffix always stands in for the first
        // operand; a 't' op named "x" also gets "x.b", "x.h" and "x.w" with fixed 0, 1 and 2.
        char shape = info.operands[0];
        if (shape == 't') {
          for (int v = 0; v < 3; ++v) {
            ref.fixed = v;
            m[std::string(info.mnemonic) + "." + kTypeSuffixes[v]] = ref;
          }
        } else if (shape == 'k') {
          for (int v = 0; v < 6; ++v) {
            ref.fixed = v;
            m[std::string(info.mnemonic) + "." + kConditionSuffixes[v]] = ref;
          }
        }
      }
    }
    return m;
  }();
  return table;
}

// Errors are thrown from any depth of parsing and caught only in run(), which prefixes the source
// name and line_.
struct AsmError {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw AsmError{message}; }

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Calls f(index, character) for each character of text outside string and character
// literals, until f returns false; returns whether a literal was left open.
template <typename F>
bool forEachOutsideLiterals(const std::string& text, F f) {
  // quote holds the quote character of the open literal, 0 outside one; inside a literal a
  // backslash skips the next character, so \" does not close it.
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (!f(i, c)) {
      return false;
    }
  }
  // An early stop by f returns false above, so only a full scan can report an open literal.
  return quote != 0;
}

// Removes a comment (';' outside literals).
std::string stripComment(const std::string& line) {
  // Without a ';' outside literals end stays at the line's size and the whole line is kept; the
  // ';' in "a;b" inside quotes is kept.
  size_t end = line.size();
  forEachOutsideLiterals(line, [&](size_t i, char c) {
    if (c != ';') return true;
    end = i;
    return false;
  });
  return line.substr(0, end);
}

// Splits operands at commas outside literals and parentheses.
std::vector<std::string> splitOperands(const std::string& text) {
  std::vector<std::string> out;
  // Blank operand text gives no operands at all rather than one empty operand, so a bare mnemonic
  // yields an empty vector.
  if (trim(text).empty()) return out;
  // A comma inside parentheses stays within one operand; unbalanced parentheses are left for the
  // expression parser to report.
  int depth = 0;
  size_t start = 0;
  bool open = forEachOutsideLiterals(text, [&](size_t i, char c) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
    return true;
  });
  if (open) fail("unterminated literal");
  out.push_back(trim(text.substr(start)));
  for (auto& o : out)
    if (o.empty()) fail("empty operand");
  return out;
}

// Decodes a string literal: UTF-8 text becomes CP932, escapes give raw bytes.
std::string decodeString(const std::string& lit) {
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') fail("bad string literal " + lit);
  // Plain characters and simple escapes gather in pending and are converted as one run, so
  // multi-byte UTF-8 sequences convert whole; \x bytes go straight to out, bypassing conversion.
  std::string out, pending;
  auto flush = [&] {
    if (pending.empty()) return;
    std::string sjis = utf8ToCp932(pending);
    // Converting back and comparing rejects any character that CP932 cannot hold instead of
    // letting it be replaced.
    if (cp932ToUtf8(sjis) != pending) fail("text not representable in Shift-JIS: " + pending);
    out += sjis;
    pending.clear();
  };
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    char c = lit[i];
    if (c != '\\') {
      pending += c;
      continue;
    }
    // The escape character must come before the closing quote; a backslash right before it fails.
    if (i + 2 >= lit.size()) fail("bad escape in " + lit);
    char e = lit[++i];
    switch (e) {
      case 'n': pending += '\n'; break;
      case 't': pending += '\t'; break;
      case 'r': pending += '\r'; break;
      case '0': pending += '\0'; break;
      case '\\': pending += '\\'; break;
      case '"': pending += '"'; break;
      case '\'': pending += '\''; break;
      case 'x': {
        // Both hex digits must lie before the closing quote, at positions below size - 1.
        if (i + 2 >= lit.size() - 1 || !std::isxdigit(static_cast<unsigned char>(lit[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(lit[i + 2])))
          fail("\\x needs two hex digits in " + lit);
        flush();
        out += static_cast<char>(std::stoi(lit.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      }
      default: fail(std::string("unknown escape \\") + e);
    }
  }
  flush();
  return out;
}

class Assembler {
 public:
  // Splits at '\n' and drops a trailing '\r', so CRLF sources work. The loop runs while pos <=
  // size, so text ending in a newline gives a final empty line and empty source gives one;
  // lines_[i] is source line i + 1.
  Assembler(std::string_view source, std::string_view name) : name_(name) {
    size_t pos = 0;
    while (pos <= source.size()) {
      size_t nl = source.find('\n', pos);
      if (nl == std::string_view::npos) nl = source.size();
      std::string line(source.substr(pos, nl - pos));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
      pos = nl + 1;
    }
  }

  // Pass 1 records labels, constants and push sizes; pass 2 emits the final bytes with every name
  // known. The image is kImageHeaderMin bytes (zeroed by resize) whose first two 32-bit fields, in
  // host byte order, hold the code's offset and length, then the .header bytes, then the code; 4
  // header bytes and 100 code bytes give h = kImageHeaderMin + 4 and l = 100.
  AssemblyResult run() {
    AssemblyResult result;
    try {
      pass(1);
      pass(2);
      result.image.resize(kImageHeaderMin);
      uint32_t h = static_cast<uint32_t>(kImageHeaderMin + header_.size());
      uint32_t l = static_cast<uint32_t>(code_.size());
      std::memcpy(result.image.data(), &h, 4);
      std::memcpy(result.image.data() + 4, &l, 4);
      result.image.insert(result.image.end(), header_.begin(), header_.end());
      result.image.insert(result.image.end(), code_.begin(), code_.end());
      if (result.image.size() > kLoadBufferSize) {
        // The size belongs to no line, so the error reads "NAME:0: ...".
        line_ = 0;
        fail("program image is " + std::to_string(result.image.size()) +
             " bytes; the engine loads at most 131072");
      }
      result.ok = true;
    } catch (const AsmError& e) {
      result.error = std::string(name_) + ":" + std::to_string(line_) + ": " + e.message;
    }
    return result;
  }

 private:
  // --- expressions ---
  struct Eval {
    // s is held by reference and must outlive the Eval; resolved turns false once pass 1 meets a
    // name not yet defined, and the value then computed is only a placeholder.
    const std::string& s;
    size_t i = 0;
    bool resolved = true;
  };

  void skipSpace(Eval& e) {
    while (e.i < e.s.size() && std::isspace(static_cast<unsigned char>(e.s[e.i]))) ++e.i;
  }

  // Unary '-' and '~' apply to a single primary, so "-2*3" is (-2)*3. '$' gives start_, the offset
  // of the current statement. A character literal is exactly one byte between quotes with no
  // escapes: 'A' gives 65.
  int64_t primary(Eval& e) {
    skipSpace(e);
    if (e.i >= e.s.size()) fail("expression expected in '" + e.s + "'");
    char c = e.s[e.i];
    if (c == '(') {
      ++e.i;
      int64_t v = binary(e, 0);
      skipSpace(e);
      if (e.i >= e.s.size() || e.s[e.i] != ')') fail("missing ')' in '" + e.s + "'");
      ++e.i;
      return v;
    }
    if (c == '-') {
      ++e.i;
      return -primary(e);
    }
    if (c == '~') {
      ++e.i;
      return ~primary(e);
    }
    if (c == '$') {
      ++e.i;
      return start_;
    }
    if (c == '\'') {
      if (e.i + 2 < e.s.size() && e.s[e.i + 2] == '\'') {
        int64_t v = static_cast<unsigned char>(e.s[e.i + 1]);
        e.i += 3;
        return v;
      }
      fail("bad character literal in '" + e.s + "'");
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t b = e.i;
      while (e.i < e.s.size() && std::isalnum(static_cast<unsigned char>(e.s[e.i]))) ++e.i;
      std::string num = e.s.substr(b, e.i - b);
      int base = 10;
      std::string digits = num;
      if (num.size() > 2 && num[0] == '0' && (num[1] == 'x' || num[1] == 'X')) {
        base = 16;
        digits = num.substr(2);
      } else if (num.size() > 2 && num[0] == '0' && (num[1] == 'b' || num[1] == 'B')) {
        base = 2;
        digits = num.substr(2);
      }
      size_t used = 0;
      int64_t v = 0;
      try {
        // Parsed unsigned and cast, so "0xFFFFFFFFFFFFFFFF" becomes -1; a value beyond 64 bits
        // throws and the catch turns it into "bad number".
        v = static_cast<int64_t>(std::stoull(digits, &used, base));
      } catch (...) {
        used = 0;
      }
      if (used != digits.size() || digits.empty()) fail("bad number '" + num + "'");
      return v;
    }
    if (isIdentStart(c)) {
      size_t b = e.i;
      while (e.i < e.s.size() && isIdentChar(e.s[e.i])) ++e.i;
      std::string id = e.s.substr(b, e.i - b);
      if (auto it = constants_.find(id); it != constants_.end()) return it->second;
      if (auto it = labels_.find(id); it != labels_.end()) return it->second;
      // In pass 1 an unknown name counts as a forward reference and yields 0; in pass 2 it is an
      // error.
      if (pass_ == 1) {
        e.resolved = false;
        return 0;
      }
      fail("unknown name '" + id + "'");
    }
    fail("unexpected '" + std::string(1, c) + "' in '" + e.s + "'");
  }

  // Higher numbers bind tighter; 0 marks text that is not a binary operator.
  static int precedence(const std::string& op) {
    if (op == "|") return 1;
    if (op == "^") return 2;
    if (op == "&") return 3;
    if (op == "<<" || op == ">>") return 4;
    if (op == "+" || op == "-") return 5;
    if (op == "*" || op == "/") return 6;
    return 0;
  }

  std::string peekOperator(Eval& e) {
    skipSpace(e);
    if (e.i >= e.s.size()) return "";
    // Two-character shifts are checked first; a lone '<' is no operator, so the expression ends
    // there and evaluate() reports the leftover text.
    if (e.s.compare(e.i, 2, "<<") == 0 || e.s.compare(e.i, 2, ">>") == 0) return e.s.substr(e.i, 2);
    char c = e.s[e.i];
    if (std::strchr("|^&+-*/", c)) return std::string(1, c);
    return "";
  }

  // Precedence climbing: the right side is parsed with minPrec = prec, so equal operators group to
  // the left. For "8-2-1", the right side of the first '-' stops at the second '-' (5 <= 5),
  // giving 6, and the loop then subtracts 1 for 5; "1+2*3" gives 1 + 6 = 7.
  int64_t binary(Eval& e, int minPrec) {
    int64_t left = primary(e);
    for (;;) {
      std::string op = peekOperator(e);
      int prec = op.empty() ? 0 : precedence(op);
      if (prec == 0 || prec <= minPrec) return left;
      e.i += op.size();
      int64_t right = binary(e, prec);
      if (op == "|")
        left |= right;
      else if (op == "^")
        left ^= right;
      else if (op == "&")
        left &= right;
      else if (op == "<<")
        left <<= (right & 63);
      else if (op == ">>")
        left >>= (right & 63);
      else if (op == "+")
        left += right;
      else if (op == "-")
        left -= right;
      else if (op == "*")
        left *= right;
      else if (op == "/") {
        if (right == 0) {
          // A zero divisor is tolerated in pass 1 once a forward reference has been met, since it
          // may be a placeholder; pass 2 evaluates again with real values. Division truncates
          // toward zero: -7/2 is -3.
          if (pass_ == 2 || e.resolved) fail("division by zero in '" + e.s + "'");
          left = 0;
        } else {
          left /= right;
        }
      }
    }
  }

  // Evaluates an expression; in pass 1 a forward reference gives nullopt.
  std::optional<int64_t> evaluate(const std::string& text) {
    Eval e{text};
    int64_t v = binary(e, 0);
    skipSpace(e);
    // The whole text must be consumed, so "1 2" fails.
    if (e.i != text.size()) fail("unexpected text in '" + text + "'");
    if (!e.resolved) return std::nullopt;
    return v;
  }

  int64_t value(const std::string& text, int64_t lo, int64_t hi, const char* what) {
    std::optional<int64_t> v = evaluate(text);
    // An unresolved value skips the range check and emits 0, which keeps the byte count the same
    // for pass 2. Ranges take signed and unsigned forms alike: byte -1 and byte 255 both emit
    // 0xFF.
    if (!v) return 0;  // pass 1 only
    if (*v < lo || *v > hi)
      fail(std::string(what) + " " + std::to_string(*v) + " out of range [" + std::to_string(lo) +
           ", " + std::to_string(hi) + "]");
    return *v;
  }

  // --- emission ---
  void emit8(int64_t v) { out_->push_back(static_cast<uint8_t>(v)); }
  // Little-endian: emit16(0x1234) writes 0x34 then 0x12, and emit32 writes its low half first.
  void emit16(int64_t v) {
    emit8(v);
    emit8(v >> 8);
  }
  void emit32(int64_t v) {
    emit16(v);
    emit16(v >> 16);
  }
  // Offsets count from the start of the code, never the header, so labels and '$' are
  // code-relative.
  uint32_t here() const { return static_cast<uint32_t>(code_.size()); }

  // Data bytes from operands: numbers (one byte each) and strings.
  std::string dataBytes(const std::vector<std::string>& ops) {
    std::string bytes;
    for (const std::string& op : ops) {
      // op is never empty here, as splitOperands rejects empty operands; db "A", 0 gives 'A'
      // followed by a zero byte.
      if (op[0] == '"') {
        bytes += decodeString(op);
      } else {
        bytes += static_cast<char>(value(op, -128, 255, "byte"));
      }
    }
    return bytes;
  }

  void emitInstruction(const OpRef& ref, std::vector<std::string> ops) {
    // '$' and relative targets count from the instruction's first byte, the escape byte included.
    start_ = here();
    if (ref.escape) {
      emit8(ref.escape);
      emit8(ref.code);
    } else {
      emit8(ref.code);
    }
    const char* shape = ref.info->operands;
    size_t next = 0;
    auto operand = [&](const char* what) -> const std::string& {
      if (next >= ops.size()) fail(std::string("missing ") + what + " operand");
      return ops[next++];
    };
    // Shape letters: 'c' and 'b' a byte, 's' a half that may be signed, 'h' an unsigned half, 'w'
    // a word, 'r' a 16-bit offset, 't' and 'k' one byte from a suffix or operand, 'n' a
    // length-prefixed block; a letter not listed emits nothing.
    for (const char* s = shape; *s; ++s) {
      switch (*s) {
        case 'c': emit8(value(operand("byte"), -128, 255, "byte")); break;
        case 'b': emit8(value(operand("byte"), -128, 255, "byte")); break;
        case 's': emit16(value(operand("half"), -32768, 65535, "half")); break;
        case 'h': emit16(value(operand("half"), 0, 65535, "half")); break;
        case 'w': emit32(value(operand("word"), INT32_MIN, UINT32_MAX, "word")); break;
        case 'r': {
          std::optional<int64_t> target = evaluate(operand("target"));
          // An instruction at 0x100 aiming at 0xF0 emits -16 as 0xFFF0; an unresolved target in
          // pass 1 emits 0 of the same size.
          int64_t d = target ? *target - start_ : 0;
          if (target && (d < -32768 || d > 32767))
            fail("target " + std::to_string(*target) + " is too far from offset " +
                 std::to_string(start_));
          emit16(d);
          break;
        }
        case 't':
        case 'k': {
          int64_t v = ref.fixed >= 0 ? ref.fixed
                                     : value(operand(*s == 't' ? "type" : "condition"), 0, 255,
                                             *s == 't' ? "type" : "condition");
          emit8(v);
          break;
        }
        case 'n': {
          // The block takes every remaining operand; "hi", 0 emits length 3 and then the three
          // bytes, and the single length byte caps it at 255.
          std::vector<std::string> rest(ops.begin() + static_cast<long>(next), ops.end());
          next = ops.size();
          std::string bytes = dataBytes(rest);
          if (bytes.size() > 255) fail("inline block longer than 255 bytes");
          emit8(static_cast<int64_t>(bytes.size()));
          out_->insert(out_->end(), bytes.begin(), bytes.end());
          break;
        }
      }
    }
    // Leftover operands fail here; missing ones have already failed in operand().
    if (next != ops.size()) fail("too many operands for '" + std::string(ref.info->mnemonic) + "'");
  }

  const OpRef& op(const std::string& mnemonic) {
    auto it = mnemonics().find(mnemonic);
    if (it == mnemonics().end()) fail("unknown instruction '" + mnemonic + "'");
    return it->second;
  }

  void statement(const std::string& mnemonicIn, const std::vector<std::string>& ops) {
    start_ = here();
    std::string mnemonic = mnemonicIn;
    // Mnemonics are matched lowercased, so "PUSH" works like "push"; operands keep their case.
    for (char& c : mnemonic) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mnemonic == "db") {
      std::string bytes = dataBytes(ops);
      out_->insert(out_->end(), bytes.begin(), bytes.end());
    } else if (mnemonic == "dh") {
      for (auto& o : ops) emit16(value(o, -32768, 65535, "half"));
    } else if (mnemonic == "dw") {
      for (auto& o : ops) emit32(value(o, INT32_MIN, UINT32_MAX, "word"));
    } else if (mnemonic == ".header") {
      // Allowed only while no code is emitted; several .header lines append in order.
      if (!code_.empty()) fail(".header must come before the code");
      out_ = &header_;
      std::string bytes = dataBytes(ops);
      header_.insert(header_.end(), bytes.begin(), bytes.end());
      out_ = &code_;
    } else if (mnemonic == "push") {
      if (ops.size() != 1) fail("push takes one value");
      // The smallest form that holds the value; forward references take a word.
      std::optional<int64_t> v = evaluate(ops[0]);
      int size = sizes_.count(line_) ? sizes_[line_] : 0;
      if (pass_ == 1) {
        size = !v ? 4 : (*v >= -128 && *v <= 127) ? 1 : (*v >= -32768 && *v <= 32767) ? 2 : 4;
        sizes_[line_] = size;
      }
      emitInstruction(op(size == 1 ? "push.b" : size == 2 ? "push.h" : "push.w"), ops);
    } else if ((mnemonic == "jmp" || mnemonic == "call" || mnemonic.rfind("br.", 0) == 0) &&
               ops.size() == 1) {
      // Sugar: push the code label, then jump, call or branch.
      emitInstruction(op("lbl"), ops);
      emitInstruction(op(mnemonic), {});
    } else {
      emitInstruction(op(mnemonic), ops);
    }
  }

  // Each pass restarts the output but keeps labels and constants, which are recorded only in pass
  // 1, so pass 2 sees names defined later too.
  void pass(int n) {
    pass_ = n;
    code_.clear();
    header_.clear();
    out_ = &code_;
    for (size_t i = 0; i < lines_.size(); ++i) {
      line_ = static_cast<int>(i + 1);
      std::string text = trim(stripComment(lines_[i]));
      // Labels, any number of them, at the start of the line.
      for (;;) {
        size_t j = 0;
        while (j < text.size() && isIdentChar(text[j])) ++j;
        // "a: b: nop" defines both a and b at the same offset; a name starting with a digit is not
        // taken as a label.
        if (j == 0 || j >= text.size() || text[j] != ':' || !isIdentStart(text[0])) break;
        std::string label = text.substr(0, j);
        if (n == 1) {
          if (labels_.count(label) || constants_.count(label))
            fail("'" + label + "' defined twice");
          labels_[label] = here();
        }
        text = trim(text.substr(j + 1));
      }
      if (text.empty()) continue;
      // NAME = expression
      size_t eq = text.find('=');
      if (eq != std::string::npos && isIdentStart(text[0])) {
        std::string name = trim(text.substr(0, eq));
        bool plain = true;
        for (char c : name) plain = plain && isIdentChar(c);
        if (plain) {
          start_ = here();
          std::optional<int64_t> v = evaluate(trim(text.substr(eq + 1)));
          if (n == 1) {
            if (!v) fail("constant '" + name + "' uses a name defined later");
            if (labels_.count(name) || constants_.count(name)) fail("'" + name + "' defined twice");
            constants_[name] = *v;
          }
          continue;
        }
      }
      // The mnemonic runs to the first whitespace and the rest is split into operands.
      size_t sp = 0;
      while (sp < text.size() && !std::isspace(static_cast<unsigned char>(text[sp]))) ++sp;
      statement(text.substr(0, sp), splitOperands(text.substr(sp)));
      // Checked after every line, so an oversized program stops at the line that makes it too
      // large.
      if (code_.size() > kLoadBufferSize) fail("program exceeds 131072 bytes");
    }
  }

  // A view of the caller's name, valid only while assemble() runs.
  std::string_view name_;
  std::vector<std::string> lines_;
  std::map<std::string, int64_t> labels_;
  std::map<std::string, int64_t> constants_;
  std::map<int, int> sizes_;  // chosen push sizes by line, fixed in pass 1
  std::vector<uint8_t> code_, header_;
  // Where emit8 writes; it points back at code_ at the start of each pass.
  std::vector<uint8_t>* out_ = &code_;
  int pass_ = 1;
  int line_ = 0;
  int64_t start_ = 0;
};

}  // namespace

// AsmError never leaves here: run() catches it and returns it in the result's error.
AssemblyResult assemble(std::string_view source, std::string_view name) {
  return Assembler(source, name).run();
}

}  // namespace orv
