/*
 * Keeps the persistent global state that lives outside the script: the window position, a fixed
 * area of bytes, a table of fixed-width name slots and a list of named flag groups. buildImage
 * lays these out, together with the global bytes the caller passes in, as one byte image: a fixed
 * part at set offsets, a directory with one slot per group, then every group's bits back to back.
 * parseImage checks such an image and returns its pieces without touching the object. adopt then
 * takes all of them except the global bytes, which stay in the returned Image.
 */
#include "system/database.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

// The name in a fixed slot: up to its first zero byte, or the whole slot when it has none
// (a loaded table may hold such slots; they compare within the slot and never run past it).
std::string_view slotName(const uint8_t* slot, size_t width) {
  // With a width of 8, a slot holding a, b and then a zero gives the two-character name; eight
  // nonzero bytes give all eight.
  const void* end = std::memchr(slot, 0, width);
  const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - slot) : width;
  return std::string_view(reinterpret_cast<const char*>(slot), n);
}

void putU32(uint8_t* p, uint32_t v) {
  // Little-endian: byte 0 takes the lowest eight bits, so 0x01020304 is stored as 04 03 02 01, and
  // getU32 reverses this.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

GlobalDatabase::GlobalDatabase()
    : area_(kAreaSize, 0), names_(size_t{kNameSlots} * kNameSlotSize, 0) {}

bool GlobalDatabase::registerName(std::string_view name) {
  // A name must leave at least one byte of its slot for the terminating zero, so a name as long as
  // the slot is refused.
  if (name.empty() || name.size() >= kNameSlotSize) return false;
  // A name already present counts as registered and takes no second slot.
  if (hasName(name)) return true;
  for (uint32_t s = 0; s < kNameSlots; ++s) {
    uint8_t* slot = names_.data() + size_t{s} * kNameSlotSize;
    // A slot is free when its first byte is zero; it is zeroed whole before the copy, so no
    // earlier tail survives after a shorter name. When no slot is free the name is refused.
    if (slot[0] != 0) continue;
    std::memset(slot, 0, kNameSlotSize);
    std::memcpy(slot, name.data(), name.size());
    return true;
  }
  return false;
}

bool GlobalDatabase::hasName(std::string_view name) const {
  if (name.empty() || name.size() >= kNameSlotSize) return false;
  for (uint32_t s = 0; s < kNameSlots; ++s) {
    const uint8_t* slot = names_.data() + size_t{s} * kNameSlotSize;
    if (slot[0] != 0 && slotName(slot, kNameSlotSize) == name) return true;
  }
  return false;
}

GlobalDatabase::FlagGroup* GlobalDatabase::findGroup(std::string_view name) {
  for (FlagGroup& g : groups_)
    if (g.name == name) return &g;
  return nullptr;
}

bool GlobalDatabase::setGroup(std::string_view name, uint32_t count) {
  // An empty or too-long name, or a zero count, is refused before any size is worked out.
  if (name.empty() || name.size() > kMaxGroupName || count == 0) return false;
  const size_t bytes = flagBytes(count);
  if (bytes > kMaxGroupBytes) return false;
  FlagGroup* existing = findGroup(name);
  uint64_t total = bytes;
  // The group being resized is left out of the sum, so its old size does not count against the new
  // one: growing a group from 10 to 20 bytes checks the others plus 20, not plus 30.
  for (const FlagGroup& g : groups_)
    if (&g != existing) total += g.bits.size();
  if (total > kMaxTotalGroupBytes) return false;
  if (existing) {
    // Growing appends zero bytes and keeps the existing flags; shrinking drops the tail.
    existing->bits.resize(bytes, 0);
    existing->count = count;
    return true;
  }
  // Only a new group can hit the slot limit; resizing an existing group never does.
  if (groups_.size() >= kGroupSlots) return false;
  groups_.push_back(FlagGroup{std::string(name), count, std::vector<uint8_t>(bytes, 0)});
  return true;
}

std::vector<uint8_t> GlobalDatabase::buildImage(
    std::span<const uint8_t, kPersistentGlobalBytes> global) const {
  size_t bits = 0;
  for (const FlagGroup& g : groups_) bits += g.bits.size();
  std::vector<uint8_t> image(kFixedImageSize + bits, 0);
  uint8_t* p = image.data();
  putU32(p, static_cast<uint32_t>(windowX));
  putU32(p + 4, static_cast<uint32_t>(windowY));
  std::memcpy(p + kGlobalOffset, global.data(), global.size());
  std::memcpy(p + kAreaOffset, area_.data(), area_.size());
  std::memcpy(p + kNamesOffset, names_.data(), names_.size());
  // Offsets are relative to the bits area and run on cumulatively, so groups of 3 and 5 bytes get
  // offsets 0 and 3. Directory slots past the last group stay zero, so parseImage reads count 0
  // there and skips them.
  uint32_t offset = 0;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const FlagGroup& g = groups_[i];
    uint8_t* slot = p + kDirectoryOffset + i * kGroupSlotSize;
    std::memcpy(slot, g.name.data(), g.name.size());
    putU32(slot + kGroupNameField, g.count);
    putU32(slot + kGroupNameField + 4, offset);
    std::memcpy(p + kBitsOffset + offset, g.bits.data(), g.bits.size());
    offset += static_cast<uint32_t>(g.bits.size());
  }
  return image;
}

