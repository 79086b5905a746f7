// Strings, character examination, the formatted-string instruction and the diagnostic boxes.

#include "base/text_encoding.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

class Text : public ScriptFixture {
 protected:
  // Reads the NUL-terminated string that starts at the given offset of the engine's memory area,
  // so a test can check what an instruction wrote there.
  std::string global(uint32_t offset) {
    return std::string(reinterpret_cast<const char*>(engine.memory.area() + offset));
  }
};

// Each two-string instruction pops the second string, then the first, then the destination, and
// writes the first followed by the second. So "push 0x200, str world, push 0x100" gives "World" +
// "Hello" = "WorldHello" at 0x200. A later strcat whose destination is also its first string turns
// "Hello" at 0x100 into "HelloWorld".
TEST_F(Text, StringInstructions) {
  ScriptThread& t = load(R"(
    push 0x100
    str hello
    strcpy                 ; g[0x100] = "Hello"
    push 0x100
    strlen
    push 0x200
    str world
    push 0x100
    strcat                 ; g[0x200] = "Hello" + "World"... pops second, first, destination
    push 0x100
    push 0x100
    str world
    strcat                 ; the destination may be the first string
    push 0x300
    str hello
    push '"'
    quote
    push 0x100
    str both
    streq
    push 0x100
    str hello
    streq
    ret
  hello: db "Hello", 0
  world: db "World", 0
  both: db "HelloWorld", 0
  )");
  run(t);
  // The operands come from strlen ("Hello" is 5), from streq against "HelloWorld" (1), and from
  // streq against "Hello" (0).
  EXPECT_EQ(operands(t), (std::vector<int32_t>{5, 1, 0}));
  EXPECT_EQ(global(0x200), "WorldHello");
  EXPECT_EQ(global(0x100), "HelloWorld");
  EXPECT_EQ(global(0x300), "\"Hello\"");
}

