#pragma once
// Engine-wide script memory: the global area (tag 0x00) and the 64 global blocks
// (tags 0x40-0x7F). Both outlive threads; blocks are released at every start and restart.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class GlobalMemory {
 public:
  static constexpr int kBlockCount = 64;
  static constexpr uint32_t kMaxRequest = 0x1000000;  // offsets have 24 bits
  static constexpr uint32_t kDefaultAreaSize = 4096u << 4;

  GlobalMemory();

  uint8_t* area() { return area_.data(); }
  uint32_t areaSize() const { return static_cast<uint32_t>(area_.size()); }
  // Replaces the global area with a zeroed one of the given size.
  void resizeArea(uint32_t bytes);
  void clearArea();

  // Index of the new block, or -1 when all 64 slots are used. n must be checked already.
  int allocateBlock(uint32_t n);
  bool releaseBlock(int slot);
  void releaseAllBlocks();
  uint8_t* block(int slot) { return blocks_[slot].data.get(); }
  uint32_t blockSize(int slot) const { return blocks_[slot].size; }
  bool hasBlock(int slot) const { return blocks_[slot].data != nullptr; }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
  };
  std::vector<uint8_t> area_;
  std::array<Block, kBlockCount> blocks_;
};

}  // namespace orv