std::optional<GlobalDatabase::Image> GlobalDatabase::parseImage(std::span<const uint8_t> image,
                                                                std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Image> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (image.size() < kFixedImageSize)
    return fail("decoded length " + std::to_string(image.size()) + " is below the " +
                std::to_string(kFixedImageSize) + " bytes of the fixed part");
  const uint8_t* p = image.data();
  const uint64_t bitsAvailable = image.size() - kFixedImageSize;
  Image out;
  uint64_t total = 0;
  for (uint32_t i = 0; i < kGroupSlots; ++i) {
    const uint8_t* slot = p + kDirectoryOffset + size_t{i} * kGroupSlotSize;
    const uint32_t count = getU32(slot + kGroupNameField);
    const uint32_t offset = getU32(slot + kGroupNameField + 4);
    // A zero count marks an empty slot, which is skipped whatever its name or offset.
    if (count == 0) continue;
    const std::string_view name = slotName(slot, kGroupNameField);
    const std::string where = "flag group slot " + std::to_string(i);
    if (name.empty() || name.size() > kMaxGroupName)
      return fail(where + ": the name is empty or has no terminator within 24 bytes");
    const uint64_t bytes = flagBytes(count);
    if (bytes > kMaxGroupBytes) return fail(where + ": " + std::to_string(count) + " flags");
    // The offset is checked against the space first, then the size against what is left, so no sum
    // can overflow: with 10 bytes available, offset 8 with 3 bytes fails because 3 is more than 2.
    if (offset > bitsAvailable || bytes > bitsAvailable - offset)
      return fail(where + ": its bits at offset " + std::to_string(offset) + " run past the end");
    total += bytes;
    if (total > kMaxTotalGroupBytes) return fail(where + ": the groups exceed the size limit");
    const uint8_t* from = p + kBitsOffset + offset;
    out.groups.push_back(
        FlagGroup{std::string(name), count, std::vector<uint8_t>(from, from + bytes)});
  }
  // The length must equal the fixed part plus the sum of the group sizes exactly, so trailing
  // bytes after the groups are refused.
  if (image.size() != kFixedImageSize + total)
    return fail("decoded length " + std::to_string(image.size()) + " differs from the " +
                std::to_string(kFixedImageSize + total) + " bytes its flag groups need");
  // The stored words are read back as two's-complement signed positions, so a stored 0xFFFFFFFF
  // becomes -1.
  out.windowX = static_cast<int32_t>(getU32(p));
  out.windowY = static_cast<int32_t>(getU32(p + 4));
  out.global.assign(p + kGlobalOffset, p + kGlobalOffset + kPersistentGlobalBytes);
  out.area.assign(p + kAreaOffset, p + kAreaOffset + kAreaSize);
  out.names.assign(p + kNamesOffset, p + kNamesOffset + size_t{kNameSlots} * kNameSlotSize);
  return out;
}

void GlobalDatabase::adopt(Image image) {
  // adopt does no checking of its own, so its input should come from parseImage. It replaces the
  // position, the area, the names and the groups, but not the global bytes.
  windowX = image.windowX;
  windowY = image.windowY;
  area_ = std::move(image.area);
  names_ = std::move(image.names);
  groups_ = std::move(image.groups);
}

}  // namespace orv