// memset fills 0x100..0x103 with 0x41, and memcpy copies those four bytes to 0x200. memclr then
// zeroes 0x101 and 0x102, so 0x100 holds "A\0\0A" and the last memeq gives 0.
TEST_F(Text, MemoryBlockInstructions) {
  ScriptThread& t = load(R"(
    push 0x100
    push 4
    push 0x41
    memset                 ; "AAAA"
    push 0x200
    push 0x100
    push 4
    memcpy
    push 0x100
    push 0x200
    push 4
    memeq
    push 0x100
    push 0x300
    push 0
    memeq                  ; n = 0 compares nothing and is equal
    push 0x101
    push 2
    memclr
    push 0x100
    push 0x200
    push 4
    memeq
    ret
  )");
  run(t);
  // The first memeq compares two equal copies and gives 1. The second uses n = 0 and gives 1. The
  // third follows the memclr and gives 0.
  EXPECT_EQ(operands(t), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(global(0x200), "AAAA");
}

// chr pushes three operands: the character's Shift-JIS (CP932) code, 1 if that code takes two
// bytes, and the case's prohibited flag. The one-byte half-width kana 0xB1 and 0xDF differ only in
// that flag.
TEST_F(Text, CharacterExamination) {
  struct Case {
    const char* utf8;
    int32_t code, twoByte, prohibited;
  } cases[] = {
      {"A", 0x41, 0, 0}, {"。", 0x8142, 1, 1}, {"あ", 0x82A0, 1, 0}, {"ぁ", 0x829F, 1, 1},
      {"ｱ", 0xB1, 0, 0}, {"ﾟ", 0xDF, 0, 1},    {")", 0x29, 0, 1},    {"♪", 0x81F4, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    // The UTF-8 literal is placed in the program's data. The codes the test expects are CP932
    // values, so the string reaches the script in that encoding.
    ScriptThread& t = load(std::string("str s\nchr\nret\ns: db \"") + c.utf8 + "\", 0\n");
    run(t);
    EXPECT_EQ(operands(t), (std::vector<int32_t>{c.code, c.twoByte, c.prohibited}));
  }
}

TEST_F(Text, LowerLeavesTwoByteCharactersAlone) {
  // ア is 0x83 0x41: its second byte is an ASCII "A" that must stay.
  ScriptThread& t = load("str s\nlower\nret\ns: db \"AbアZ\", 0\n");
  run(t);
  // The lowered string is read back in place from the program's code, at offset 5, where the test
  // expects label s to sit.
  std::string_view lowered(reinterpret_cast<const char*>(t.code() + 5));
  EXPECT_EQ(cp932ToUtf8(lowered), "abアz");
}

// Values are pushed in list order, so the last one pushed is the format's first argument.
struct FormatCase {
  const char* format;
  std::vector<std::string> values;  // pushed in this order; strings as "s:text"
  const char* expected;             // null: an error whose text is in `error`
  const char* error;
};

// With the values 3, 2 and 1 pushed in that order, "%d+%d=%d" gives "1+2=3". The flags '-' and ' '
// and a precision are accepted. A width digit, a '0' flag and 'f' are refused. Sixteen conversions
// pass and a seventeenth aborts. A zero passed for %s prints "(null)".
TEST_F(Text, FormattedStrings) {
  const FormatCase cases[] = {
      {"%d+%d=%d", {"3", "2", "1"}, "1+2=3", nullptr},
      {"100%%", {}, "100%", nullptr},
      {"[%-5d][% 3d][%.2x][%X][%c]",
       {"65", "255", "10", "7", "42"},
       "[42   ][  7][0a][FF][A]",
       nullptr},
      {"%s and %s", {"s:second", "s:first"}, "first and second", nullptr},
      {"%s", {"0"}, "(null)", nullptr},
      {"%.3s|", {"s:abcdef"}, "abc|", nullptr},
      {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
       {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
       "1111111111111111",
       nullptr},
      {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
       {},
       nullptr,
       "書式付き文字列内に型フィールド文字は16個までしか記述できません"},
      {"%5d", {"1"}, nullptr, "使用が許可されていない型フィールド文字 [ 5 ] が検出されました"},
      {"%02X", {"1"}, nullptr, "使用が許可されていない型フィールド文字 [ 0 ] が検出されました"},
      {"%f", {"1"}, nullptr, "使用が許可されていない型フィールド文字 [ f ] が検出されました"},
      {"abc%", {}, nullptr, "型フィールド文字が不完全な記述で終了しています"},
      {"abc%-", {}, nullptr, "型フィールド文字が不完全な記述で終了しています"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    std::string program, data;
    int n = 0;
    for (const std::string& v : c.values) {
      std::string label = std::to_string(n);
      // A value written as "s:text" becomes a labelled string placed after the code; any other
      // value is pushed as a word.
      if (v.rfind("s:", 0) == 0) {
        program.append("str v").append(label).append("\n");
        data.append("v").append(label).append(": db \"").append(v, 2).append("\", 0\n");
      } else {
        program.append("push.w ").append(v).append("\n");
      }
      ++n;
    }
    // The destination 0x400 is pushed after the arguments and the format string last, so format
    // finds them in that order.
    program += "push 0x400\nstr fmt\nformat\nret\nfmt: db \"";
    program += c.format;
    program += "\", 0\n";
    program += data;
    RunOutcome r = runSource(program);
    if (c.expected) {
      EXPECT_FALSE(r.aborted) << lastBoxText();
      EXPECT_EQ(global(0x400), c.expected);
    } else {
      EXPECT_TRUE(r.aborted);
      EXPECT_NE(lastBoxText().find(c.error), std::string::npos) << lastBoxText();
    }
  }
}

// 0xFFFC plus four bytes reaches 0x10000, the end of the area. The eight-character result is cut
// to "abc" and its terminator, and the run is not aborted.
TEST_F(Text, FormattedResultIsCutAtTheEndOfItsArea) {
  ScriptThread& t = load("push.w 0xFFFC\nstr fmt\nformat\nret\nfmt: db \"abcdefgh\", 0\n");
  EXPECT_FALSE(run(t).aborted);
  EXPECT_EQ(global(0xFFFC), "abc");  // three bytes and the terminator fill the area's end
}

// No answer is queued for the first box, so its default button decides. Yes is the default because
// the flag pushed is 1, and 1 is pushed. The second box gets the queued Yes, so the operands are 1
// and 1.
TEST_F(Text, DiagnosticBoxes) {
  // A question box: Yes is the default when the flag is set; the answer is pushed.
  backend.prompts.queueAnswer(std::nullopt);
  backend.prompts.queueAnswer(BoxAnswer::Yes);
  ScriptThread& t = load(R"(
    str q
    push 1
    ask
    str q
    push 0
    ask
    push.w -2
    shownum
    str m
    show
    ret
  q: db "続けますか？", 0
  m: db "こんにちは", 0
  )");
  run(t);
  const auto& boxes = backend.prompts.boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].box.title, sjis("確認"));
  EXPECT_EQ(boxes[0].box.buttons, BoxButtons::YesNo);
  EXPECT_EQ(boxes[0].box.icon, BoxIcon::Question);
  EXPECT_EQ(boxes[0].answer, BoxAnswer::Yes);  // default button
  EXPECT_EQ(boxes[1].box.defaultButton, 1);    // No is the default
  EXPECT_EQ(operands(t), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(boxes[2].box.title, "Assertion");
  // shownum prints its number both in decimal and as eight lowercase hex digits: -2 becomes
  // $fffffffe.
  EXPECT_EQ(cp932ToUtf8(boxes[2].box.text),
            "Thread No. [ 2 ] , Program [ test._bp ]\n\nIP [ Thread : $00000011 / Program : "
            "$00000011 ] , Instruction No. [ $7A ] , SP [ $00000000 ]\n\n"
            "Number : -2 ( $fffffffe )");
  EXPECT_EQ(boxes[3].box.title, "Display");
  EXPECT_EQ(boxes[3].box.icon, BoxIcon::Information);
  EXPECT_NE(cp932ToUtf8(boxes[3].box.text).find("\n\nMessage : こんにちは"), std::string::npos);
}

// The 17 bytes make one full row of 16 at 0x0000 and a second row at 0x0010 holding only 0x5A. The
// 00 byte shows as a blank in the text column.
TEST_F(Text, MemoryDumpBox) {
  ScriptThread& t = load(R"(
    str caption
    str data
    push 17
    dump
    ret
  caption: db "dump", 0
  data: db "ABCDEFGHIJKLMNO", 0, "Z"
  )");
  run(t);
  EXPECT_EQ(lastBox().box.title, "Assertion");
  EXPECT_EQ(lastBox().box.icon, BoxIcon::None);
  EXPECT_EQ(lastBox().box.text,
            "dump\n\n\n0x0000 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 00  ABCDEFGHIJKLMNO "
            "\n0x0010 : 5A  Z");
  // Sizes 0 and 1025 are both refused with the same message, which names the size that was given.
  for (const char* n : {"0", "1025"}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(runSource(std::string("str c\nstr c\npush.w ") + n + "\ndump\nc: db 0\n").aborted);
    EXPECT_NE(lastBoxText().find(std::string("無効なダンプサイズ [ ") + n + " ] が指定されました"),
              std::string::npos);
  }
}

// The seven operands are checked in this order: a bitmap number of 4096 fails first, then a data
// size of 0, then data at address 0 (reported as NULL), and only then whether bitmap 1 exists.
TEST_F(Text, DumpIntoABitmapChecksItsOperands) {
  EXPECT_TRUE(runSource("push.w 4096\npush 0\npush 0\npush 0\npush 16\npush 12\npush 0\ndumpbmp\n")
                  .aborted);
  EXPECT_NE(lastBoxText().find("無効なビットマップ番号 [ 4096 ] が指定されました"),
            std::string::npos);
  EXPECT_TRUE(
      runSource("push 1\npush 0\npush 0\npush 0\npush 0\npush 12\npush 0\ndumpbmp\n").aborted);
  EXPECT_NE(lastBoxText().find("無効なデータサイズ [ 0 ] が指定されました"), std::string::npos);
  // The data must lie inside its area, and the bitmap must exist.
  EXPECT_TRUE(
      runSource("push 1\npush 0\npush 0\npush 0\npush 16\npush 12\npush 0\ndumpbmp\n").aborted);
  EXPECT_NE(lastBoxText().find("NULL"), std::string::npos);
  EXPECT_TRUE(
      runSource("push 1\npush 0\npush 0\nstr c\npush 1\npush 12\npush 0\ndumpbmp\nc: db 0\n")
          .aborted);
  EXPECT_NE(lastBoxText().find("指定されたビットマップ [ 1 ] は存在しません"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
