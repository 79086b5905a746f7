#include "device_descriptor.h"

#include <algorithm>

#include "byte_reader.h"

namespace syslens {

namespace {

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends a zero-terminated string and returns its offset, or 0 for an empty string so that
// readers see "no such string" exactly as a drive without one would report it.
uint32_t appendString(std::vector<uint8_t>& out, const std::string& text) {
  if (text.empty()) return 0;
  const uint32_t offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return offset;
}

std::string fieldText(std::span<const uint8_t> bytes) {
  // A zero inside a fixed INQUIRY field ends the text, as it would end the string it becomes.
  auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace

std::vector<uint8_t> makeDeviceDescriptor(const DeviceIdentity& identity) {
  std::vector<uint8_t> out(kDeviceDescriptorHeaderSize, 0);
  out[8] = identity.deviceType;
  out[10] = identity.removable ? 1 : 0;
  const uint32_t vendorOffset = appendString(out, identity.vendor);
  const uint32_t productOffset = appendString(out, identity.product);
  const uint32_t revisionOffset = appendString(out, identity.revision);
  if (out.size() > kDeviceDescriptorCapacity) out.resize(kDeviceDescriptorCapacity);
  // An offset whose string was cut away entirely would point past the answer.
  auto keep = [&](uint32_t offset) { return offset < out.size() ? offset : 0; };
  putU32(out, 0, kDeviceDescriptorHeaderSize);
  putU32(out, 4, static_cast<uint32_t>(out.size()));
  putU32(out, 12, keep(vendorOffset));
  putU32(out, kProductIdOffsetField, keep(productOffset));
  putU32(out, 20, keep(revisionOffset));
  return out;
}

std::string productIdentification(std::span<const uint8_t> descriptor) {
  ByteReader reader(descriptor);
  const std::optional<uint32_t> offset = reader.u32le(kProductIdOffsetField);
  if (!offset || *offset == 0) return {};
  std::span<const uint8_t> bytes = reader.zeroTerminated(*offset);
  return std::string(bytes.begin(), bytes.end());
}

std::optional<DeviceIdentity> identityFromInquiry(std::span<const uint8_t> inquiry) {
  ByteReader reader(inquiry);
  const std::optional<uint8_t> type = reader.u8(0);
  if (!type) return std::nullopt;
  DeviceIdentity identity;
  identity.deviceType = *type & 0x1F;
  identity.removable = (reader.u8(1).value_or(0) & 0x80) != 0;
  identity.vendor = fieldText(reader.upTo(8, 8));
  identity.product = fieldText(reader.upTo(16, 16));
  identity.revision = fieldText(reader.upTo(32, 4));
  return identity;
}

}  // namespace syslens
