#pragma once
// The facts a system report is made of, as the machine answers them. The report logic asks only
// through this interface, so tests can describe any machine, including ones this host is not.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace syslens {

enum class OsPlatform { kWin32s, kWindows9x, kWindowsNt, kOther };

struct OsVersion {
  OsPlatform platform = OsPlatform::kOther;
  uint32_t major = 0;
  uint32_t minor = 0;
};

// Packs the four parts a.b.c.d of a fixed file version: a and b in the most significant 32 bits,
// c and d in the least significant, each part 16 bits.
constexpr uint64_t packFileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return uint64_t{a} << 48 | uint64_t{b} << 32 | uint64_t{c} << 16 | uint64_t{d};
}

// A CD-ROM drive whose device-descriptor query succeeded.
struct CdromDrive {
  char letter = 0;  // 'a'..'z'
  // Exactly the data the query returned (at most kDeviceDescriptorCapacity bytes), laid out as
  // described in device_descriptor.h. Nothing in it is trusted: offsets may point anywhere.
  std::vector<uint8_t> descriptor;
};

class MachineFacts {
 public:
  virtual ~MachineFacts() = default;

  virtual OsVersion osVersion() const = 0;
  // EAX after CPUID leaf 1; nullopt when the processor has no CPUID instruction.
  virtual std::optional<uint32_t> cpuidLeaf1Eax() const = 0;
  virtual uint64_t totalPhysicalMemoryBytes() const = 0;
  // The fixed file version (packFileVersion) of a library in the system directory; nullopt when
  // the library is missing or its version information cannot be read.
  virtual std::optional<uint64_t> systemLibraryVersion(std::string_view library) const = 0;
  // The CD-ROM drives in letter order; drives that could not be opened or queried are absent.
  virtual std::vector<CdromDrive> cdromDrives() const = 0;
};

}  // namespace syslens
