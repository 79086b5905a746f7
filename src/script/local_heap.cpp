/*
 * First-fit allocator over one zero-filled block that grows by doubling; free ranges stay
 * ascending and merged, allocations are listed newest first. allocate retries after each grow
 * until a free range fits, and release returns a range to its ordered place and merges it with its
 * neighbours.
 */
#include "script/local_heap.h"

#include <cstring>

namespace orv {

LocalHeap::LocalHeap(uint32_t capacity) : capacity_(capacity), block_(new uint8_t[capacity]()) {
  free_.push_back({0, capacity});
}

uint64_t LocalHeap::allocate(uint32_t n) {
  const uint64_t need = n == 0 ? 1 : n;
  for (;;) {
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->length < need) continue;
      uint64_t offset = it->offset;
      allocations_.push_front({offset, need});
      if (need < it->length) {
        it->offset += need;
        it->length -= need;
      } else {
        free_.erase(it);
      }
      return offset;
    }
    grow(need);
  }
}

void LocalHeap::grow(uint64_t n) {
  // Doubling repeats until the new tail covers the request: capacity 0x8000 and need 0x18000 give
  // 0x10000 (tail 0x8000, too small), then 0x20000 (tail 0x18000).
  uint64_t newCapacity = capacity_ * 2;
  while (newCapacity - capacity_ < n) newCapacity *= 2;
  std::unique_ptr<uint8_t[]> block(new uint8_t[newCapacity]());
  std::memcpy(block.get(), block_.get(), capacity_);
  block_ = std::move(block);
  // The new tail merges with a free range that ended at the old capacity, so a request can span
  // both.
  free_.push_back({capacity_, newCapacity - capacity_});
  capacity_ = newCapacity;
  mergeFree();
}

bool LocalHeap::release(uint32_t offset) {
  for (auto it = allocations_.begin(); it != allocations_.end(); ++it) {
    // Only an exact start matches; an offset inside an allocation returns false.
    if (it->offset != offset) continue;
    Range r = *it;
    allocations_.erase(it);
    auto pos = free_.begin();
    while (pos != free_.end() && pos->offset <= r.offset) ++pos;
    free_.insert(pos, r);
    mergeFree();
    return true;
  }
  return false;
}

void LocalHeap::mergeFree() {
  for (auto it = free_.begin(); it != free_.end();) {
    auto next = std::next(it);
    if (next != free_.end() && it->offset + it->length == next->offset) {
      it->length += next->length;
      free_.erase(next);
    } else {
      it = next;
    }
  }
}

}  // namespace orv
