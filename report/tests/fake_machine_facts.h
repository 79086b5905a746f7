/*
 * A test double of MachineFacts: each override returns a public field that the test fills in, and
 * a library missing from the map reads as unreadable.
 */
#pragma once
// A machine described by the test: every fact is a plain field.

#include <map>
#include <string>

#include "machine_facts.h"

namespace syslens {

struct FakeMachineFacts : MachineFacts {
  OsVersion os;
  std::optional<uint32_t> cpuid;
  uint64_t memoryBytes = 0;
  // std::less<> makes the comparator transparent, so find() accepts the string_view argument
  // without building a std::string.
  std::map<std::string, uint64_t, std::less<>> libraries;
  std::vector<CdromDrive> drives;

  OsVersion osVersion() const override { return os; }
  std::optional<uint32_t> cpuidLeaf1Eax() const override { return cpuid; }
  uint64_t totalPhysicalMemoryBytes() const override { return memoryBytes; }
  std::optional<uint64_t> systemLibraryVersion(std::string_view library) const override {
    auto it = libraries.find(library);
    if (it == libraries.end()) return std::nullopt;
    return it->second;
  }
  std::vector<CdromDrive> cdromDrives() const override { return drives; }
};

}  // namespace syslens
