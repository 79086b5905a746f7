#pragma once
// Named counting semaphores shared by script threads. Names compare byte for byte. Holders
// are thread ids; nothing releases a semaphore for a thread that ends while holding it.
//
// Waiters queue by priority, highest first, a new waiter behind every waiter of equal or higher
// priority. A waiter that gives up without acquiring stays queued and keeps counting.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace orv {

class NamedSemaphores {
 public:
  static constexpr uint32_t kNoSuchName = 0x80000001u;
  static constexpr uint32_t kInUse = 0x80000002u;
  static constexpr uint32_t kNotHolder = 0x80000003u;
  static constexpr uint32_t kNotAdmitted = 0x80000004u;

  struct Waiter {
    uint32_t thread;
    int32_t priority;
  };
  struct Semaphore {
    std::string name;
    uint32_t capacity;
    std::vector<uint32_t> holders;
    std::list<Waiter> waiters;
  };

  // False when the name exists already.
  bool create(const std::string& name, uint32_t capacity);
  // 0, kNoSuchName, or kInUse when it has holders or waiters.
  uint32_t remove(const std::string& name);
  // False when there is no such semaphore.
  bool enqueue(const std::string& name, uint32_t thread, int32_t priority);
  // Takes the semaphore when the thread heads the queue and a place is free.
  bool tryAcquire(const std::string& name, uint32_t thread);
  // 0, kNoSuchName, or kNotHolder.
  uint32_t release(const std::string& name, uint32_t thread);
  // 0 when a waiter of that priority would be admitted now, kNotAdmitted, or kNoSuchName.
  uint32_t admission(const std::string& name, int32_t priority) const;
  void clear() { list_.clear(); }

  const Semaphore* find(const std::string& name) const;

 private:
  Semaphore* find(const std::string& name);
  std::list<Semaphore> list_;
};

}  // namespace orv
