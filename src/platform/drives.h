#pragma once
// Drive letters: which exist, what kind they are, and whether a medium is in them.

#include <cstdint>
#include <string>

namespace orv {

// Numbered as the classic drive types.
enum class DriveType : uint8_t {
  Unknown = 0,
  NoRoot = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

class Drives {
 public:
  virtual ~Drives() = default;
  // The existing drive letters (upper case), in the system's order.
  virtual std::string letters() = 0;
  // NoRoot for a letter that names no drive; letters are taken in either case.
  virtual DriveType type(char letter) = 0;
  // True when the drive can be read now (a disc is in the drive).
  virtual bool ready(char letter) = 0;
};

}  // namespace orv
