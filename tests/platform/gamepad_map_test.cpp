// Gamepads as keys: the mapping of each button and axis, holder counting across sources and
// pads, stick hysteresis, the right stick's pointer motion, and the scripted-input events that
// drive a pad in headless runs.

#include "platform/gamepad_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fake/fake_window.h"
#include "platform/fake/scripted_input.h"

namespace orv {
namespace {

// A message as "message wParam lParam[@]", '@' marking one that wants the cursor position.
std::string describe(const WindowMessage& m, bool atCursor) {
  char text[64];
  std::snprintf(text, sizeof text, "%03X %X %X%s", m.message, m.wParam, m.lParam,
                atCursor ? "@" : "");
  return text;
}

std::vector<std::string> describe(const std::vector<PadMessage>& made) {
  std::vector<std::string> out;
  for (const PadMessage& m : made) out.push_back(describe(m.message, m.atCursor));
  return out;
}

using Lines = std::vector<std::string>;

TEST(GamepadMapper, EachButtonPressesAndReleasesItsKey) {
  struct Case {
    PadButton button;
    Lines down, up;
    uint32_t heldKey;  // 0: none
  };
  const Case cases[] = {
      {PadButton::A, {"100 D 1"}, {"101 D C0000001"}, 0x0D},
      {PadButton::B, {"204 0 0@"}, {"205 0 0@"}, 2},
      {PadButton::RightStick, {"201 0 0@"}, {"202 0 0@"}, 1},
      {PadButton::X, {"100 20 1"}, {"101 20 C0000001"}, 0x20},
      {PadButton::Y, {"100 9 1"}, {"101 9 C0000001"}, 0x09},
      {PadButton::Start, {"100 1B 1"}, {"101 1B C0000001"}, 0x1B},
      {PadButton::DpadUp, {"100 26 1"}, {"101 26 C0000001"}, 0x26},
      {PadButton::DpadDown, {"100 28 1"}, {"101 28 C0000001"}, 0x28},
      {PadButton::DpadLeft, {"100 25 1"}, {"101 25 C0000001"}, 0x25},
      {PadButton::DpadRight, {"100 27 1"}, {"101 27 C0000001"}, 0x27},
      {PadButton::RightShoulder, {"100 11 1"}, {"101 11 C0000001"}, 0x11},
      {PadButton::LeftShoulder, {"20A 780000 0"}, {}, 0},
      {PadButton::Back, {}, {}, 0},
      {PadButton::Guide, {}, {}, 0},
      {PadButton::LeftStick, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    GamepadMapper pads;
    std::vector<PadMessage> made;
    pads.button(0, c.button, true, made);
    EXPECT_EQ(describe(made), c.down);
    EXPECT_EQ(pads.held(c.heldKey), c.heldKey != 0);
    // A repeated down changes nothing.
    made.clear();
    pads.button(0, c.button, true, made);
    EXPECT_TRUE(made.empty());
    pads.button(0, c.button, false, made);
    EXPECT_EQ(describe(made), c.up);
    EXPECT_FALSE(pads.held(c.heldKey));
    // A stray release changes nothing.
    made.clear();
    pads.button(0, c.button, false, made);
    EXPECT_TRUE(made.empty());
  }
}

TEST(GamepadMapper, AxesPressPastOneThresholdAndReleaseBelowTheOther) {
  // Each step sets an axis of pad 0 and lists the messages it makes.
  struct Step {
    PadAxis axis;
    int32_t value;
    Lines made;
  };
  const Step steps[] = {
      {PadAxis::LeftY, 15999, {}},
      {PadAxis::LeftY, 16000, {"100 28 1"}},
      {PadAxis::LeftY, 8000, {}},  // still held above the release threshold
      {PadAxis::LeftY, 7999, {"101 28 C0000001"}},
      {PadAxis::LeftY, -32768, {"100 26 1"}},
      // Flung across: the old direction lets go before the new one presses.
      {PadAxis::LeftY, 32767, {"101 26 C0000001", "100 28 1"}},
      {PadAxis::LeftX, -16000, {"100 25 1"}},
      {PadAxis::LeftX, 16000, {"101 25 C0000001", "100 27 1"}},
      {PadAxis::LeftX, 0, {"101 27 C0000001"}},
      {PadAxis::LeftY, 0, {"101 28 C0000001"}},
      {PadAxis::RightTrigger, 20000, {"100 11 1"}},
      {PadAxis::RightTrigger, 9000, {}},
      {PadAxis::RightTrigger, 0, {"101 11 C0000001"}},
      {PadAxis::LeftTrigger, 32767, {}},
      {PadAxis::RightX, 32767, {}},
      {PadAxis::RightY, -32768, {}},
  };
  GamepadMapper pads;
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    std::vector<PadMessage> made;
    pads.axis(0, s.axis, s.value, made);
    EXPECT_EQ(describe(made), s.made);
  }
}

TEST(GamepadMapper, AKeyGoesUpOnlyWhenItsLastHolderLetsGo) {
  GamepadMapper pads;
  std::vector<PadMessage> made;
  // D-pad and stick on one pad.
  pads.button(0, PadButton::DpadUp, true, made);
  pads.axis(0, PadAxis::LeftY, -20000, made);
  pads.button(0, PadButton::DpadUp, false, made);
  EXPECT_EQ(describe(made), Lines{"100 26 1"});
  EXPECT_TRUE(pads.held(0x26));
  pads.axis(0, PadAxis::LeftY, 0, made);
  EXPECT_EQ(describe(made), (Lines{"100 26 1", "101 26 C0000001"}));
  EXPECT_FALSE(pads.held(0x26));

  // Shoulder and trigger, and a second pad.
  made.clear();
  pads.button(0, PadButton::RightShoulder, true, made);
  pads.axis(0, PadAxis::RightTrigger, 32767, made);
  pads.button(7, PadButton::RightShoulder, true, made);
  pads.button(0, PadButton::RightShoulder, false, made);
  pads.axis(0, PadAxis::RightTrigger, 0, made);
  EXPECT_EQ(describe(made), Lines{"100 11 1"});
  EXPECT_TRUE(pads.held(0x11));
  pads.button(7, PadButton::RightShoulder, false, made);
  EXPECT_EQ(describe(made), (Lines{"100 11 1", "101 11 C0000001"}));
}

TEST(GamepadMapper, RemovingAPadReleasesWhatOnlyItHeld) {
  GamepadMapper pads;
  std::vector<PadMessage> made;
  pads.button(1, PadButton::A, true, made);
  pads.button(1, PadButton::B, true, made);
  pads.axis(1, PadAxis::LeftX, 30000, made);
  pads.button(2, PadButton::A, true, made);
  made.clear();
  pads.removePad(1, made);
  EXPECT_EQ(describe(made), (Lines{"205 0 0@", "101 27 C0000001"}));
  EXPECT_TRUE(pads.held(0x0D));
  EXPECT_FALSE(pads.held(2));
  // The removed pad starts afresh if it comes back.
  made.clear();
  pads.button(1, PadButton::B, false, made);
  EXPECT_TRUE(made.empty());
  pads.releaseAll(made);
  EXPECT_EQ(describe(made), Lines{"101 D C0000001"});
  EXPECT_FALSE(pads.held(0x0D));
  made.clear();
  pads.removePad(9, made);  // never seen
  EXPECT_TRUE(made.empty());
}

TEST(GamepadMapper, RightStickMovesThePointerWithTheSquareOfItsDeflection) {
  // Each step sets some right stick axes of pad 0 (kKeep leaves one as it is), then asks for
  // the pointer's motion over elapsedMs.
  constexpr int32_t kKeep = 1 << 20;
  constexpr int32_t kSlow = 15832;  // about 100 pixels a second: 0.4 pixel every 4 ms
  struct Step {
    int32_t x, y;
    uint32_t elapsedMs;
    int32_t dx, dy;
  };
  const Step steps[] = {
      {8000, -8000, 1000, 0, 0},  // the dead zone's edge moves nothing
      {32767, kKeep, 1, 1, 0},    // full deflection: 1000 pixels a second
      {kKeep, kKeep, 100, 100, 0},
      {kKeep, kKeep, 5000, 100, 0},  // a long stall counts as kPointerMaxStepMs
      {-32768, 32767, 10, -10, 10},  // both axes; the extra negative unit is no faster
      {0, 0, 4, 0, 0},
      // Fractions add up: 0.4, 0.8, 1.2 -> 1 and 0.2 left, 0.6, 1.0 less a hair.
      {kSlow, kKeep, 4, 0, 0},
      {kKeep, kKeep, 4, 0, 0},
      {kKeep, kKeep, 4, 1, 0},
      {kKeep, kKeep, 4, 0, 0},
      {kKeep, kKeep, 4, 0, 0},
      // Back in the dead zone the fraction is dropped, so the next push starts from nothing.
      {0, kKeep, 4, 0, 0},
      {kSlow, kKeep, 4, 0, 0},
      // The other way and the other axis alike.
      {0, -kSlow, 4, 0, 0},
      {kKeep, kKeep, 4, 0, 0},
      {kKeep, kKeep, 4, 0, -1},
      {kKeep, 0, 1000, 0, 0},
  };
  GamepadMapper pads;
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    std::vector<PadMessage> made;
    if (s.x != kKeep) pads.axis(0, PadAxis::RightX, s.x, made);
    if (s.y != kKeep) pads.axis(0, PadAxis::RightY, s.y, made);
    EXPECT_TRUE(made.empty());
    int32_t dx = -99, dy = -99;
    EXPECT_EQ(pads.pointerStep(s.elapsedMs, dx, dy), s.dx != 0 || s.dy != 0);
    EXPECT_EQ(dx, s.dx);
    EXPECT_EQ(dy, s.dy);
  }
}

TEST(GamepadMapper, RightSticksOfTwoPadsAddUpAndStopWithTheirPad) {
  GamepadMapper pads;
  std::vector<PadMessage> made;
  int32_t dx, dy;
  pads.axis(1, PadAxis::RightX, 32767, made);
  pads.axis(2, PadAxis::RightX, 32767, made);
  pads.axis(2, PadAxis::RightY, -32767, made);
  EXPECT_TRUE(pads.pointerStep(10, dx, dy));
  EXPECT_EQ(dx, 20);
  EXPECT_EQ(dy, -10);
  pads.removePad(2, made);
  EXPECT_TRUE(pads.pointerStep(10, dx, dy));
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 0);
  pads.releaseAll(made);
  EXPECT_FALSE(pads.pointerStep(10, dx, dy));
  EXPECT_TRUE(made.empty());
}

