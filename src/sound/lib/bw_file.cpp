/*
 * Reads and writes the 64-byte BW header and builds and walks type 2's code tree. Header fields
 * are little-endian 32-bit words at fixed offsets, with the tag at offset 4. parseBwHeader touches
 * out only after every check passes. parseCodeTree reads the tree and precomputes, for each inner
 * node and each next byte, where up to eight bits lead. With that table walk() moves a byte per
 * lookup and goes bit by bit near its limits.
 */
#include "sound/lib/bw_file.h"

#include <cstring>

#include "base/byte_reader.h"

namespace orv::sound {

uint32_t parseBwHeader(std::span<const uint8_t> bytes, BwHeader& out) {
  ByteReader r(bytes);
  if (!r.has(0, kBwHeaderSize)) return kBwShortHeader;
  if (std::memcmp(r.at(4, 4), "bw  ", 4) != 0) return kBwBadTag;
  BwHeader h;
  r.u32(0, h.headerSize);
  r.u32(8, h.dataSize);
  r.u32(12, h.frames);
  r.u32(16, h.rate);
  r.u32(20, h.channels);
  r.u32(24, h.loopMode);
  r.u32(28, h.loopStart);
  for (int i = 0; i < 4; ++i) r.i32(32 + 4 * i, h.loopState[i]);
  r.u32(48, h.type);
  r.u32(52, h.reserved);
  r.u32(56, h.loopBit);
  r.u32(60, h.resolution);
  // The restarts and loop seeks count from a fixed 64 bytes; a sound without one or two
  // channels or with a rate outside the sane range sizes its buffers from nonsense.
  if (h.headerSize != kBwHeaderSize) return kBwBadTag;
  if (h.channels != 1 && h.channels != 2) return kBwBadTag;
  if (h.rate < kMinRate || h.rate > kMaxRate) return kBwBadTag;
  out = h;
  return kBwOk;
}

void writeBwHeader(const BwHeader& h, uint8_t out[kBwHeaderSize]) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, h.headerSize);
  std::memcpy(out + 4, "bw  ", 4);
  put(8, h.dataSize);
  put(12, h.frames);
  put(16, h.rate);
  put(20, h.channels);
  put(24, h.loopMode);
  put(28, h.loopStart);
  for (int i = 0; i < 4; ++i) put(32 + 4 * i, static_cast<uint32_t>(h.loopState[i]));
  put(48, h.type);
  put(52, h.reserved);
  put(56, h.loopBit);
  put(60, h.resolution);
}

void parseCodeTree(std::span<const uint8_t> bytes1024, CodeTree& out) {
  ByteReader r(bytes1024);
  out.root = 0;
  for (auto& c : out.child) c[0] = c[1] = 0;
  // An unreadable root leaves root 0, a leaf, so every walk returns code 0 without taking a bit.
  if (r.u32(0, out.root)) {
    for (int n = 0; n < 255; ++n) {
      for (int b = 0; b < 2; ++b) r.u16(4 + n * 4 + b * 2, out.child[n][b]);
    }
  }
  out.buildTable();
}

void CodeTree::buildTable() {
  for (uint32_t n = 0; n < 255; ++n) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t node = n + 256;
      uint8_t k = 0;
      // A walk stops after 8 bits, at a leaf, or at a number past 510; a leaf met after 3 bits is
      // stored with bits 3, so walk() then advances only 3.
      while (k < 8 && node >= 256 && node < kTreeNodeEnd) {
        node = child[node - 256][(byte >> (7 - k)) & 1];
        ++k;
      }
      hops_[n][byte] = {static_cast<uint16_t>(node), k};
    }
  }
}

int CodeTree::walkReference(const uint8_t* bits, size_t fillBits, size_t& bitPos) const {
  uint32_t node = root;
  for (int steps = 0; node >= 256; ++steps) {
    if (node >= kTreeNodeEnd || steps > 256 || bitPos >= fillBits) return -1;
    const unsigned bit = (bits[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
    ++bitPos;
    node = child[node - 256][bit];
  }
  return static_cast<int>(node);
}

int CodeTree::walk(const uint8_t* bits, size_t fillBits, size_t& bitPos) const {
  uint32_t node = root;
  size_t taken = 0;
  while (node >= 256) {
    if (node >= kTreeNodeEnd) return -1;
    // The window needs 8 filled bits. Once fewer than 8 remain before the 257-bit limit, single
    // steps let the walk stop at exactly that limit.
    if (bitPos + 8 > fillBits || taken + 8 > 257) {
      // Near the end of the bits or of the allowed length: the plain walk from here.
      for (;;) {
        if (node >= kTreeNodeEnd || taken > 256 || bitPos >= fillBits) return -1;
        const unsigned bit = (bits[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
        ++bitPos;
        ++taken;
        node = child[node - 256][bit];
        if (node < 256) return static_cast<int>(node);
      }
    }
    const size_t at = bitPos >> 3;
    // Eight bits from bitPos: at bitPos 13 it joins bytes 1 and 2 and shifts right by 3, leaving
    // stream bits 13..20.
    const unsigned window = ((unsigned{bits[at]} << 8 | bits[at + 1]) >> (8 - (bitPos & 7))) & 0xFF;
    const Hop h = hops_[node - 256][window];
    bitPos += h.bits;
    taken += h.bits;
    node = h.node;
  }
  return static_cast<int>(node);
}

}  // namespace orv::sound
