/*
 * Gives each wait a serial from the machine, a deadline in milliseconds on the machine's clock and
 * an event queue that processEvents drains in arrival order into the kind-specific handleEvent.
 */
#include "script/wait_object.h"

#include "platform/clock.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

WaitObject::WaitObject(ScriptThread& owner)
    : owner_(owner), serial_(owner.machine().nextWaitSerial()) {}

void WaitObject::setDeadline(uint32_t ms) { deadline_ = owner_.machine().clock().nowMs() + ms; }

void WaitObject::processEvents() {
  while (!events_.empty()) {
    Event e = events_.front();
    events_.pop_front();
    if (e.a == 0) {
      stopped_ = true;
      return;
    }
    handleEvent(e.a, e.b, e.c);
  }
}

bool WaitObject::deadlinePassed() const {
  // Signed difference, so the comparison survives the clock wrapping.
  return static_cast<int32_t>(owner_.machine().clock().nowMs() - deadline_) >= 0;
}

// A wait may go on only while the machine allows waits and no stop event (a = 0) has been
// processed.
bool WaitObject::mayContinue() const { return owner_.machine().waitsEnabled && !stopped_; }

}  // namespace orv
