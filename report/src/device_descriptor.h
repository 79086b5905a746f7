#pragma once
// The answer of a storage device-descriptor query, the form in which a drive's identity reaches
// the report. Layout (all fields little-endian):
//    0 u32 structure version (the header size)    4 u32 size of the whole answer
//    8 u8  peripheral device type                 9 u8  type modifier
//   10 u8  removable medium (0/1)                11 u8  command queueing (0/1)
//   12 u32 vendor-id offset                      16 u32 product-id offset
//   20 u32 product-revision offset               24 u32 serial-number offset
//   28 u32 bus type                              32 u32 length of raw bus properties
//   36 ... the zero-terminated strings the offsets point at
// An offset of 0 means the drive gave no such string. An answer is never longer than
// kDeviceDescriptorCapacity bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace syslens {

constexpr size_t kDeviceDescriptorCapacity = 512;
constexpr size_t kDeviceDescriptorHeaderSize = 36;
constexpr size_t kProductIdOffsetField = 16;

struct DeviceIdentity {
  uint8_t deviceType = 0;
  bool removable = false;
  std::string vendor;
  std::string product;
  std::string revision;
};

// Lays an identity out as a query answer; strings that do not fit the capacity are cut.
std::vector<uint8_t> makeDeviceDescriptor(const DeviceIdentity& identity);

// The product identification: the bytes at the product-id offset up to the first zero byte or
// the end of the answer. Empty when the answer is too short to hold the offset, when the offset
// is 0 (no product id) or when it points at or past the end of the answer.
std::string productIdentification(std::span<const uint8_t> descriptor);

// The identity in standard SCSI INQUIRY data (peripheral type in byte 0, removable bit in byte 1,
// vendor 8..15, product 16..31, revision 32..35). Fields the data is too short for come out
// shortened or empty; the padding spaces of the fields are kept as the drive sent them.
// nullopt when the data is too short to hold even the peripheral type.
std::optional<DeviceIdentity> identityFromInquiry(std::span<const uint8_t> inquiry);

}  // namespace syslens
