#pragma once
// A thread's relocatable local memory (the memory behind address tag 0x12).
//
// Offsets handed out stay valid when the block grows and moves; callers keep offsets, never
// positions, across anything that may allocate.

#include <cstdint>
#include <list>
#include <memory>

namespace orv {

class LocalHeap {
 public:
  static constexpr uint32_t kInitialCapacity = 0x8000;

  explicit LocalHeap(uint32_t capacity = kInitialCapacity);

  // First fit, growing the block by doubling when nothing fits. A request of 0 bytes reserves
  // one byte internally so its offset stays unique and releasable.
  uint64_t allocate(uint32_t n);
  // True when an allocation starts exactly at the offset (and is now released).
  bool release(uint32_t offset);

  uint8_t* block() { return block_.get(); }
  uint64_t capacity() const { return capacity_; }

  struct Range {
    uint64_t offset, length;
  };
  const std::list<Range>& freeList() const { return free_; }
  const std::list<Range>& allocations() const { return allocations_; }

 private:
  void grow(uint64_t n);
  void mergeFree();

  uint64_t capacity_;
  std::unique_ptr<uint8_t[]> block_;
  std::list<Range> free_;         // ascending offsets, adjacent records merged
  std::list<Range> allocations_;  // newest first
};

}  // namespace orv
