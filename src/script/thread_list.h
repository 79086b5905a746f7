#pragma once
// The engine's list of script threads. Its head is the root thread (id 1, no areas, never
// run), which lives for the whole run; script threads follow in creation order.

#include <cstdint>

#include "script/script_thread.h"

namespace orv {

class Machine;

class ThreadList {
 public:
  explicit ThreadList(Machine& machine);
  ~ThreadList();
  ThreadList(const ThreadList&) = delete;
  ThreadList& operator=(const ThreadList&) = delete;

  ScriptThread& root() { return *root_; }
  // The first script thread after the root, or null.
  ScriptThread* first() { return root_->next; }
  bool empty() const { return root_->next == nullptr; }

  // Sizes must already be checked (each area at most 16 MiB).
  ScriptThread& create(uint32_t operandCapacity, uint32_t codeSize, uint32_t stackSize);
  // The script thread with that id; the root's id names no script thread.
  ScriptThread* find(uint32_t id);
  void remove(ScriptThread& thread);
  // Destroys every thread after the root, last first.
  void removeAll();
  uint32_t lastId() const { return counter_; }

 private:
  Machine& machine_;
  uint32_t counter_ = 0;
  ScriptThread* root_;
};

}  // namespace orv
