/*
 * Builds and checks the numbered save files. buildSaveFile lays out the header and copies the
 * area; with protection on, it scrambles the data and records the sums. checkSaveFile checks the
 * size and sums and hands back the data, undoing the scramble with descrambleSaveData, which is
 * seeded from the millisecond field.
 */
#include "system/save_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/random.h"

namespace orv {

std::string saveFileName(int32_t slot) {
  char name[32];
  // %.4d pads to at least four digits: slot 1 gives Orv0001.cad, and slot 12345 gives
  // Orv12345.cad.
  std::snprintf(name, sizeof name, "%s%.4d%s", "Orv", slot, ".cad");
  return name;
}

std::vector<uint8_t> buildSaveFile(const LocalTime& time, std::string_view comment,
                                   std::span<const uint8_t> area, bool protection) {
  std::vector<uint8_t> file(kSaveHeaderSize + area.size(), 0);
  const uint16_t fields[8] = {time.year, time.month,  time.dayOfWeek, time.day,
                              time.hour, time.minute, time.second,    time.millisecond};
  for (int i = 0; i < 8; ++i) {
    // Each u16 is stored low byte first at offset 2*i, so the millisecond lands at bytes 14-15,
    // where checkSaveFile reads it.
    file[2 * i] = static_cast<uint8_t>(fields[i]);
    file[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
  }
  // The comment is cut to 39 bytes, so at least one zero stays in the 40-byte field.
  const size_t n = std::min(comment.size(), kSaveMaxComment);
  std::memcpy(file.data() + 16, comment.data(), n);
  if (!area.empty()) std::memcpy(file.data() + kSaveHeaderSize, area.data(), area.size());
  if (!protection) return file;

  uint8_t* data = file.data() + kSaveHeaderSize;
  uint8_t sum = 0, x = 0;
  // Seeded with the millisecond field, as descrambleSaveData is when the file is read back.
  GeneratorSession g(time.millisecond);
  for (size_t i = 0; i < area.size(); ++i) {
    data[i] = static_cast<uint8_t>(data[i] + g.nextByte());
    sum = static_cast<uint8_t>(sum + data[i]);
    x ^= data[i];
  }
  file[kSaveSumOffset] = sum;
  file[kSaveXorOffset] = x;
  // The two extra bytes continue the generator sequence after the last data byte.
  file[kSaveExtraOffset] = g.nextByte();
  file[kSaveExtraOffset + 1] = g.nextByte();
  file[kSaveScrambledOffset] = 1;
  return file;
}

void descrambleSaveData(uint16_t millisecond, std::span<uint8_t> data) {
  GeneratorSession g(millisecond);
  for (uint8_t& b : data) b = static_cast<uint8_t>(b - g.nextByte());
}

SaveCheck checkSaveFile(std::span<const uint8_t> file, size_t areaSize, bool protection,
                        std::vector<uint8_t>* data) {
  if (file.empty()) return kSaveAbsent;
  if (file.size() != kSaveHeaderSize + areaSize) return kSaveWrongSize;
  std::span<const uint8_t> stored = file.subspan(kSaveHeaderSize);
  if (protection) {
    uint8_t sum = 0, x = 0;
    for (uint8_t b : stored) {
      sum = static_cast<uint8_t>(sum + b);
      x ^= b;
    }
    // The sums are taken over the stored, still-scrambled bytes, matching how buildSaveFile
    // computed them.
    if (sum != file[kSaveSumOffset] || x != file[kSaveXorOffset]) return kSaveBadSums;
  }
  if (data) {
    data->assign(stored.begin(), stored.end());
    // Rebuilds the little-endian millisecond from header bytes 14 and 15.
    if (protection) descrambleSaveData(static_cast<uint16_t>(file[14] | file[15] << 8), *data);
  }
  return kSaveUsable;
}

}  // namespace orv
