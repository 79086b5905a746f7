/*
 * Caches picture-file bytes keyed by an optional archive name and a file name, in a list kept most
 * recently used first. lookUp scans the list linearly, stamps a hit with the clock and moves it to
 * the front. store evicts the entry with the oldest stamp until the new bytes fit, then pushes the
 * new entry at the front. used_ stays equal to the sum of the entries' byte counts.
 */
#include "graphics/image_cache.h"

#include "platform/clock.h"

namespace orv {

std::optional<std::span<const uint8_t>> ImageCache::lookUp(
    const std::optional<std::string>& archive, const std::string& name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->archive == archive && it->name == name) {
      it->lastUse = clock_.nowMs();
      // splice relinks the node without copying, so front() is the entry just found.
      entries_.splice(entries_.begin(), entries_, it);
      return std::span<const uint8_t>(entries_.front().bytes);
    }
  }
  return std::nullopt;
}

bool ImageCache::store(const std::optional<std::string>& archive, const std::string& name,
                       std::span<const uint8_t> bytes) {
  const uint64_t size = bytes.size();
  // Because no entry may exceed half the capacity, the eviction loop below can always make room.
  if (size == 0 || size > capacity_ / 2) return false;
  while (capacity_ < used_ + size && !entries_.empty()) {
    // The oldest use; among equal times the one nearest the front.
    auto victim = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (static_cast<int32_t>(it->lastUse - victim->lastUse) < 0) victim = it;
    used_ -= static_cast<uint32_t>(victim->bytes.size());
    entries_.erase(victim);
  }
  entries_.push_front(Entry{archive, name, {bytes.begin(), bytes.end()}, clock_.nowMs()});
  used_ += static_cast<uint32_t>(size);
  return true;
}

}  // namespace orv
