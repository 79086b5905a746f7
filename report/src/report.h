#pragma once
// The system report: the facts of a machine turned into the fixed sequence of lines that support
// reads. The text is single-byte (every character one byte, nothing re-encoded), lines end in
// CR LF and there is no byte-order mark.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine_facts.h"

namespace syslens {

// Operating-system codes: 0 not recognised, 31 Win32s, 95, 98, 99 (Me and later 9x), 3 and 4
// (NT 3.x/4.x), 2000 (NT 5.0 and later with minor 0), 2001 (NT 5 and later, other minors).
uint32_t osCode(const OsVersion& version);
std::string_view osName(uint32_t code);

// The low 12 bits (stepping, model, family) of CPUID leaf 1, in lower-case hexadecimal without
// leading zeros; "0" when there is no CPUID.
std::string cpuText(std::optional<uint32_t> cpuidLeaf1Eax);

struct DirectXVersion {
  int major = 0;
  int minor = 0;
  char letter = ' ';  // ' ' or a lower-case letter
};

// major×65536 + minor×256 + letter number (a = 1, ...); 0 means "not installed".
uint32_t packedDirectXVersion(const DirectXVersion& version);
// Walks the library version checks in their fixed order; each success overwrites the result.
DirectXVersion directXVersion(const MachineFacts& facts);
// "%d.%d", "%d.%d%c" with a letter, or "Not" when nothing is installed.
std::string directXText(const DirectXVersion& version);

// Gathers every fact and lays out the whole report.
std::string buildReport(const MachineFacts& facts);

// Creates (or replaces) the file and writes the report to it. True only when every byte was
// written and the file closed cleanly; otherwise false with the reason in *error.
bool writeReportFile(const std::string& path, std::string_view report, std::string* error);

}  // namespace syslens
