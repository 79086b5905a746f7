#pragma once
// The one reader every parser of outside data goes through: a byte span with a cursor, where
// every range is checked in 64 bits before a byte is touched. A failed read leaves the cursor
// unchanged and returns false, so parsers test each step and never index raw bytes.

#include <cstdint>
#include <cstring>
#include <span>

namespace orv {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

  // True when [offset, offset + length) lies inside the data.
  bool covers(uint64_t offset, uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  bool seek(uint64_t offset) {
    if (offset > data_.size()) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool skip(uint64_t n) { return covers(pos_, n) && seek(pos_ + n); }

  bool u8(uint8_t& v) {
    if (!covers(pos_, 1)) return false;
    v = data_[pos_++];
    return true;
  }
  bool u32le(uint32_t& v) {
    if (!covers(pos_, 4)) return false;
    const uint8_t* p = data_.data() + pos_;
    v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    pos_ += 4;
    return true;
  }
  // A view of the next n bytes, advancing past them.
  bool bytes(uint64_t n, std::span<const uint8_t>& out) {
    if (!covers(pos_, n)) return false;
    out = data_.subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // A view of [offset, offset + n) without moving the cursor.
  bool view(uint64_t offset, uint64_t n, std::span<const uint8_t>& out) const {
    if (!covers(offset, n)) return false;
    out = data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
    return true;
  }

  // Reads at fixed offsets, for formats laid out as a header of known fields; the cursor does
  // not move. `at` gives the bytes [offset, offset + length), or null when they are not all
  // there.
  bool has(uint64_t offset, uint64_t length) const { return covers(offset, length); }
  const uint8_t* at(uint64_t offset, uint64_t length) const {
    return covers(offset, length) ? data_.data() + offset : nullptr;
  }
  bool u16(uint64_t offset, uint16_t& out) const { return readAt(offset, out); }
  bool u32(uint64_t offset, uint32_t& out) const { return readAt(offset, out); }
  bool i32(uint64_t offset, int32_t& out) const { return readAt(offset, out); }

 private:
  template <typename T>
  bool readAt(uint64_t offset, T& out) const {
    const uint8_t* p = at(offset, sizeof(T));
    if (!p) return false;
    std::memcpy(&out, p, sizeof(T));  // little-endian host
    return true;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

inline uint32_t loadU32le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void storeU32le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace orv
