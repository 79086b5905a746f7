/*
 * Keeps a zero-filled global area and 64 block slots. A slot counts as used exactly when its data
 * pointer is non-null, which allocateBlock, releaseBlock and hasBlock all rely on.
 */
#include "script/global_memory.h"

#include <algorithm>

namespace orv {

GlobalMemory::GlobalMemory() : area_(kDefaultAreaSize, 0) {}

void GlobalMemory::resizeArea(uint32_t bytes) { area_.assign(bytes, 0); }

void GlobalMemory::clearArea() { std::fill(area_.begin(), area_.end(), 0); }

int GlobalMemory::allocateBlock(uint32_t n) {
  // The lowest free slot is taken, so released slots are reused lowest first.
  for (int s = 0; s < kBlockCount; ++s) {
    if (blocks_[s].data) continue;
    // Zero-size blocks still get a distinct allocation so the slot reads as used.
    blocks_[s].data.reset(new uint8_t[n == 0 ? 1 : n]());
    blocks_[s].size = n;
    return s;
  }
  return -1;
}

bool GlobalMemory::releaseBlock(int slot) {
  if (slot < 0 || slot >= kBlockCount || !blocks_[slot].data) return false;
  blocks_[slot].data.reset();
  blocks_[slot].size = 0;
  return true;
}

void GlobalMemory::releaseAllBlocks() {
  for (auto& b : blocks_) {
    b.data.reset();
    b.size = 0;
  }
}

}  // namespace orv
