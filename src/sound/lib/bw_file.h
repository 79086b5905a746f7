#pragma once
// The `BW file`: a 64-byte little-endian header followed by coded sound data in one of four
// codings (4-bit adaptive codes, 16-bit PCM, Huffman-coded 8-bit adaptive codes, Ogg Vorbis).
// Decoded output is always 16-bit signed PCM, interleaved, with the header's rate and channels.
//
// This header holds the format's fixed parts shared by the decoders, the encoders and the tools:
// the header layout and its checks, the result codes, and the two adaptive step functions.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orv::sound {

// Decoder result codes.
enum : uint32_t {
  kBwOk = 0,
  kBwVorbisRefused = 0x10000000,
  kBwShortHeader = 0x10000003,
  kBwBadTag = 0x11000001,
  kBwTypeMismatch = 0x11000004,
};

constexpr size_t kBwHeaderSize = 64;
constexpr size_t kType2TreeBlock = 1032;  // 8 skipped bytes + code tree
constexpr size_t kType2BitStreamStart = kBwHeaderSize + kType2TreeBlock;  // 1,096
// Sample rates the engine accepts; outside them the buffers sized from the rate are not sane.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 192000;

struct BwHeader {
  uint32_t headerSize = kBwHeaderSize;
  uint32_t dataSize = 0;
  uint32_t frames = 0;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t loopMode = 0;
  uint32_t loopStart = 0;
  int32_t loopState[4] = {0, 127, 0, 127};  // (sample, step) of channel 1, then channel 2
  uint32_t type = 0;
  uint32_t reserved = 0;
  uint32_t loopBit = 0;
  uint32_t resolution = 0;

  uint32_t blockAlign() const { return channels * 2; }
  // Whether a loop is in effect: a loop start at or past the end would loop on nothing.
  bool loops() const { return loopMode != 0 && loopStart < frames; }
};

// Reads the header from the first 64 bytes. kBwShortHeader when fewer bytes are given,
// kBwBadTag when the tag is not "bw  " or the header size field is not 64, or the channels or
// rate are outside what a sound can have.
uint32_t parseBwHeader(std::span<const uint8_t> bytes, BwHeader& out);
void writeBwHeader(const BwHeader& h, uint8_t out[kBwHeaderSize]);

// One channel's adaptive state: sample kept unclamped (wrapping in 32 bits), step 127..24576.
struct AdaptiveState {
  int32_t sample = 0;
  int32_t step = 127;
};

constexpr int32_t kMinStep = 127;
constexpr int32_t kMaxStep = 24576;

inline int16_t clampSample(int64_t s) {
  return static_cast<int16_t>(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}
inline int32_t clampStep(int64_t q) {
  return static_cast<int32_t>(q < kMinStep ? kMinStep : q > kMaxStep ? kMaxStep : q);
}
inline int32_t wrapAdd(int32_t a, int64_t d) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d));
}

// The 4-bit step of type 0: returns the output sample and advances the state.
inline int16_t adaptive4(AdaptiveState& st, unsigned code) {
  static constexpr int32_t kFactor[8] = {57, 57, 57, 57, 77, 102, 128, 153};
  const unsigned n = code & 7;
  const int32_t d = static_cast<int32_t>((2 * n + 1) * st.step) >> 3;
  st.sample = wrapAdd(st.sample, (code & 8) ? -int64_t{d} : int64_t{d});
  st.step = clampStep((int64_t{kFactor[n]} * st.step) >> 6);
  return clampSample(st.sample);
}

// The exponent of type 2's step function for resolution r: e = 2^((r + 1) >> 1), kept to 2^31
// so that a damaged header cannot shift past the word.
inline uint64_t adaptive8Scale(uint32_t resolution) {
  const uint64_t k = (uint64_t{resolution} + 1) >> 1;
  return uint64_t{1} << (k > 31 ? 31 : k);
}

// The 8-bit step of type 2 with scale e from adaptive8Scale.
inline int16_t adaptive8(AdaptiveState& st, unsigned code, uint64_t e) {
  const uint64_t m = code & 0x7F;
  const uint64_t d = ((2 * m + 1) * static_cast<uint64_t>(st.step)) / (2 * e);
  st.sample =
      wrapAdd(st.sample, (code & 0x80) ? -static_cast<int64_t>(d) : static_cast<int64_t>(d));
  if (m < e) {
    st.step = clampStep((int64_t{57} * st.step) / 64);
  } else {
    const int64_t factor =
        77 - static_cast<int64_t>(-25.6 * static_cast<double>(static_cast<int64_t>(m - e)));
    st.step = clampStep((factor * st.step) / 64);
  }
  return clampSample(st.sample);
}

// adaptive8 with its step factors computed once for a resolution: the decoder's hot path. Gives
// exactly what adaptive8 gives.
class Adaptive8Table {
 public:
  explicit Adaptive8Table(uint32_t resolution) : e_(adaptive8Scale(resolution)) {
    for (uint64_t m = 0; m < 128; ++m) {
      factor_[m] = m < e_ ? 57
                          : 77 - static_cast<int64_t>(
                                     -25.6 * static_cast<double>(static_cast<int64_t>(m - e_)));
    }
  }
  int16_t step(AdaptiveState& st, unsigned code) const {
    const uint64_t m = code & 0x7F;
    const uint64_t d = ((2 * m + 1) * static_cast<uint64_t>(st.step)) / (2 * e_);
    st.sample =
        wrapAdd(st.sample, (code & 0x80) ? -static_cast<int64_t>(d) : static_cast<int64_t>(d));
    st.step = clampStep((factor_[m] * st.step) / 64);
    return clampSample(st.sample);
  }

 private:
  uint64_t e_;
  int64_t factor_[128];
};

// Multiplies by the gain, truncating toward zero and saturating to 16 bits.
inline int16_t applyGain(int16_t s, double gain) {
  const double v = static_cast<double>(s) * gain;
  if (!(v == v)) return 0;
  if (v <= -32768.0) return -32768;
  if (v >= 32767.0) return 32767;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Type 2's code tree, 1,024 bytes: the root node number, then 255 inner nodes numbered
// 256..510, each a pair of 16-bit children (for bit 0, bit 1); numbers below 256 are leaves
// holding the code byte. Numbers past 510 name no node.
//
// A code is read by walking from the root, one bit per step, most significant bit of each byte
// first. The walk ends the data (-1) when it needs a bit past the filled ones, meets a number
// that names no node, or needs more than 257 bits (the tree goes round). walk() takes eight bits
// a step through a table built from the tree; walkReference() is the plain walk it must equal.
constexpr uint32_t kTreeNodeEnd = 511;
class CodeTree {
 public:
  uint32_t root = 0;
  uint16_t child[255][2] = {};
  bool validRoot() const { return root < kTreeNodeEnd; }
  // Builds walk()'s table; call after the children are set.
  void buildTable();
  // bits must hold one readable byte past the filled ones.
  int walk(const uint8_t* bits, size_t fillBits, size_t& bitPos) const;
  int walkReference(const uint8_t* bits, size_t fillBits, size_t& bitPos) const;

 private:
  struct Hop {
    uint16_t node;  // where eight bits (or fewer, up to a leaf or a bad number) lead
    uint8_t bits;   // how many of them were taken
  };
  Hop hops_[255][256] = {};
};
void parseCodeTree(std::span<const uint8_t> bytes1024, CodeTree& out);

}  // namespace orv::sound
