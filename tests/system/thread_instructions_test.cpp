// Creating threads from a script: what the creating script is told when it fails.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/script_fixture.h"

namespace orv::test {
namespace {

class CreateThread : public ScriptFixture {};

// Each case makes the script's thread instruction fail in a different way. The test checks that
// the error log names the creating thread and the offset of that instruction, followed by the
// case's message.
TEST_F(CreateThread, ErrorsLocateTheCallingInstruction) {
  {
    // The braces close both streams before any script runs, so both files are complete on disk
    // when the thread instruction reads them.
    std::ofstream damaged(dataFolder / "damaged._bp", std::ios::binary);
    damaged.write("\x10\0\0\0\x01\0\0\0", 8);  // a header longer than the image
    // large._bp is an assembled image of at least five data bytes. That is more than the 4-byte
    // code area the third case asks for.
    const std::vector<uint8_t> image = assembleOrFail("db 1, 2, 3, 4, 5\n");
    std::ofstream large(dataFolder / "large._bp", std::ios::binary);
    large.write(reinterpret_cast<const char*>(image.data()), std::ssize(image));
  }
  struct Case {
    const char* program;
    int codeSize;
    const char* message;
  } cases[] = {
      {"missing._bp", 64, "指定されたプログラム [ (null) : missing._bp ] は存在しません"},
      {"damaged._bp", 64, "指定されたプログラム [ (null) : damaged._bp ] は壊れています"},
      {"large._bp", 4,
       "生成されたスレッドのコード領域のサイズが不足しているので、プログラム [ (null) : "
       "large._bp ] を読み込むことができません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Two nops come first, so the thread instruction does not sit at offset 0. The fourth push
    // carries the case's code size; the others are the same for every case.
    ScriptThread& t = load(std::string("nop\nnop\n"
                                       "push 0\n"  // no archive
                                       "str name\n"
                                       "push 64\n"
                                       "push ") +
                           std::to_string(c.codeSize) +
                           "\n"
                           "push 64\n"
                           "thread\n"
                           "ret\n"
                           "name: db \"" +
                           c.program + "\", 0\n");
    const uint8_t* code = t.code();
    const uint8_t create[] = {0x80, 0x44};
    // Looks for the first 0x80 0x44 byte pair in the assembled code, which matches the instruction
    // number $8044 in the log. The expected text puts that offset in both the thread and the
    // program IP fields.
    const auto at = std::search(code, code + t.codeUsed(), create, create + 2) - code;
    ASSERT_TRUE(run(t).aborted);
    char where[160];
    std::snprintf(where, sizeof where,
                  "Thread No. [ %u ] , Program [ test._bp ]\n\n"
                  "IP [ Thread : $%08X / Program : $%08X ] , Instruction No. [ $8044 ] , "
                  "SP [ $00000000 ]\n\n",
                  t.id(), static_cast<unsigned>(at), static_cast<unsigned>(at));
    // The message is converted with sjis before the comparison, so the log must hold Shift JIS
    // text.
    EXPECT_EQ(errorLog(), where + sjis(c.message));
  }
}

}  // namespace
}  // namespace orv::test
