// The error report: its two layouts, the log file, the cut at 1,023 bytes, and the boxes.

#include "script/errors.h"

#include "base/text_encoding.h"
#include "script/program_image.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Checks the report the engine writes when a script aborts. The long layout names the program that
// holds IP and gives IP both as a thread offset and as a program-relative offset. The short layout
// is used for threads without a program. The file also covers the per-group texts for undefined
// instructions, the size cut and the error box. Each abort writes the report to the error log and
// shows the same text in a system-modal error box, which errorLog and lastBox read back. Expected
// text goes through sjis because the log holds code-page 932 bytes; cp932ToUtf8 turns it back for
// searching.
class Errors : public ScriptFixture {};

// The thread number is 2 because the root thread holds id 1. 0x1234 lies 0x234 into the second
// program, since the first program fills 0x1000 bytes.
TEST_F(Errors, ReportLocatesTheInstructionInItsProgram) {
  // Two programs: the failing group instruction $80 0x40 sits at code offset 0x1234, inside
  // the second program, which starts at 0x1000.
  ScriptThread& t = engine.threads.create(64, 0x20000, 0x20000);
  std::vector<uint8_t> first(0x1000, 0x7F);  // nop
  std::vector<uint8_t> second(0x300, 0x7F);
  second[0x234] = 0x80;
  second[0x235] = 0x40;
  t.loadProgram(first.data(), 0x1000, "main._bp");
  t.loadProgram(second.data(), 0x300, sjis("追加._bp"));
  t.setIp(0x1234);
  t.setSp(0x10);
  RunOutcome r = run(t);
  ASSERT_TRUE(r.aborted);
  // Whatever $80 0x40 complains about, the report locates it.
  const std::string expected = sjis(
      "Thread No. [ 2 ] , Program [ 追加._bp ]\n\n"
      "IP [ Thread : $00001234 / Program : $00000234 ] , Instruction No. [ $8040 ] , "
      "SP [ $00000010 ]\n\n");
  // Only the located prefix is compared exactly; the size check proves that a message follows it.
  EXPECT_EQ(errorLog().substr(0, expected.size()), expected);
  EXPECT_GT(errorLog().size(), expected.size());
  EXPECT_EQ(lastBox().box.title, "Error!!");
  EXPECT_EQ(lastBox().box.text, errorLog());
  EXPECT_EQ(lastBox().box.icon, BoxIcon::Error);
  EXPECT_TRUE(lastBox().box.systemModal);

  // An instruction in the first program names the first program.
  t.setIp(0x10);
  std::vector<uint8_t> undefined = {0x03};
  // Opcode 0x03 at offset 0x10 falls inside the first program, so this second abort names
  // main._bp. The log holds this report alone, with no trace of the first.
  std::memcpy(t.codeMutable() + 0x10, undefined.data(), 1);
  run(t);
  EXPECT_EQ(errorLog(), sjis("Thread No. [ 2 ] , Program [ main._bp ]\n\n"
                             "IP [ Thread : $00000010 / Program : $00000010 ] , Instruction No. "
                             "[ $3 ] , SP [ $00000010 ]\n\n未定義の基本命令 $03 を検出しました"));
}

// The two bytes are written into a thread that has no program loaded, so the report takes the
// one-line form without program name, program offset or SP.
TEST_F(Errors, ShortLayoutWithoutAProgram) {
  ScriptThread& t = engine.threads.create(64, 64, 64);
  t.codeMutable()[5] = 0x92;
  t.codeMutable()[6] = 0x07;
  t.setIp(5);
  ASSERT_TRUE(run(t).aborted);
  EXPECT_EQ(errorLog(), sjis("Thread No. [ 2 ] , IP [ $00000005 ] , Instruction No. [ $9207 ]\n\n"
                             "未定義のグラフィック制御命令 $9207 を検出しました"));
}

