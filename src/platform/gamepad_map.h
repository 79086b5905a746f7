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
//   Back, Guide, stick clicks, left trigger, right stick: nothing.
//
// Sticks and triggers press at kAxisPress and let go below kAxisRelease, so a stick resting
// near the threshold does not chatter. Each virtual key counts its holders (a button, a stick
// direction or a trigger of one pad): the first holder sends the down message and the last one
// to let go sends the up message, so D-pad up and the stick held up together, or two pads,
// give one press. Right-button messages need the cursor position: the mapper leaves lParam 0
// and the caller fills it in (atCursor below).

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

  // Pads are told apart by any number the caller likes (SDL's instance id, say).
  void button(int32_t pad, PadButton b, bool down, std::vector<PadMessage>& out);
  void axis(int32_t pad, PadAxis a, int32_t value, std::vector<PadMessage>& out);
  // Lets go of everything the pad holds (it was unplugged).
  void removePad(int32_t pad, std::vector<PadMessage>& out);
  // Lets go of everything every pad holds (the window lost the focus).
  void releaseAll(std::vector<PadMessage>& out);

  // Whether some pad holds the virtual key (2 for the right mouse button).
  bool held(uint32_t vk) const;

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
  };

  void setSource(int32_t pad, uint8_t source, bool on, std::vector<PadMessage>& out);
  void hold(uint32_t vk, bool down, std::vector<PadMessage>& out);

  std::map<int32_t, Pad> pads_;
  std::map<uint32_t, int> holders_;  // virtual key -> holding sources, absent when none
};

}  // namespace orv
