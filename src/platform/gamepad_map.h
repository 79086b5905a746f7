#pragma once
// Gamepads as keyboard and mouse: button and axis changes become the window messages the
// matching keys and mouse buttons produce, so the key table, actions, waits and menus above
// need to know nothing of pads.
//
//   Pad                         Message                       Virtual key
//   A                           key down / up                 Enter (0x0D)
//   B                           right button down / up        2 (at the cursor)
//   X                           key down / up                 Space (0x20)
//   Y                           key down / up                 Tab (0x09)
//   Start                       key down / up                 Escape (0x1B)
//   D-pad up/down/left/right    key down / up                 0x26 / 0x28 / 0x25 / 0x27
//   left stick                  key down / up                 the same arrow keys
//   right shoulder              key down / up                 Ctrl (0x11), skips while held
//   right trigger               key down / up                 Ctrl (0x11)
//   left shoulder               wheel turned away (+120)      -- (a tap on each press)
//   right stick click           left button down / up         1 (at the cursor)
//   right stick                 the pointer moves             -- (pointerStep below)
//   Back, Guide, left stick click, left trigger: nothing.
//
// Sticks and triggers press at kAxisPress and let go below kAxisRelease, so a stick resting
// near the threshold does not chatter. Each virtual key counts its holders (a button, a stick
// direction or a trigger of one pad): the first holder sends the down message and the last one
// to let go sends the up message, so D-pad up and the stick held up together, or two pads,
// give one press. Mouse button messages need the cursor position: the mapper leaves lParam 0
// and the caller fills it in (atCursor below).
//
// The right stick is a pointer, not a key: the caller asks pointerStep once per frame how far
// the pointer moved since the last call, moves it, clamps it to the picture and posts the mouse
// move a mouse would. Each stick axis past kPointerDeadZone moves the pointer at a speed that
// grows with the square of the deflection beyond the dead zone, reaching kPointerSpeed picture
// pixels a second at full deflection (so a stick held diagonally moves faster than along one
// axis). Fractions of a pixel carry over to the next step, so slow moves still arrive; an axis
// back in the dead zone drops its fraction. The maths is integer, so runs on the virtual clock
// repeat exactly.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/window_messages.h"

namespace orv {

enum class PadButton : uint8_t {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Count
};

// Stick axes run -32768..32767 (y grows downwards), triggers 0..32767.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// The names scripted input uses ("a", "dpup", "lefty", ...); false for an unknown name.
bool padButtonFromName(const std::string& name, PadButton& out);
bool padAxisFromName(const std::string& name, PadAxis& out);

struct PadMessage {
  WindowMessage message;
  bool atCursor = false;  // a mouse button message whose lParam wants the cursor position
};

class GamepadMapper {
 public:
  static constexpr int32_t kAxisPress = 16000;
  static constexpr int32_t kAxisRelease = 8000;
  static constexpr int32_t kPointerDeadZone = 8000;
  static constexpr int64_t kPointerSpeed = 1000;  // picture pixels a second, full deflection
  // A longer gap between steps (a stalled frame, the first step) counts as this long, so the
  // pointer never jumps across the picture.
  static constexpr uint32_t kPointerMaxStepMs = 100;

  // Pads are told apart by any number the caller likes (SDL's instance id, say).
  void button(int32_t pad, PadButton b, bool down, std::vector<PadMessage>& out);
  void axis(int32_t pad, PadAxis a, int32_t value, std::vector<PadMessage>& out);
  // Lets go of everything the pad holds (it was unplugged).
  void removePad(int32_t pad, std::vector<PadMessage>& out);
  // Lets go of everything every pad holds (the window lost the focus).
  void releaseAll(std::vector<PadMessage>& out);

  // Whether some pad holds the virtual key (1 and 2 for the left and right mouse buttons).
  bool held(uint32_t vk) const;

  // The whole picture pixels the right sticks of all pads moved the pointer in elapsedMs;
  // false (dx = dy = 0) when it did not move.
  bool pointerStep(uint32_t elapsedMs, int32_t& dx, int32_t& dy);

 private:
  // What a pad can hold: its buttons, then four stick directions, then the two triggers.
  enum Source : uint8_t {
    kStickUp = static_cast<uint8_t>(PadButton::Count),
    kStickDown,
    kStickLeft,
    kStickRight,
    kLeftTrigger,
    kRightTrigger,
    kSourceCount
  };
  struct Pad {
    uint32_t holding = 0;  // bit per Source
    int32_t rightX = 0, rightY = 0;
  };

  void setSource(int32_t pad, uint8_t source, bool on, std::vector<PadMessage>& out);
  void hold(uint32_t vk, bool down, std::vector<PadMessage>& out);

  std::map<int32_t, Pad> pads_;
  std::map<uint32_t, int> holders_;  // virtual key -> holding sources, absent when none
  // The pointer's motion not yet moved, per axis, in fixed point (whole pixels above the
  // denominator in gamepad_map.cpp).
  int64_t pointerRestX_ = 0, pointerRestY_ = 0;
};

}  // namespace orv
