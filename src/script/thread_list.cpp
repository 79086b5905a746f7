/*
 * Keeps script threads in a singly linked chain headed by an area-less root thread made in the
 * constructor, so walks over script threads start at root_->next and a thread to remove always has
 * a predecessor to relink. Each new thread takes the next counter value: the root gets 1, the
 * first script thread 2.
 */
#include "script/thread_list.h"

#include <vector>

namespace orv {

ThreadList::ThreadList(Machine& machine) : machine_(machine) {
  root_ = new ScriptThread(machine_, ++counter_, 0, 0, 0);
}

ThreadList::~ThreadList() {
  removeAll();
  delete root_;
}

ScriptThread& ThreadList::create(uint32_t operandCapacity, uint32_t codeSize, uint32_t stackSize) {
  auto* t = new ScriptThread(machine_, ++counter_, operandCapacity, codeSize, stackSize);
  ScriptThread* last = root_;
  while (last->next) last = last->next;
  last->next = t;
  return *t;
}

ScriptThread* ThreadList::find(uint32_t id) {
  for (ScriptThread* t = root_->next; t; t = t->next)
    if (t->id() == id) return t;
  return nullptr;
}

void ThreadList::remove(ScriptThread& thread) {
  for (ScriptThread* p = root_; p->next; p = p->next) {
    if (p->next == &thread) {
      p->next = thread.next;
      delete &thread;
      return;
    }
  }
}

void ThreadList::removeAll() {
  std::vector<ScriptThread*> all;
  for (ScriptThread* t = root_->next; t; t = t->next) all.push_back(t);
  root_->next = nullptr;
  // Deleting from the newest back destroys threads in the reverse of their creation order.
  for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
}

}  // namespace orv
