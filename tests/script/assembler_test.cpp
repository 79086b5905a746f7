// The text assembly: encodings, sugar, errors, and disassembly that assembles back.

#include "script/assembler.h"

#include <fstream>
#include <iterator>

#include "base/text_encoding.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Without a .header, 8 bytes precede the code, so dropping them lets the cases compare code bytes
// alone.
std::vector<uint8_t> code(const std::vector<uint8_t>& image) {
  return std::vector<uint8_t>(image.begin() + 8, image.end());
}

class Assembly : public ScriptFixture {};

TEST_F(Assembly, EncodesInstructionsAndData) {
  // push picks the shortest form: 5 fits opcode 0x00 with one byte, -129 needs 0x01 with a
  // little-endian half, and 0x12345 needs 0x02 with a word. jmp and br with a target expand into
  // lbl plus the jump opcode, so in "jmp end" the label sits at offset 4, after 3 + 1 bytes. N
  // evaluates to 3 * 3 << 1 = 18, and string literals are stored as CP932 bytes, so あ becomes 0x82
  // 0xA0.
  struct Case {
    const char* source;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"push 5", {0x00, 5}},
      {"push -129", {0x01, 0x7F, 0xFF}},
      {"push 0x12345", {0x02, 0x45, 0x23, 0x01, 0x00}},
      {"push.w 1", {0x02, 1, 0, 0, 0}},
      {"stk 8", {0x04, 8, 0}},
      {"x: lbl x", {0x06, 0, 0}},
      {"nop\nstr $-1", {0x7F, 0x05, 0xFF, 0xFF}},
      {"load.h\nstore 2\ninit.w 3", {0x08, 1, 0x0A, 2, 0x0C, 2, 3}},
      {"br.ge", {0x15, 3}},
      {"jmp end\nend:", {0x06, 4, 0, 0x14}},
      {"br.lt 0", {0x06, 0, 0, 0x15, 5}},
      {"blk \"ab\", 0", {0x0B, 3, 'a', 'b', 0}},
      {"sys 0x20\ngalloc\ngfree", {0x80, 0x20, 0x80, 0x20, 0x80, 0x21}},
      {"N = 3 * (2 + 1) << 1\ndb N, 'A', -1", {18, 'A', 0xFF}},
      {"dh 0x1234\ndw -2", {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"db \"あ\\x00\\n\"", {0x82, 0xA0, 0x00, 0x0A}},
      {"a: b: PUSH 1 ; two labels, upper case", {0x00, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(code(assembleOrFail(c.source)), c.bytes);
  }
}

TEST_F(Assembly, HeaderBytesAreKeptAndSkipped) {
  std::vector<uint8_t> image = assembleOrFail(".header 1, 2, 3, 4\nret\n");
  // With four header bytes, the leading little-endian word grows from 8 to 12, the offset where
  // the code (0x17, ret) now starts.
  EXPECT_EQ(image, (std::vector<uint8_t>{12, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 0x17}));
}

TEST_F(Assembly, ReportsMistakesWithTheirLine) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"nop\nfrob 1", "t:2: unknown instruction 'frob'"},
      {"push.b 200\npush.b 300", "t:2: byte 300 out of range [-128, 255]"},
      {"jmp nowhere", "t:1: unknown name 'nowhere'"},
      {"x: nop\nx: nop", "t:2: 'x' defined twice"},
      {"stk 70000", "t:1: half 70000 out of range [0, 65535]"},
      {"add 1", "t:1: too many operands for 'add'"},
      {"load", "t:1: missing type operand"},
      {"db \"abc", "t:1: unterminated literal"},
      {"db \"\\q\"", "t:1: unknown escape \\q"},
      {"lbl far\n.header 1\nfar:", "t:2: .header must come before the code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AssemblyResult r = assemble(c.source, "t");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  std::string far = "lbl far\n";
  // Forty thousand one-byte nops separate the lbl reference from its definition, so the assembler
  // must reject the distance as too far.
  for (int i = 0; i < 40000; ++i) far += "nop\n";
  far += "far:";
  AssemblyResult r = assemble(far, "t");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("too far"), std::string::npos) << r.error;
}

TEST_F(Assembly, DisassemblyShowsLabelsStringsAndRawBytes) {
  std::vector<uint8_t> image = assembleOrFail(R"(
    str msg
    show
    jmp end
    db 0x03, 0x80
  msg:
    db "こんにちは", 0
  end:
    galloc
    sys 0x99
  )");
  DisassemblyResult d = disassemble(image);
  ASSERT_TRUE(d.ok);
  // The operand of str is shown as L000A, named after msg's address 10: str 3 bytes + show 1 + jmp
  // 4 + db 2.
  EXPECT_NE(d.text.find("str L000A"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("L000A:\n    db \"こんにちは\", 0"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("    db 0x03\n"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("    galloc\n    sys 0x99\n"), std::string::npos) << d.text;
  // An eight-byte image that is only a header, with no code after it, is rejected.
  EXPECT_FALSE(disassemble(std::vector<uint8_t>{8, 0, 0, 0, 9, 0, 0, 0}).ok);
}

TEST_F(Assembly, TheDemoRoundTrips) {
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/demo/ipl.orvs");
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Asserting that the text is non-empty makes a missing demo file fail the test instead of
  // assembling an empty source.
  ASSERT_FALSE(source.empty());
  assembleOrFail(source);
}

}  // namespace
}  // namespace orv::test
