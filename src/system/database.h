#pragma once
// The global database: what outlives every play. A 256 KiB data area, a table of registered
// names and named flag groups (bit arrays), kept in memory from start-up to shut-down and
// written, together with the first KiB of the global area, to one SDC file ("Orv.gdb").
//
// The decoded file image (little-endian):
//   0x00000  i32 window left, i32 window top
//   0x00008  the first 1,024 bytes of the global area
//   0x00408  the database area (262,144 bytes)
//   0x40408  the name table: 4,096 slots of 32 bytes, a name or empty (first byte 0)
//   0x60408  the flag-group directory: 2,048 slots of 32 bytes: name (24 bytes, zero-padded),
//            flag count (u32, 0 for an empty slot), offset of the bits from 0x70408 (u32)
//   0x70408  the groups' bit arrays, in directory order
//
// Flag i of a group is bit (7 - i % 8) of byte i / 8. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class GlobalDatabase {
 public:
  static constexpr uint32_t kAreaSize = 0x40000;
  static constexpr uint32_t kNameSlots = 4096;
  static constexpr uint32_t kNameSlotSize = 32;
  static constexpr uint32_t kGroupSlots = 2048;
  static constexpr uint32_t kGroupSlotSize = 32;
  static constexpr uint32_t kGroupNameField = 24;
  static constexpr uint32_t kMaxGroupName = 23;
  static constexpr uint32_t kPersistentGlobalBytes = 1024;

  static constexpr uint32_t kGlobalOffset = 0x8;
  static constexpr uint32_t kAreaOffset = 0x408;
  static constexpr uint32_t kNamesOffset = 0x40408;
  static constexpr uint32_t kDirectoryOffset = 0x60408;
  static constexpr uint32_t kBitsOffset = 0x70408;
  // The decoded size of a database without flag groups.
  static constexpr uint32_t kFixedImageSize = kBitsOffset;

  // One group's bit array is at most 16 MiB and all of them together at most 64 MiB, so every
  // database the engine writes can be read back and the reader can cap what it decodes.
  static constexpr uint64_t kMaxGroupBytes = 16u << 20;
  static constexpr uint64_t kMaxTotalGroupBytes = 64u << 20;
  static constexpr uint64_t kMaxImageSize = kFixedImageSize + kMaxTotalGroupBytes;

  struct FlagGroup {
    std::string name;  // 1 to 23 bytes
    uint32_t count = 0;
    std::vector<uint8_t> bits;  // (count + 7) / 8 bytes
  };

  // Everything a loaded file gives, checked and ready to take over.
  struct Image {
    int32_t windowX = 0, windowY = 0;
    std::vector<uint8_t> global;  // kPersistentGlobalBytes
    std::vector<uint8_t> area;    // kAreaSize
    std::vector<uint8_t> names;   // kNameSlots * kNameSlotSize
    std::vector<FlagGroup> groups;
  };

  GlobalDatabase();

  uint8_t* area() { return area_.data(); }

  // Registers a name (1 when it is there already); false when the table is full or the name
  // cannot fit a slot with its terminator, or is empty.
  bool registerName(std::string_view name);
  bool hasName(std::string_view name) const;

  // Creates the group or resizes an existing one, keeping its first bits. False for a name of
  // 0 or more than 23 bytes, a count of 0, an array above the size limits or a full directory.
  bool setGroup(std::string_view name, uint32_t count);
  FlagGroup* findGroup(std::string_view name);
  const std::vector<FlagGroup>& groups() const { return groups_; }

  // The last window position loaded or set; written with the database.
  int32_t windowX = 0, windowY = 0;

  // The decoded file image of the database with the given first KiB of the global area.
  std::vector<uint8_t> buildImage(std::span<const uint8_t, kPersistentGlobalBytes> global) const;
  // Checks a decoded image completely; on failure returns nothing and says why in *error
  // (English). Nothing of the live database is touched.
  static std::optional<Image> parseImage(std::span<const uint8_t> image, std::string* error);
  // Takes over a checked image: area, names, groups and window position. The caller copies
  // image.global into the global area.
  void adopt(Image image);

 private:
  std::vector<uint8_t> area_;
  std::vector<uint8_t> names_;
  std::vector<FlagGroup> groups_;
};

// Bit helpers on a group's array, most significant bit first.
inline uint8_t flagMask(uint32_t index) { return static_cast<uint8_t>(0x80u >> (index % 8)); }
inline size_t flagBytes(uint64_t count) { return static_cast<size_t>((count + 7) / 8); }

}  // namespace orv
