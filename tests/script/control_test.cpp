// Jumps, branches, calls and returns, with the checks on IP and SP.

#include "script/instruction_set.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Runs small scripts on a fixture thread and checks where control lands: conditional branches on
// signed values, call and return through the stack, and the aborts raised by bad IP, SP, condition
// or type values. Each test loads source through the fixture, runs it, then reads the operand ring
// with top or operands, or searches the text of the last message box. The table-driven tests wrap
// each row in SCOPED_TRACE, so a failure names its row.
class Control : public ScriptFixture {};

// Each row pushes a value and branches on it to yes. The taken path leaves 1 on top and the
// fall-through leaves 0; for example, gt with 0 falls through to push 0.
TEST_F(Control, BranchConditionsOnSignedValues) {
  struct Case {
    const char* cond;
    int32_t value;
    bool taken;
  } cases[] = {
      {"nz", 5, true}, {"nz", 0, false}, {"z", 0, true},   {"z", -1, false},
      {"gt", 1, true}, {"gt", 0, false}, {"ge", 0, true},  {"ge", -1, false},
      {"le", 0, true}, {"le", 1, false}, {"lt", -1, true}, {"lt", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cond) + " " + std::to_string(c.value));
    ScriptThread& t = load("push.w " + std::to_string(c.value) + "\nbr." + c.cond +
                           " yes\npush 0\nret\nyes:\npush 1\nret\n");
    run(t);
    EXPECT_EQ(top(t), c.taken ? 1 : 0);
  }
}

// call puts the return address on the stack, sub pushes 1 and returns, and the caller then pushes
// 2. Resetting SP to 0 makes the final ret end the thread, so the ring holds 1 then 2.
TEST_F(Control, CallReturnsToTheByteAfterTheCall) {
  ScriptThread& t = load(R"(
    call sub
    push 2
    push 0
    setsp
    ret
  sub:
    push 1
    ret
  )");
  RunOutcome r = run(t);
  EXPECT_EQ(r.completion, kEndThread);
  EXPECT_EQ(operands(t), (std::vector<int32_t>{1, 2}));
}

TEST_F(Control, CallNeedsRoomForTheReturnAddress) {
  // SP = stack size - 8 succeeds; stack size - 4 reports the stack error.
  ScriptThread& ok =
      load("push.w 56\nsetsp\ncall f\nret\nf: push 7\npush 0\nsetsp\nret\n", 64, 0x1000, 64);
  EXPECT_FALSE(run(ok).aborted);
  ScriptThread& full = load("push.w 60\nsetsp\ncall f\nret\nf: ret\n", 64, 0x1000, 64);
  EXPECT_TRUE(run(full).aborted);
  EXPECT_NE(lastBoxText().find("スタック領域が不足しています"), std::string::npos);
}

// Every row must abort. In "return past the code", 0x7FFFFFFF is stored at stack address
// 0x10000000 and SP is set to 4, so ret reads that word back as the new IP.
TEST_F(Control, BadTargetsAndStackPointersAreErrors) {
  struct Case {
    const char* name;
    const char* program;
    const char* message;
  } cases[] = {
      {"jump to null", "push 0\njmp\n", "ジャンプ／コール先にNULLポインタが指定されました"},
      {"call to null", "push 0\ncall\n", "ジャンプ／コール先にNULLポインタが指定されました"},
      {"jump past the code", "push.w 0x20000\njmp\n",
       "IPにコード領域のサイズを超える値 $20000 が設定されました"},
      {"branch past the code", "push 1\npush.w 0x30000\nbr.nz\n",
       "IPにコード領域のサイズを超える値 $30000 が設定されました"},
      {"SP at the stack size", "push.w 0x20000\nsetsp\n",
       "SPにスタック領域のサイズを超える値 $20000 が設定されました"},
      {"return with SP 2", "push 2\nsetsp\nret\n", "SP [ $2 ] の位置に戻り先がありません"},
      {"return past the code",
       "push.w 0x7FFFFFFF\npush.w 0x10000000\nstore.w\npush 4\nsetsp\nret\n",
       "IPにコード領域のサイズを超える値 $7FFFFFFF が設定されました"},
      {"unknown condition", "push 1\npush 4\nbr 6\n", "無効な条件コード [ 6 ] が指定されました"},
      {"unknown type", "push 4\nload 3\n", "無効な型指定 [ 3 ] が指定されました"},
      {"running off the code", "", "の終わりを越えています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptThread& t = load(c.program, 64, 0x20000, 0x20000);
    RunOutcome r = run(t, 200000);
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
  }
}

TEST_F(Control, ABranchToZeroIsAllowed) {
  // Only the plain jump refuses target 0.
  ScriptThread& loop = load(R"(
    push 0x10
    push 0x10
    load.b
    push 1
    add
    set.b
    push 3
    lt
    br.nz 0          ; back to the start until the counter reaches 3
    ret
  )");
  // Each pass adds 1 to the byte at 0x10, and set.b leaves the new value on the stack for lt
  // against 3. The branch back to 0 is taken after passes 1 and 2, and the third pass falls
  // through to ret.
  run(loop);
  EXPECT_EQ(engine.memory.area()[0x10], 3);
}

}  // namespace
}  // namespace orv::test
