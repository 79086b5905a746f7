/*
 * Keeps the semaphores in a list searched by name. A thread joins a semaphore's queue with
 * enqueue, then calls tryAcquire until it heads the queue and a place is free; release gives its
 * place back. admission answers, without queuing anything, whether a waiter of a given priority
 * would get in now.
 */
#include "system/named_semaphores.h"

#include <algorithm>

namespace orv {

const NamedSemaphores::Semaphore* NamedSemaphores::find(const std::string& name) const {
  for (const Semaphore& s : list_)
    if (s.name == name) return &s;
  return nullptr;
}

NamedSemaphores::Semaphore* NamedSemaphores::find(const std::string& name) {
  for (Semaphore& s : list_)
    if (s.name == name) return &s;
  return nullptr;
}

bool NamedSemaphores::create(const std::string& name, uint32_t capacity) {
  // A duplicate name creates nothing.
  if (find(name)) return false;
  list_.push_back(Semaphore{name, capacity, {}, {}});
  return true;
}

uint32_t NamedSemaphores::remove(const std::string& name) {
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->name != name) continue;
    if (!it->holders.empty() || !it->waiters.empty()) return kInUse;
    list_.erase(it);
    return 0;
  }
  return kNoSuchName;
}

bool NamedSemaphores::enqueue(const std::string& name, uint32_t thread, int32_t priority) {
  Semaphore* s = find(name);
  if (!s) return false;
  // Inserting before the first waiter of lower priority puts the new waiter behind all waiters of
  // equal or higher priority. For example, waiters 5, 3, 3 plus a new 3 gives 5, 3, 3, 3 with the
  // new one last.
  auto at = std::find_if(s->waiters.begin(), s->waiters.end(),
                         [&](const Waiter& w) { return w.priority < priority; });
  s->waiters.insert(at, Waiter{thread, priority});
  return true;
}

bool NamedSemaphores::tryAcquire(const std::string& name, uint32_t thread) {
  Semaphore* s = find(name);
  // Only the head of the queue may acquire, even when places are free.
  if (!s || s->waiters.empty() || s->waiters.front().thread != thread) return false;
  if (s->holders.size() >= s->capacity) return false;
  s->waiters.pop_front();
  s->holders.push_back(thread);
  return true;
}

uint32_t NamedSemaphores::release(const std::string& name, uint32_t thread) {
  Semaphore* s = find(name);
  if (!s) return kNoSuchName;
  auto it = std::find(s->holders.begin(), s->holders.end(), thread);
  if (it == s->holders.end()) return kNotHolder;
  s->holders.erase(it);
  return 0;
}

uint32_t NamedSemaphores::admission(const std::string& name, int32_t priority) const {
  const Semaphore* s = find(name);
  if (!s) return kNoSuchName;
  uint64_t ahead = 0;
  for (const Waiter& w : s->waiters) {
    // Counts waiters of equal or higher priority. For example, with capacity 2, one holder and
    // waiters 5 then 3: priority 4 counts 1 ahead, and 2 >= 1 + 1, so it is admitted. Priority 3
    // counts 2 ahead, and 2 < 3, so it gets kNotAdmitted.
    if (w.priority < priority) break;
    ++ahead;
  }
  return uint64_t{s->capacity} >= ahead + s->holders.size() ? 0 : kNotAdmitted;
}

}  // namespace orv
