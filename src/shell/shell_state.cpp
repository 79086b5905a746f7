/*
 * Keeps the window-message watches as a list with the newest first, so removal by owner and
 * message drops the newest match, while lookups go by the id each watch gets, counting up from 1.
 */
#include "shell/shell_state.h"

namespace orv {

uint64_t MessageWatches::add(uint32_t owner, uint32_t message) {
  const uint64_t id = nextId_++;
  watches_.push_front(MessageWatch{id, owner, message});
  return id;
}

void MessageWatches::remove(uint32_t owner, uint32_t message) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->owner == owner && it->message == message) {
      watches_.erase(it);
      return;
    }
  }
}

MessageWatch* MessageWatches::find(uint64_t id) {
  for (MessageWatch& w : watches_)
    if (w.id == id) return &w;
  return nullptr;
}

void MessageWatches::notice(uint32_t message, uint32_t wParam, uint32_t lParam) {
  for (MessageWatch& w : watches_) {
    if (w.message == message) {
      // Only a later notice overwrites these parameters.
      w.seen = true;
      w.wParam = wParam;
      w.lParam = lParam;
    }
  }
}

}  // namespace orv
