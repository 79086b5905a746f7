#pragma once
// Keeps recently read picture files (their plain bytes, not decoded bitmaps) so that showing a
// picture again needs no file read. Bounded by its capacity; no entry is larger than half of
// it. Main thread only.

#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {

class Clock;

class ImageCache {
 public:
  ImageCache(Clock& clock, uint32_t capacity) : clock_(clock), capacity_(capacity) {}

  uint32_t capacity() const { return capacity_; }
  uint32_t used() const { return used_; }
  size_t entryCount() const { return entries_.size(); }

  // Names match byte for byte; an absent archive name matches only an absent one. A hit moves
  // the entry to the front and renews its time. The bytes stay valid until the next store.
  std::optional<std::span<const uint8_t>> lookUp(const std::optional<std::string>& archive,
                                                 const std::string& name);
  // Refused (false) for 0 bytes or more than half the capacity; evicts the least recently used
  // entries until the new one fits.
  bool store(const std::optional<std::string>& archive, const std::string& name,
             std::span<const uint8_t> bytes);

 private:
  struct Entry {
    std::optional<std::string> archive;
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t lastUse;
  };
  Clock& clock_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace orv
