/*
 * Answers the MachineFacts questions from the running Linux kernel: memory comes from sysinfo, the
 * processor signature from CPUID on x86, and the CD-ROM list from the sr entries in the sys block
 * folder. Each drive is first asked an INQUIRY through SG_IO on its device node, with sysfs
 * attributes as the fallback. Whichever identity is found is laid out with makeDeviceDescriptor,
 * so the report reads these drives through the descriptor format. The OS version and
 * system-library answers are fixed as unrecognised and absent.
 */
#include "linux_machine_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "device_descriptor.h"

namespace syslens {

namespace {

// The number N of a device named "srN", or -1 for any other name.
long srNumber(const char* name) {
  // "sr" alone, "sda" and "sr0p1" all give -1, while "sr12" gives 12. The cap stops the loop
  // before a long run of digits could overflow the long.
  if (name[0] != 's' || name[1] != 'r' || name[2] == 0) return -1;
  long number = 0;
  for (const char* p = name + 2; *p; ++p) {
    if (*p < '0' || *p > '9' || number > 1000000) return -1;
    number = number * 10 + (*p - '0');
  }
  return number;
}

std::optional<DeviceIdentity> inquire(const std::string& devicePath) {
  // Read access is enough for INQUIRY; O_NONBLOCK opens the drive even without a disc.
  const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  uint8_t answer[96] = {};
  uint8_t sense[32] = {};
  // INQUIRY, with the 96-byte answer size in its allocation-length byte and no vital product data
  // page requested.
  uint8_t command[6] = {0x12, 0, 0, 0, sizeof answer, 0};
  sg_io_hdr_t io = {};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = sizeof command;
  io.cmdp = command;
  io.dxferp = answer;
  io.dxfer_len = sizeof answer;
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = 5000;
  const int rc = ::ioctl(fd, SG_IO, &io);
  ::close(fd);
  if (rc != 0 || (io.info & SG_INFO_OK_MASK) != SG_INFO_OK) return std::nullopt;
  // resid is the number of the 96 bytes that were not transferred. It is clamped so the span can
  // never be negative or oversized. For example, resid 60 leaves 36 bytes, which is enough for
  // every field identityFromInquiry reads.
  const int resid = std::clamp(io.resid, 0, int(sizeof answer));
  return identityFromInquiry(std::span<const uint8_t>(answer, sizeof answer - resid));
}

// A sysfs attribute without its trailing newline; nullopt when it cannot be read.
std::optional<std::string> readAttribute(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  char buffer[256];
  // At most 256 bytes are read, so a longer attribute is cut there. Only a single trailing newline
  // is removed.
  const size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string text(buffer, n);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::optional<DeviceIdentity> identityFromSysfs(const std::string& deviceDir) {
  std::optional<std::string> product = readAttribute(deviceDir + "/model");
  if (!product) return std::nullopt;
  DeviceIdentity identity;
  // sysfs gives no peripheral type or removable bit, so this fallback fills in these fixed values
  // for every device it reads.
  identity.deviceType = 5;
  identity.removable = true;
  identity.product = *product;
  identity.vendor = readAttribute(deviceDir + "/vendor").value_or("");
  identity.revision = readAttribute(deviceDir + "/rev").value_or("");
  return identity;
}

}  // namespace

LinuxMachineFacts::LinuxMachineFacts(std::string sysBlockDir, std::string devDir)
    : sysBlockDir_(std::move(sysBlockDir)), devDir_(std::move(devDir)) {}

OsVersion LinuxMachineFacts::osVersion() const { return OsVersion{OsPlatform::kOther, 0, 0}; }

std::optional<uint32_t> LinuxMachineFacts::cpuidLeaf1Eax() const {
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid first checks that leaf 1 exists (and, on 32-bit, that CPUID exists at all).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return eax;
#endif
  return std::nullopt;
}

uint64_t LinuxMachineFacts::totalPhysicalMemoryBytes() const {
  struct sysinfo info = {};
  if (::sysinfo(&info) != 0) return 0;
  // mem_unit is the byte size of each totalram unit, and 0 is treated as 1. For example, totalram
  // 2097152 with mem_unit 4096 gives 8589934592 bytes.
  return uint64_t{info.totalram} * uint64_t{info.mem_unit == 0 ? 1u : info.mem_unit};
}

std::optional<uint64_t> LinuxMachineFacts::systemLibraryVersion(std::string_view) const {
  return std::nullopt;
}

std::vector<CdromDrive> LinuxMachineFacts::cdromDrives() const {
  std::vector<std::pair<long, std::string>> devices;
  if (DIR* dir = ::opendir(sysBlockDir_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const long number = srNumber(entry->d_name);
      if (number >= 0) devices.emplace_back(number, entry->d_name);
    }
    ::closedir(dir);
  }
  // Pairs sort by number first, so sr10 comes after sr2, not after sr1 as a plain name sort would
  // put it.
  std::sort(devices.begin(), devices.end());

  std::vector<CdromDrive> drives;
  char letter = kFirstDriveLetter;
  for (const auto& [number, name] : devices) {
    // A letter is used up by each device even when its identity cannot be read, so a skipped drive
    // leaves a gap. If sr0 is left out, sr1 still gets 'e'.
    if (letter > 'z') break;
    const char driveLetter = letter++;
    std::optional<DeviceIdentity> identity = inquire(devDir_ + "/" + name);
    if (!identity) identity = identityFromSysfs(sysBlockDir_ + "/" + name + "/device");
    if (!identity) continue;
    drives.push_back({driveLetter, makeDeviceDescriptor(*identity)});
  }
  return drives;
}

}  // namespace syslens
