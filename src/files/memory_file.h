#pragma once
// A ReadableFile over bytes in memory, for tools and fuzzing that parse whole files they
// already hold. The bytes must outlive the file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "platform/file_system.h"

namespace orv {

class MemoryReadableFile : public ReadableFile {
 public:
  explicit MemoryReadableFile(std::span<const uint8_t> data) : data_(data) {}
  uint64_t size() const override { return data_.size(); }
  size_t read(uint64_t offset, void* dest, size_t n) override {
    if (offset >= data_.size() || n == 0) return 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>(n, data_.size() - offset));
    std::memcpy(dest, data_.data() + offset, count);
    return count;
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace orv
