#pragma once
// The numbered save files: a 64-byte header, then a copy of the global area.
//
// Header (little-endian): local time of saving as eight u16 (year, month, day of week, day,
// hour, minute, second, millisecond) at 0; the comment, zero-terminated and zero-padded, in 40
// bytes at 16; then, when protection was on, the sum (mod 256) and XOR of the stored data bytes
// at 56 and 57, two further generator bytes at 58 and 59 and 1 at 60; bytes 61-63 zero.
//
// Protection scrambles the data: the shared generator, seeded with the millisecond field, adds
// its low byte to each data byte in turn; the sum and XOR are taken over the scrambled bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace orv {

constexpr size_t kSaveHeaderSize = 64;
constexpr size_t kSaveCommentField = 40;
constexpr size_t kSaveMaxComment = kSaveCommentField - 1;
constexpr size_t kSaveSumOffset = 56;
constexpr size_t kSaveXorOffset = 57;
constexpr size_t kSaveExtraOffset = 58;
constexpr size_t kSaveScrambledOffset = 60;

// The results of checking a save file, as the script sees them.
enum SaveCheck : uint32_t {
  kSaveUsable = 0,
  kSaveAbsent = 1,
  kSaveWrongSize = 2,
  kSaveBadSums = 3,
};

// "Orv0001.cad" for slot 1.
std::string saveFileName(int32_t slot);

// A whole save file of the area. The comment must be shorter than the comment field.
std::vector<uint8_t> buildSaveFile(const LocalTime& time, std::string_view comment,
                                   std::span<const uint8_t> area, bool protection);

// Checks a whole save file against the current area size and, with protection, its sums.
// On kSaveUsable *data (when given) receives the data bytes, descrambled when protection is
// on. An empty file counts as absent.
SaveCheck checkSaveFile(std::span<const uint8_t> file, size_t areaSize, bool protection,
                        std::vector<uint8_t>* data);

// Undoes or applies the scramble over data in place, seeded with the header's millisecond
// field; holds the generator lock for the pass.
void descrambleSaveData(uint16_t millisecond, std::span<uint8_t> data);

}  // namespace orv
