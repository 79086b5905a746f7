// Arithmetic, logic, comparison, selection, sine and cosine.

#include <climits>

#include "script/base_ops.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// Each helper assembles a tiny script, runs it and returns the top operand, so every case checks
// one instruction in isolation.
class Arithmetic : public ScriptFixture {
 protected:
  // Runs "push b; push a; op" and returns what the operation left on top.
  int32_t binary(const char* op, int64_t b, int64_t a) {
    // push.w always takes the four-byte encoding (0x02 plus four bytes), so values such as INT_MIN
    // reach the stack whole.
    ScriptThread& t = load("push.w " + std::to_string(b) + "\npush.w " + std::to_string(a) + "\n" +
                           op + "\nret\n");
    RunOutcome r = run(t);
    EXPECT_EQ(r.completion, kEndThread);
    // After ret, an operand index of 1 means exactly one value is left, which proves the operation
    // popped two values and pushed one.
    EXPECT_EQ(t.operandIndex(), 1u) << op << " must pop two values and push one";
    return top(t);
  }
  int32_t unary(const char* op, int64_t a) {
    ScriptThread& t = load("push.w " + std::to_string(a) + "\n" + op + "\nret\n");
    run(t);
    EXPECT_EQ(t.operandIndex(), 1u);
    return top(t);
  }
};

TEST_F(Arithmetic, BinaryOperationsComputeBOpA) {
  // The results wrap to 32 bits: INT_MAX + 1 gives INT_MIN and 0x10000 * 0x10000 gives 0. Division
  // and modulo by zero give -1. INT_MIN / -1 stays INT_MIN with remainder 0. Division truncates
  // toward zero. Shift counts act modulo 32, so shl 1 by 33 gives 2 and sar by 32 leaves -8. shr
  // is logical, so -8 >> 1 gives 0x7FFFFFFC.
  struct Case {
    const char* op;
    int64_t b, a, expected;
  } cases[] = {
      {"add", 7, 5, 12},
      {"add", INT_MAX, 1, INT_MIN},
      {"sub", 7, 5, 2},
      {"sub", INT_MIN, 1, INT_MAX},
      {"mul", -7, 6, -42},
      {"mul", 0x10000, 0x10000, 0},
      {"div", 7, -2, -3},
      {"div", -7, 2, -3},
      {"div", 5, 0, -1},
      {"div", INT_MIN, -1, INT_MIN},
      {"mod", -7, 2, -1},
      {"mod", 7, -2, 1},
      {"mod", 5, 0, -1},
      {"mod", INT_MIN, -1, 0},
      {"and", 0xF0F0, 0xFF00, 0xF000},
      {"or", 0xF0F0, 0x0F00, 0xFFF0},
      {"xor", 0xFF, 0x0F, 0xF0},
      {"shl", 1, 33, 2},
      {"shl", 1, 31, INT_MIN},
      {"shr", -8, 1, 2147483644},
      {"sar", -8, 1, -4},
      {"sar", -8, 32, -8},
      {"eq", 3, 3, 1},
      {"eq", 3, 4, 0},
      {"ne", 3, 4, 1},
      {"le", -1, 0, 1},
      {"le", 0, -1, 0},
      {"ge", 0, 0, 1},
      {"lt", -1, 0, 1},
      {"lt", 0, 0, 0},
      {"gt", 0, -1, 1},
      {"land", 2, 3, 1},
      {"land", 2, 0, 0},
      {"lor", 0, 0, 0},
      {"lor", 0, -5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.b) + ", " + std::to_string(c.a));
    // The cast folds the 64-bit expected value into its 32-bit pattern, so the wrapped results
    // above compare correctly.
    EXPECT_EQ(binary(c.op, c.b, c.a), static_cast<int32_t>(c.expected));
  }
}

TEST_F(Arithmetic, UnaryOperations) {
  // not is bitwise, so 0 becomes -1, while lnot below yields only 0 or 1.
  EXPECT_EQ(unary("not", 0), -1);
  EXPECT_EQ(unary("not", 0x0F0F0F0F), static_cast<int32_t>(0xF0F0F0F0));
  EXPECT_EQ(unary("lnot", 0), 1);
  EXPECT_EQ(unary("lnot", -3), 0);
}

TEST_F(Arithmetic, SelectTakesTheConditionPushedFirst) {
  // push condition, value-if-true, value-if-false
  ScriptThread& t = load("push 1\npush 10\npush 20\nsel\npush 0\npush 10\npush 20\nsel\nret\n");
  run(t);
  EXPECT_EQ(operands(t), (std::vector<int32_t>{10, 20}));
}

// Angles carry 65536 per degree (90 * 65536 = 5898240), and results are 16.16 fixed point. So sin
// 30 gives 32767, not 32768, because the computed half lies just below 0.5 before truncation, and
// cos 30 gives 0.8660 * 65536 = 56755.8, truncated to 56755.
TEST_F(Arithmetic, SineAndCosineAreTruncatedFixedPoint) {
  struct Case {
    int32_t angle, sine, cosine;
  } cases[] = {
      {0, 0, 65536},           {5898240, 65536, 0},  // 90 degrees
      {11796480, 0, -65536},                         // 180 degrees: a tiny sine truncates to 0
      {1966080, 32767, 56755},  // 30 degrees: 0.5 just below, truncated toward zero
      {-5898240, -65536, 0},   {23592960, 0, 65536},  // 360 degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(fixedSine(c.angle), c.sine);
    EXPECT_EQ(fixedCosine(c.angle), c.cosine);
  }
  // The sin and cos instructions must match the functions: sin of 90 degrees and cos of 0 both
  // leave 65536.
  ScriptThread& t = load("push.w 5898240\nsin\npush 0\ncos\nret\n");
  run(t);
  EXPECT_EQ(operands(t), (std::vector<int32_t>{65536, 65536}));
}

}  // namespace
}  // namespace orv::test
