// The input model: standard keys, layers, the skip key, click regions over layers, the
// automatic cursor move and the cursor sprite.

#include <cstring>
#include <set>

#include "display/cursor_sprite.h"
#include "display/display_fixture.h"
#include "engine/main_loop.h"
#include "input/input_model.h"
#include "input/input_ops.h"

namespace orv::test {
namespace {

class Input : public DisplayFixture {
 protected:
  Input() {
    engine.shell.active = true;
    engine.shell.physical = [this](int code) { return held.count(code) != 0; };
  }
  void press(int code) {
    held.insert(code);
    engine.shell.keys.press(code, backend.clock.nowMs());
  }
  void release(int code) {
    held.erase(code);
    engine.shell.keys.release(code);
  }
  void tap(int code) {
    press(code);
    release(code);
  }
  // A zero-terminated list of 32-bit codes in the global area; returns its address.
  uint32_t keyList(std::initializer_list<uint32_t> codes, uint32_t at = 0x100) {
    uint32_t i = 0;
    for (uint32_t c : codes) std::memcpy(engine.memory.area() + at + 4 * i++, &c, 4);
    std::memset(engine.memory.area() + at + 4 * i, 0, 4);
    return at;
  }
  uint32_t actions(uint32_t layer) {
    EXPECT_TRUE(call(&op_actionMask, {layer}));
    return popResult();
  }
  InputModel& in() { return engine.input; }

