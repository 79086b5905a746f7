#pragma once
// The window-side state the script reaches: key table, engine event queue, window-message
// watches and the flags the window procedure follows. Owned by the Engine; touched only on
// the main thread (the window procedure runs from the message pump there).

#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>

#include "input/key_table.h"
#include "shell/text_entry.h"

namespace orv {

class LoaderThread;

// Engine event kinds queued by the shell.
enum : uint32_t {
  kEventScript = 0,
  kEventFullScreen = 1,
  kEventCloseRequest = 2,
  kEventInput = 3,
  kEventPathReceived = 16,
  kEventDragBegin = 4096,
  kEventDragEnd = 4097,
};

struct EngineEvent {
  uint32_t kind, value1, value2;
  bool operator==(const EngineEvent&) const = default;
};

// First in, first out, without a bound.
class EventQueue {
 public:
  void queue(uint32_t kind, uint32_t value1, uint32_t value2) {
    events_.push_back({kind, value1, value2});
  }
  bool take(EngineEvent& out) {
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
  }
  void clear() { events_.clear(); }
  size_t size() const { return events_.size(); }

 private:
  std::deque<EngineEvent> events_;
};

struct MessageWatch {
  uint64_t id;     // engine-unique, so a wait can tell its watch is gone
  uint32_t owner;  // thread id
  uint32_t message;
  bool seen = false;
  uint32_t wParam = 0, lParam = 0;
};

// New watches go to the front; removal takes the first watch of that owner and message.
class MessageWatches {
 public:
  uint64_t add(uint32_t owner, uint32_t message);
  void remove(uint32_t owner, uint32_t message);
  MessageWatch* find(uint64_t id);
  // Marks every watch on this message as having seen it.
  void notice(uint32_t message, uint32_t wParam, uint32_t lParam);
  void clear() { watches_.clear(); }
  size_t size() const { return watches_.size(); }

 private:
  std::list<MessageWatch> watches_;
  uint64_t nextId_ = 1;
};

struct ProgramAtExit {
  std::optional<std::string> folder;  // Shift-JIS engine paths
  std::string program;
  std::optional<std::string> notice;
};

constexpr size_t kPathCapacity = 260;  // received path, terminator included

struct ShellState {
  KeyTable keys;
  // The hardware state of a key as the script means it (the shell fills it in; without it
  // the key table's own state stands in).
  KeyTable::PhysicalState physical;
  EventQueue events;
  MessageWatches watches;

  bool windowExists = false;
  bool active = false;
  bool engineRunning = false;
  bool launcherMode = false;
  bool closeDirectly = true;
  bool restoreOnActivation = false;
  bool buttonsSwapped = false;
  int rightButtonMode = 0;
  int cursorShape = 0;
  uint32_t inputActivity = 0;
  bool leftCapture = false;
  bool rightCapture = false;

  bool acceptDrops = false;
  std::string receivedPath;  // Shift-JIS, shorter than kPathCapacity
  TextEntryField textEntry;
  // The background loader while the engine runs (null before start-up and in bare tests).
  LoaderThread* loader = nullptr;
  std::optional<ProgramAtExit> programAtExit;

  // Reset rows of every start of a script run.
  void resetCloseBehaviour() { closeDirectly = true; }
  void resetRightButtonMode() { rightButtonMode = 0; }

  // Refuses (false) any mode but 0 and 1.
  bool setRightButtonMode(int mode) {
    if (mode != 0 && mode != 1) return false;
    rightButtonMode = mode;
    return true;
  }
  // Registering or unregistering also forgets the path received before.
  void setAcceptDrops(bool on) {
    acceptDrops = on;
    receivedPath.clear();
  }
  bool takeReceivedPath(std::string& out) const {
    if (!acceptDrops || receivedPath.empty()) return false;
    out = receivedPath;
    return true;
  }
};

}  // namespace orv
