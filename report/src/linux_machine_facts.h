#pragma once
// The facts of the Linux machine the tool runs on. Linux has no Windows version and none of the
// Windows graphics libraries, so those facts always come out as "not recognised" and "absent".
//
// CD-ROM drives are the kernel's sr devices, taken in device-number order and given the letters
// from kFirstDriveLetter upwards (as a Windows machine letters them after its floppy and system
// drives); devices beyond 'z' get no letter and are left out. A drive's identity is read with an
// INQUIRY through SG_IO and, when the device cannot be opened or asked, from the attributes the
// kernel keeps in sysfs; a drive known by neither is left out.

#include <string>

#include "machine_facts.h"

namespace syslens {

constexpr char kFirstDriveLetter = 'd';

class LinuxMachineFacts : public MachineFacts {
 public:
  // The folders are parameters so that tests can lay out a machine of their own.
  explicit LinuxMachineFacts(std::string sysBlockDir = "/sys/block", std::string devDir = "/dev");

  OsVersion osVersion() const override;
  std::optional<uint32_t> cpuidLeaf1Eax() const override;
  uint64_t totalPhysicalMemoryBytes() const override;
  std::optional<uint64_t> systemLibraryVersion(std::string_view library) const override;
  std::vector<CdromDrive> cdromDrives() const override;

 private:
  std::string sysBlockDir_;
  std::string devDir_;
};

}  // namespace syslens
