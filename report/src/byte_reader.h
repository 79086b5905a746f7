#pragma once
// Bounds-checked little-endian reads from data that came from outside the program (a device's
// answer, a file). Every read checks its whole range in 64-bit arithmetic first, so a hostile
// offset can neither wrap around nor reach past the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace syslens {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }

  bool contains(uint64_t offset, uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }

  std::optional<uint8_t> u8(uint64_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
    return data_[offset];
  }

  std::optional<uint32_t> u32le(uint64_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    const uint8_t* p = data_.data() + offset;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }

  // The bytes from offset up to the first zero byte or the end of the data; empty when the
  // offset lies at or past the end.
  std::span<const uint8_t> zeroTerminated(uint64_t offset) const {
    if (offset >= data_.size()) return {};
    std::span<const uint8_t> rest = data_.subspan(offset);
    size_t length = 0;
    while (length < rest.size() && rest[length] != 0) ++length;
    return rest.first(length);
  }

  // Up to length bytes from offset, fewer when the data ends first.
  std::span<const uint8_t> upTo(uint64_t offset, uint64_t length) const {
    if (offset >= data_.size()) return {};
    std::span<const uint8_t> rest = data_.subspan(offset);
    return rest.first(length < rest.size() ? length : rest.size());
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace syslens
