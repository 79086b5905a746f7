#pragma once
// Base of every pending wait. A thread with an installed wait does not run; the main loop
// polls the wait every frame and the thread resumes when the poll finishes it, usually finding
// the wait's result on its operand stack.

#include <cstdint>
#include <deque>

namespace orv {

class ScriptThread;

class WaitObject {
 public:
  struct Event {
    uint32_t a, b, c;
  };

  explicit WaitObject(ScriptThread& owner);
  // Each kind undoes its own registrations.
  virtual ~WaitObject() = default;

  // 1 finished, 0 keep waiting, -1 failed; any other value runs the thread this frame but keeps
  // the wait installed.
  virtual int poll() { return 1; }
  virtual void setDeadline(uint32_t ms);
  virtual bool refreshRequested() const { return refreshRequest_; }
  virtual void handleEvent(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {}

  void queueEvent(uint32_t a, uint32_t b, uint32_t c) { events_.push_back({a, b, c}); }
  // Hands queued events to handleEvent; an event with a = 0 stops the wait and ends the
  // processing, leaving later events queued.
  void processEvents();
  bool deadlinePassed() const;
  bool mayContinue() const;

  ScriptThread& owner() const { return owner_; }
  uint32_t serial() const { return serial_; }
  bool stopped() const { return stopped_; }
  const std::deque<Event>& events() const { return events_; }

 protected:
  ScriptThread& owner_;
  uint32_t deadline_ = 0;
  bool refreshRequest_ = false;
  bool stopped_ = false;
  std::deque<Event> events_;
  uint32_t serial_;
};

}  // namespace orv
