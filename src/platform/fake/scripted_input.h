#pragma once
// Scripted input, replayed into a backend's event source frame by frame: how headless runs
// (and window tests) press keys, click and move a pad without a person.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamepad_map.h"
#include "platform/window_messages.h"

namespace orv {

class Clock;
class EventSource;
class MainWindow;

// Scripted input: one event per line, "FRAME NAME ARGS...", '#' comments.
// Names: keydown VK, keyup VK, key VK (down and up), lbuttondown X Y, lbuttonup X Y,
// rbuttondown X Y, rbuttonup X Y, mbuttondown, mbuttonup, wheel DELTA, mousemove X Y, close,
// altf4, msg NUMBER WPARAM LPARAM; and one gamepad's pad BUTTON (down and up), paddown BUTTON,
// padup BUTTON, padaxis AXIS VALUE, which become the messages GamepadMapper makes of them
// (buttons a b x y back guide start leftstick rightstick lshoulder rshoulder dpup dpdown dpleft
// dpright; axes leftx lefty rightx righty lefttrigger righttrigger, -32768..32767). Numbers take
// C forms (0x..). The right stick moves no key: its lines give the stick's position, which the
// replay holds in a GamepadMapper of its own to move the pointer from frame to frame.
struct ScriptedInput {
  uint64_t frame;
  WindowMessage message;
  // A pad-made mouse button message: lParam is the cursor position when it is posted.
  bool atCursor = false;
  // Set for a right stick line, which carries no message.
  bool rightStick = false;
  PadAxis axis = PadAxis::RightX;
  int32_t value = 0;
};
// False with the line number and reason in *error on a bad line.
bool parseScriptedInput(const std::string& text, std::vector<ScriptedInput>& out,
                        std::string* error);

class ScriptedInputReplay {
 public:
  // followCursor: mouse messages move the window's cursor to where they happened (a window
  // without a real pointer).
  ScriptedInputReplay(std::vector<ScriptedInput> input, Clock& clock, EventSource& events,
                      MainWindow& window, bool followCursor);
  // Moves the pointer as far as the scripted right stick took it since the last frame, then
  // posts the lines due by this frame.
  void beginFrame(uint64_t frame);

 private:
  void moveScriptedPointer();

  std::vector<ScriptedInput> input_;
  Clock& clock_;
  EventSource& events_;
  MainWindow& window_;
  bool followCursor_;
  size_t next_ = 0;
  GamepadMapper stick_;
  std::optional<uint32_t> lastStickMs_;
};

}  // namespace orv
