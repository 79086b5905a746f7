#pragma once
// The two picture formats the engine reads: its own BG format (a 16-byte header and raw or
// delta-coded pixel planes) and uncompressed Windows BMP. A file starting with "BM" is BMP;
// every other file is taken as BG, which has no signature of its own.
//
// Decoders work on the plain file bytes and put the picture into a numbered bitmap exactly as
// creating it from data would (24-bit pixels widened, the matte colour removed from 32-bit
// ones). Damaged or foreign data is refused with a code; nothing is read outside the bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/image_view.h"

namespace orv {

class BitmapStore;

enum PictureResult : uint32_t {
  kPictureOk = 0,
  kBmpNotWindows = 0x80000002,  // header size not 40 (or too short to hold it)
  kBmpBadPlanes = 0x80000003,
  kPictureBadBitCount = 0x80000004,  // BMP bit count, or not a BG picture at all
  kBmpCompressed = 0x80000005,
  kBmpBadSize = 0x80000006,  // zero or negative width, zero height, rows past the end
  kBmpCreateFailed = 0x80000007,
  kBgCreateFailed = 0x80000008,
};

bool isBmpData(std::span<const uint8_t> bytes);

uint32_t decodeBg(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number);
uint32_t decodeBmp(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number);
// BMP when the bytes start with "BM", else BG.
uint32_t decodePicture(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number);

// A BG file (coding 0 raw, 1 delta-coded planes) of an image in mode 0, 1, 2, 3, 4 or 6, for
// the tools that make game data. Empty for a mode BG cannot hold, for coding 1 of mode 6, or
// for sizes beyond the 16-bit header fields.
std::vector<uint8_t> encodeBg(const ImageView& image, int coding);

}  // namespace orv