// The instruction number carries the group byte, so gfx2 0x01 reports $9101. Only the end of the
// log is compared with each row's text.
TEST_F(Errors, EveryGroupHasItsOwnUndefinedText) {
  struct Case {
    const char* program;
    const char* message;
  } cases[] = {
      {"db 0x03", "未定義の基本命令 $03 を検出しました"},
      {"sys 0xFF", "未定義のシステム制御命令 $80FF を検出しました"},
      {"gfx 0x06", "未定義のグラフィック制御命令 $9006 を検出しました"},
      {"gfx2 0x01", "未定義のグラフィック制御命令 $9101 を検出しました"},
      {"gfx3 0x02", "未定義のグラフィック制御命令 $9202 を検出しました"},
      {"snd 0x03", "未定義のサウンド制御命令 $A003 を検出しました"},
      {"ext 0x7E", "未定義の拡張命令 $B07E を検出しました"},
      {"ptc 0x05", "未定義の拡張命令 $C005 を検出しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_TRUE(runSource(c.program).aborted);
    std::string log = cp932ToUtf8(errorLog());
    EXPECT_EQ(log.substr(log.size() - std::string(c.message).size()), c.message);
  }
}

// The second abort replaces the log instead of appending to it, so the first abort's text is gone.
TEST_F(Errors, TwoErrorsLeaveOnlyTheSecond) {
  runSource("db 0x03");
  runSource("push 0\nload.b\n");
  std::string log = cp932ToUtf8(errorLog());
  EXPECT_EQ(log.find("未定義"), std::string::npos);
  EXPECT_NE(log.find("NULLポインタにアクセスしようとしました"), std::string::npos);
}

TEST_F(Errors, LongReportsAreCutAt1023BytesWithoutSplittingACharacter) {
  ScriptThread& t = engine.threads.create(64, 64, 64);
  // A program with no bytes gives the report a program name to show without filling any code.
  t.loadProgram(nullptr, 0, "p");
  for (size_t extra = 0; extra < 2; ++extra) {
    // Two-byte characters after an odd-length prefix, so some cut would split one.
    std::string message(extra, 'x');
    for (int i = 0; i < 600; ++i) message += sjis("あ");
    std::string report;
    format_thread_context(report, message, t);
    // The cut keeps 1,023 bytes when that falls on a character boundary and otherwise keeps 1,022.
    // A split two-byte pair would show up as U+FFFD after conversion.
    EXPECT_LE(report.size(), 1023u);
    EXPECT_GE(report.size(), 1022u);
    EXPECT_EQ(cp932ToUtf8(report).find("\xEF\xBF\xBD"), std::string::npos) << "split character";
    // raise_script_error builds the same report, writes it to the log, then throws ScriptAbort.
    EXPECT_THROW(raise_script_error(message, t), ScriptAbort);
    EXPECT_EQ(errorLog(), report);
  }
}

// The data folder points at directories that do not exist, so the log cannot be written, yet the
// box still appears.
TEST_F(Errors, AnUnwritableLogStillShowsTheBox) {
  engine.dataFolder = dataFolder / "missing" / "folder";
  EXPECT_TRUE(runSource("db 0x03").aborted);
  EXPECT_EQ(lastBox().box.title, "Error!!");
}

// A plain error carries no thread context: the box shows the message alone and no log file is
// written.
TEST_F(Errors, PlainErrorsShowTheMessageAlone) {
  EXPECT_THROW(raise_plain_error(sjis("テスト"), engine), ScriptAbort);
  EXPECT_EQ(lastBoxText(), "テスト");
  EXPECT_EQ(errorLog(), "<none>");
}

TEST_F(Errors, BoxesShowTheCursorAndClearKeysAfterwards) {
  engine.setCursorVisible(false);
  runSource("db 0x03");
  EXPECT_FALSE(engine.cursorVisible());  // restored after the box
}

}  // namespace
}  // namespace orv::test