  std::set<int> held;
};

TEST_F(Input, RedefinedConfirmKeysCountInTheirBitAndInKeyGroup193) {
  ASSERT_TRUE(call(&op_setActionKeys, {0x100, keyList({13, 32})}));
  tap(32);
  EXPECT_EQ(actions(0), kActionConfirm);  // Space went to the first bit listing it
  tap(32);
  EXPECT_EQ(engine.shell.keys.takePresses(kKeyGroupConfirm, nullptr), 1u);
  EXPECT_EQ(in().totalPresses(kActionConfirm), 2u);
  tap(13);
  ASSERT_TRUE(call(&op_keyListPresses, {keyList({13, 32, 65})}));
  EXPECT_EQ(popResult(), 3u);
  EXPECT_FALSE(call(&op_keyListPresses, {keyList({13, 256})}));
}

TEST_F(Input, SettingActionKeysRefusesFixedBitsAndLongLists) {
  EXPECT_FALSE(call(&op_setActionKeys, {0x1, keyList({13})}));
  EXPECT_NE(errorLog().find(sjis("無効なスタンダードキー [ $00000001 ] が指定されました")),
            std::string::npos);
  EXPECT_FALSE(call(&op_setActionKeys, {0x200, keyList({65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
                                                        76, 77, 78, 79, 80})}));
  EXPECT_NE(errorLog().find(sjis("キー配列の長さは [ 15 ] エレメント以内でなければなりません")),
            std::string::npos);
  EXPECT_FALSE(call(&op_setActionKeys, {0x200, keyList({65, 300})}));
  EXPECT_NE(errorLog().find(sjis("不正な仮想キーコードが指定されています")), std::string::npos);
  // Fifteen keys are fine, and nothing above changed the list.
  EXPECT_EQ(in().actionKeys(0x200), (std::vector<uint8_t>{32}));
  EXPECT_TRUE(call(&op_setActionKeys,
                   {0x200, keyList({65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79})}));
  EXPECT_EQ(in().actionKeys(0x200).size(), 15u);
}

TEST_F(Input, ActionMaskReadsEveryBitOnceAndConsumesWhatItTook) {
  struct Case {
    std::vector<int> keys;
    uint32_t mask;
  } cases[] = {
      {{13}, 0x100},
      {{32, 38, 40}, 0x200 | 0x1000 | 0x2000},
      {{49, 105}, 0x10000 | 0x1000000},
      {{48, 9}, 0x2000000 | 0x40000000},
      {{14, 15}, 0x40 | 0x80},
      {{1, 2, 4, 5, 6}, 0x1 | 0x2 | 0x4 | 0x10 | 0x20},
      {{65}, 0},
  };
  // The mouse bits need an entry at the level read.
  ASSERT_TRUE(call(&op_layerPush, {0}));
  for (const Case& c : cases) {
    for (int k : c.keys) tap(k);
    EXPECT_EQ(actions(0), c.mask);
    EXPECT_EQ(actions(0), 0u);
  }
  // A held key reports once; the skip key adds the top bit while held.
  press(13);
  press(17);
  EXPECT_EQ(actions(0), kActionConfirm | kActionSkip);
  EXPECT_EQ(actions(0), kActionSkip);
  // With input off nothing is read and every key is released.
  ASSERT_TRUE(call(&op_inputEnable, {0}));
  tap(13);
  EXPECT_EQ(actions(0), 0u);
  EXPECT_EQ(engine.shell.keys.entry(17).down, 0u);
}

TEST_F(Input, ScriptLayersHideTheLevelsBelowThem) {
  const uint32_t two = scriptLayerLevel(2);
  EXPECT_TRUE(in().keyboardCheck(1));
  EXPECT_FALSE(in().keyboardCheck(0));
  ASSERT_TRUE(call(&op_layerPush, {2}));
  for (uint32_t level : {0u, 1u, scriptLayerLevel(1), two - 1})
    EXPECT_FALSE(in().keyboardCheck(level) || in().mouseCheck(level)) << level;
  EXPECT_TRUE(in().keyboardCheck(two) && in().mouseCheck(two));
  EXPECT_TRUE(in().keyboardCheck(two + 1));
  EXPECT_FALSE(in().mouseCheck(two + 1));  // no entry at that level
  // Layer 1 pushed later still sits below layer 2.
  ASSERT_TRUE(call(&op_layerPush, {1}));
  tap(13);
  EXPECT_EQ(actions(1), 0u);
  EXPECT_EQ(actions(2), kActionConfirm);
  ASSERT_TRUE(call(&op_layerPop, {2}));
  EXPECT_TRUE(in().keyboardCheck(scriptLayerLevel(1)));
  ASSERT_TRUE(call(&op_layerPop, {1}));
  EXPECT_TRUE(in().keyboardCheck(1));
  // A button press reaches op 1D through the mouse check, a key through the keyboard check.
  ASSERT_TRUE(call(&op_layerPush, {0}));
  tap(1);
  tap(13);
  ASSERT_TRUE(call(&op_layerKey, {0, 1}));
  EXPECT_EQ(popResult(), 1u);
  ASSERT_TRUE(call(&op_layerKey, {0, 13}));
  EXPECT_EQ(popResult(), 1u);
}

TEST_F(Input, ClickRegionsTakeThePressOnlyWhereTheirSpriteIsTopmostUnderThePointer) {
  filledBitmap(1, 40, 40, kModeX8R8G8B8, 0xFF0000);
  const uint32_t low = shownSprite(1, 0, 0, 0, 255, 1);
  const uint32_t high = shownSprite(1, 20, 20, 0, 255, 2);
  ASSERT_TRUE(call(&op_addClickRegion, {low}));
  ASSERT_TRUE(call(&op_addClickRegion, {high}));
  struct Case {
    int32_t x, y;
    int32_t lowState, highState;
  } cases[] = {{10, 10, 1, 0}, {30, 30, 0, 1}, {50, 50, 0, 1}, {100, 100, 0, 0}};
  for (const Case& c : cases) {
    window.cx = c.x, window.cy = c.y;
    tap(1);
    display().updateClickRegions();
    EXPECT_EQ(display().clickRegions()[1].state, c.lowState) << c.x;
    EXPECT_EQ(display().clickRegions()[0].state, c.highState) << c.x;
    engine.shell.keys.clearAll();
  }
  // A script layer above both takes the mouse from them.
  ASSERT_TRUE(call(&op_layerPush, {100}));
  window.cx = window.cy = 10;
  tap(1);
  display().updateClickRegions();
  EXPECT_EQ(display().clickRegions()[1].state, 0);
  ASSERT_TRUE(call(&op_layerPop, {100}));
  // Deleting the sprite takes its layer entry along.
  ASSERT_TRUE(call(&op_deleteSprite, {high}));
  EXPECT_EQ(in().mouseLayers().size(), 2u);
}

TEST_F(Input, AHeldSkipKeyAfterTheLatchSkipsOnlyOnceReleasedAndPressedAgain) {
  press(17);
  EXPECT_EQ(in().skipHeld(), 1u);
  ASSERT_TRUE(call(&op_skipLatch, {}));
  EXPECT_EQ(in().skipHeld(), 0u);
  EXPECT_EQ(in().skipHeld(), 0u);
  release(17);
  EXPECT_EQ(in().skipHeld(), 0u);
  EXPECT_FALSE(in().skipLatch);
  press(17);
  EXPECT_EQ(in().skipHeld(), 1u);
  // Not allowed: never; forced: without the key; an inactive window holds nothing.
  in().skipAllowed = false;
  EXPECT_EQ(in().skipHeld(), 0u);
  in().skipAllowed = true;
  release(17);
  in().skipForced = true;
  EXPECT_EQ(in().skipHeld(), 1u);
  in().skipForced = false;
  press(17);
  engine.shell.active = false;
  EXPECT_EQ(in().skipHeld(), 0u);
}

TEST_F(Input, CursorMoveTakesItsStepsAndEndsExactlyOnTheTarget) {
  window.cx = 10, window.cy = 20;
  ASSERT_TRUE(call(&op_cursorMove, {310, 121, 0, 300, 60, 0}));
  EXPECT_EQ(in().cursorMove().steps, 18);
  for (int frame = 0; frame < 100 && in().cursorMove().moving; ++frame) {
    backend.clock.advance(4);
    in().cursorMoveStep();
  }
  EXPECT_FALSE(in().cursorMove().moving);
  ASSERT_EQ(window.moves.size(), 18u);
  EXPECT_EQ(window.moves.back(), std::make_pair(310, 121));
  // Linear steps: the first of 18 is 300 * (65536 / 18) >> 16.
  EXPECT_EQ(window.moves.front(), std::make_pair(10 + 16, 20 + 5));
  // Eased: starts and ends slowly.
  EXPECT_EQ(InputModel::ease(1000, 0, 18, 1), 0);
  EXPECT_EQ(InputModel::ease(1000, 18, 18, 1), 1000);
  EXPECT_LT(InputModel::ease(1000, 1, 18, 1), InputModel::ease(1000, 1, 18, 0));

  // The player moving the mouse stops a move that allows it.
  window.moves.clear();
  ASSERT_TRUE(call(&op_cursorMove, {0, 0, 1, 300, 60, 1}));
  backend.clock.advance(20);
  in().cursorMoveStep();
  window.cx += 3;
  backend.clock.advance(20);
  in().cursorMoveStep();
  EXPECT_FALSE(in().cursorMove().moving);
  EXPECT_EQ(window.moves.size(), 1u);
  // Extreme operands wrap like the 32-bit arithmetic they stand for, never overflowing.
  window.cx = -5, window.cy = 5;
  ASSERT_EQ(in().startCursorMove(INT32_MAX, INT32_MIN, 1, INT32_MAX, INT32_MAX, false), 1);
  for (uint32_t ms : {1u, 1000u, 0x7FFFFFFFu, 0x7FFFFFFFu}) {
    backend.clock.advance(ms);
    in().cursorMoveStep();
  }
  ASSERT_EQ(in().startCursorMove(0, 0, 0, INT32_MIN, -1, false), 1);
  backend.clock.advance(1);
  in().cursorMoveStep();
  EXPECT_FALSE(in().cursorMove().moving);
  EXPECT_EQ(std::make_pair(window.cx, window.cy), std::make_pair(0, 0));
  // Minimised: not started.
  window.isMinimised = true;
  EXPECT_EQ(in().startCursorMove(0, 0, 0, 100, 60, false), 0);
}

TEST_F(Input, CursorSpriteFollowsThePointerAndHidesTheSystemCursorOverTheScreen) {
  filledBitmap(1, 8, 8, kModeX8R8G8B8, 0x00FF00);
  const uint32_t s = newSprite();
  ASSERT_TRUE(call(&op_spritePicture, {s, 0, 0, 1, 0, 255, 9}));
  EXPECT_FALSE(call(&op_cursorSprite, {0x80000077u, 0, 0}));
  ASSERT_TRUE(call(&op_cursorSprite, {s, -2, -3}));
  EXPECT_TRUE(display().resolve(s)->isShown());
  window.cx = 50, window.cy = 60;
  cursorSpriteStep(engine);
  int32_t x, y;
  display().resolve(s)->position(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(48, 57));
  EXPECT_FALSE(engine.cursorVisible());
  window.cx = -5;
  cursorSpriteStep(engine);
  EXPECT_TRUE(engine.cursorVisible());
  window.cx = 5;
  cursorSpriteStep(engine);
  EXPECT_FALSE(engine.cursorVisible());
  // The sprite going away ends the following and brings the system cursor back.
  ASSERT_TRUE(call(&op_deleteSprite, {s}));
  window.cx = 7;
  cursorSpriteStep(engine);
  EXPECT_EQ(in().cursorSprite.handle, 0u);
  EXPECT_TRUE(engine.cursorVisible());
}

}  // namespace
}  // namespace orv::test