TEST(ScriptedPadInput, MakesTheMapperMessagesAtTheirFrames) {
  std::vector<ScriptedInput> in;
  std::string error;
  ASSERT_TRUE(
      parseScriptedInput("2 pad a\n"
                         "3 paddown b  # held\n"
                         "4 paddown dpup\n"
                         "5 padaxis lefty -0x8000\n"
                         "6 padup dpup\n"
                         "7 padaxis lefty 0\n"
                         "8 padup b\n"
                         "9 padaxis righttrigger 32767\n"
                         "10 pad rightstick\n"
                         "11 padaxis rightx -20000\n"
                         "11 padaxis righty 300\n",
                         in, &error))
      << error;
  Lines got;
  for (const ScriptedInput& s : in) {
    // Right stick lines carry the stick's position for the runner, no message.
    got.push_back(std::to_string(s.frame) + " " +
                  (s.rightStick ? "stick " + std::to_string(static_cast<int>(s.axis)) + " " +
                                      std::to_string(s.value)
                                : describe(s.message, s.atCursor)));
  }
  EXPECT_EQ(got, (Lines{"2 100 D 1", "2 101 D C0000001", "3 204 0 0@", "4 100 26 1",
                        "7 101 26 C0000001", "8 205 0 0@", "9 100 11 1", "10 201 0 0@",
                        "10 202 0 0@", "11 stick 2 -20000", "11 stick 3 300"}));
}

TEST(ScriptedPadInput, RefusesBadPadLines) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"1 pad z", "line 1: unknown gamepad button 'z'"},
      {"1 pad", "line 1: expected FRAME pad BUTTON"},
      {"1 paddown a b", "line 1: expected FRAME paddown BUTTON"},
      {"1 padaxis lefty", "line 1: expected FRAME padaxis AXIS VALUE"},
      {"1 padaxis lefty 32768", "line 1: axis value out of -32768..32767"},
      {"1 padaxis wheel 0", "line 1: unknown gamepad axis 'wheel'"},
      {"1 padaxis leftx up", "line 1: 'up' is not a number"},
      {"x pad a", "line 1: 'x' is not a number"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedInput> in;
    std::string error;
    EXPECT_FALSE(parseScriptedInput(c.line, in, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace orv
