#pragma once
// Bounds-checked little-endian reads over outside data. Every range test is done in 64 bits,
// so offsets and lengths taken from a file cannot wrap; a failed test reads nothing.

#include <cstdint>
#include <cstring>
#include <span>

namespace orv {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t size() const { return bytes_.size(); }
  bool has(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The bytes [offset, offset + length), or null when they are not all there.
  const uint8_t* at(uint64_t offset, uint64_t length) const {
    return has(offset, length) ? bytes_.data() + offset : nullptr;
  }
  bool u16(uint64_t offset, uint16_t& out) const { return read(offset, out); }
  bool u32(uint64_t offset, uint32_t& out) const { return read(offset, out); }
  bool i32(uint64_t offset, int32_t& out) const { return read(offset, out); }

 private:
  template <typename T>
  bool read(uint64_t offset, T& out) const {
    const uint8_t* p = at(offset, sizeof(T));
    if (!p) return false;
    std::memcpy(&out, p, sizeof(T));
    return true;
  }
  std::span<const uint8_t> bytes_;
};

}  // namespace orv
