#pragma once
// SDC, the engine's writable compressed container: byte-aligned items (literal runs and
// two-byte matches) scrambled with the shared generator and guarded by a sum and an XOR.
//
// Layout (little-endian): 16-byte signature "SDC FORMAT 1.00\0"; u32 scramble seed; u32
// compressed length; u32 decoded length; u16 sum and u16 XOR of the stored (scrambled) item
// bytes; then the item bytes, each stored as (byte + generator byte) mod 256.
//
// Items: 0x00..0x7F v is a literal run of the next v + 1 bytes; 0x80..0xFF f with a second
// byte s is a match of ((f >> 3) & 15) + 2 bytes at distance (f & 7) * 256 + s + 2, copied
// byte by byte so the source may overlap the bytes being written.
//
// Decoding never writes past the decoded length of the header, never reads past the
// compressed length or the container, and never copies from before the start of the output:
// any of the three fails the decode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {

constexpr size_t kSdcHeaderSize = 0x20;
constexpr size_t kSdcMaxLiteralRun = 128;
constexpr size_t kSdcMaxMatch = 17;
constexpr size_t kSdcMaxDistance = 2049;
// The encoder looks no further back than this, although the format reaches 2,049 bytes.
constexpr size_t kSdcWindow = 512;
// Inputs longer than this are refused by the encoder, so every header field fits.
constexpr size_t kSdcMaxInput = 0x7FFFFFFF;

struct SdcHeader {
  uint32_t seed = 0;
  uint32_t compressedSize = 0;
  uint32_t decodedSize = 0;
  uint16_t sum = 0;
  uint16_t xorValue = 0;
};

// True when the data starts with the 16 signature bytes, terminator included.
bool looksLikeSdc(std::span<const uint8_t> data);
// Reads the header fields; false when the data is not SDC or shorter than the header.
bool readSdcHeader(std::span<const uint8_t> data, SdcHeader& header);

// The largest container the encoder writes for `size` input bytes. Every item yields at least
// as many bytes as it costs except a literal run, which costs one byte more; runs are split
// every 128 bytes or by a match of at least two bytes, so runs number at most a third of the
// input plus a split per 128 bytes plus one.
constexpr size_t sdcContainerBound(size_t size) {
  return kSdcHeaderSize + size + size / 3 + size / 128 + 2;
}

// Checks the signature, the extent of the compressed data, the sum and the XOR, and returns
// the unscrambled item bytes (holding the generator lock meanwhile). On failure returns
// nothing and puts an English explanation in *error (when given).
std::optional<std::vector<uint8_t>> sdcItems(std::span<const uint8_t> data, std::string* error);

// Decodes into `dest`, which must hold the decoded length of the header. Returns the number of
// bytes written, which is less than the decoded length when the items end early, or nothing
// on failure.
std::optional<size_t> sdcDecodeInto(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                    std::string* error);
// Decodes a whole container. `capacity` is the most decoded bytes the caller accepts; a header
// claiming more is refused before anything is allocated.
std::optional<std::vector<uint8_t>> sdcDecode(std::span<const uint8_t> data, size_t capacity,
                                              std::string* error);

// Compresses `data` and scrambles it with `seed` (the engine passes the millisecond field of
// the clock), then decodes the container again and compares it with `data`. Returns nothing
// when that check fails or the input is longer than kSdcMaxInput.
std::optional<std::vector<uint8_t>> sdcEncode(std::span<const uint8_t> data, uint32_t seed,
                                              std::string* error = nullptr);

// The pieces of the codec, for tools and tests.

// The greedy parse of `data` into unscrambled item bytes.
std::vector<uint8_t> sdcCompress(std::span<const uint8_t> data);
// The same parse as a plain search over every distance of the window. The fast parse must
// agree with it byte for byte. Kept for tests and fuzzing.
std::vector<uint8_t> sdcCompressReference(std::span<const uint8_t> data);
// Writes a container around item bytes: header, scrambled items, sum and XOR.
// `decodedSize` goes into the header as it is.
std::vector<uint8_t> sdcWrite(std::span<const uint8_t> items, uint32_t seed, uint32_t decodedSize);
// True when `container` decodes to exactly `source`.
bool sdcVerify(std::span<const uint8_t> container, std::span<const uint8_t> source);

}  // namespace orv
