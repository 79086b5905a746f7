#pragma once
// Where window messages come from: the window system's input translated to window messages,
// plus messages the engine posts to its own window. Taking is main-thread only; post may be
// called from any thread.

#include "platform/window_messages.h"

namespace orv {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes the oldest waiting message without waiting for one; false when there is none.
  virtual bool take(WindowMessage& out) = 0;
  virtual void post(const WindowMessage& message) = 0;
  // Whether the key or button (virtual-key code; 1, 2, 4, 5, 6 the mouse buttons as the
  // hardware has them) is held right now.
  virtual bool keyHeld(int code) = 0;
  // The mouse buttons are swapped by the system settings.
  virtual bool buttonsSwapped() { return false; }
};

}  // namespace orv
