/*
 * Tests the table that counts presses per key code: repeated presses of a held key count once,
 * mouse buttons count every press, reads consume the count and set the top bit while the physical
 * check says held, groups sum their members, and a long hold starts at 500 ms. Code checks outside
 * 0..255 abort the script.
 */
#include "input/key_table.h"

#include <gtest/gtest.h>

#include "support/script_fixture.h"

namespace orv::test {
namespace {

bool allUp(int) { return false; }
bool allDown(int) { return true; }

TEST(KeyTable, AHeldKeyCountsOnceHoweverLongItRepeats) {
  KeyTable k;
  EXPECT_EQ(k.press('A', 0), 1);
  EXPECT_EQ(k.press('A', 30), 0);
  EXPECT_EQ(k.press('A', 60), 0);
  EXPECT_EQ(k.takePresses('A', allDown), 0x80000001u);  // held and new, one press
  EXPECT_EQ(k.takePresses('A', allDown), 0u);           // reported already
  EXPECT_EQ(k.totalPresses('A'), 1u);
}

TEST(KeyTable, AMouseButtonPressAlwaysCounts) {
  KeyTable k;
  EXPECT_EQ(k.press(1, 0), 1);
  EXPECT_EQ(k.takePresses(1, allDown), 0x80000001u);
  EXPECT_EQ(k.press(1, 10), 0);  // still down in the table: counted, and new to reads again
  EXPECT_EQ(k.takePresses(1, allDown), 0x80000001u);
  EXPECT_EQ(k.totalPresses(1), 2u);
}

TEST(KeyTable, AMissedReleaseIsNoticedOnTheNextRead) {
  KeyTable k;
  k.press(13, 0);
  EXPECT_EQ(k.takePresses(13, allUp), 1u);  // the press, but not held
  EXPECT_EQ(k.entry(13).down, 0u);
}

TEST(KeyTable, GroupsSumTheirMembers) {
  KeyTable k;
  k.press(kKeyUp, 0);
  k.release(kKeyUp);
  k.press(kKeyWheelAway, 0);
  k.release(kKeyWheelAway);
  // Arrow up and wheel-away both belong to the up group, so one press each sums to 2.
  EXPECT_EQ(k.takePresses(kKeyGroupUp, allUp), 2u);
  EXPECT_EQ(k.takePresses(kKeyGroupUp, allUp), 0u);
  // Group 193 follows a redefinition of the standard key.
  k.setStandardKeys(0, {'Z', 13});
  k.press('Z', 0);
  EXPECT_EQ(k.takePresses(kKeyGroupConfirm, allDown), 0x80000001u);
  EXPECT_EQ(k.takePresses(200, allDown), 0u);  // empty group
}

TEST(KeyTable, HeldLongAfterHalfASecondAcrossTheClockWrap) {
  KeyTable k;
  // The press is stamped 256 ms before the 32-bit clock wraps, so 500 ms later the clock reads
  // 0xF4 yet the elapsed time is still 500.
  k.press('B', 0xFFFFFF00u);
  EXPECT_EQ(k.heldLong('B', 0xFFFFFF00u + 499), 0);
  EXPECT_EQ(k.heldLong('B', 0xFFFFFF00u + 500), 1);  // wraps past zero
}

TEST(KeyTable, ReleaseAllKeepsTotalsClearAllDoesNot) {
  KeyTable k;
  k.press('C', 0);
  k.releaseAll();
  EXPECT_EQ(k.entry('C').down, 0u);
  EXPECT_EQ(k.totalPresses('C'), 1u);
  k.clearAll();
  EXPECT_EQ(k.totalPresses('C'), 0u);
}

class KeyCodeCheck : public ScriptFixture {};

TEST_F(KeyCodeCheck, CodesOutside0To255AreRefused) {
  ScriptThread& t = load("nop\n");
  for (int32_t code : {256, -1}) {
    EXPECT_THROW(checkKeyCode(t, code), ScriptAbort);
    EXPECT_NE(lastBoxText().find("不正な仮想キーコードが指定されています"), std::string::npos);
  }
  // 255 is the highest code accepted.
  EXPECT_NO_THROW(checkKeyCode(t, 255));
}

}  // namespace
}  // namespace orv::test
