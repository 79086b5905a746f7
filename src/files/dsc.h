#pragma once
// DSC, the engine's compressed container: a canonical prefix code over 512 symbols (256
// literal bytes and 256 match lengths 2..257) with back references of 12-bit offsets into the
// last 4,097 bytes.
//
// Layout (little-endian): 16-byte signature "DSC FORMAT 1.00\0"; u32 scramble seed; u32
// decoded size; u32 symbol count; u32 reserved; 512 code-length bytes, each stored as
// (length + generator byte j) mod 256; then the bit stream, most significant bit first.
//
// Decoding never writes past the decoded size of the header, never reads past the source and
// never copies from before the start of the output: any of the three fails the decode, as do
// code tables that do not form a prefix code the tree can hold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {

constexpr size_t kDscHeaderSize = 0x220;
constexpr size_t kDscSymbols = 512;
constexpr size_t kDscMaxNodes = 1023;
constexpr uint32_t kDscMaxDistance = 4097;
constexpr uint32_t kDscMaxMatch = 257;

struct DscHeader {
  uint32_t seed = 0;
  uint32_t decodedSize = 0;
  uint32_t symbolCount = 0;
};

// True when the data starts with the 16 signature bytes, terminator included.
bool looksLikeDsc(std::span<const uint8_t> data);
// Reads the header fields; false when the data is not DSC or shorter than the header.
bool readDscHeader(std::span<const uint8_t> data, DscHeader& header);

// Decodes a whole container. `capacity` is the most decoded bytes the caller accepts; a header
// claiming more is refused before anything is allocated. On failure returns nothing and puts
// an English explanation in *error (when given). The result may be shorter than the decoded
// size of the header when the symbols end early.
std::optional<std::vector<uint8_t>> dscDecode(std::span<const uint8_t> data, size_t capacity,
                                              std::string* error);
// Decodes into `dest`, which must hold the decoded size of the header. Returns the number of
// bytes written, or nothing on failure.
std::optional<size_t> dscDecodeInto(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                    std::string* error);
// The plain tree walk the table-driven decoder must agree with, byte for byte and in what it
// refuses. Kept for tests and fuzzing.
std::optional<size_t> dscDecodeReference(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                         std::string* error);

// Compresses `data` into a container whose code lengths are scrambled with `seed`.
std::vector<uint8_t> dscEncode(std::span<const uint8_t> data, uint32_t seed);

// The pieces of the codec, for tools and tests.

// Unscrambles the 512 code lengths of a container (holding the generator lock meanwhile).
std::array<uint8_t, kDscSymbols> dscCodeLengths(std::span<const uint8_t> data);

// The decoding tree of the code lengths, node 0 the root.
struct DscTree {
  enum Kind : uint8_t { kUnset, kLeaf, kInner };
  struct Node {
    Kind kind = kUnset;
    uint16_t symbol = 0;
    uint16_t child[2] = {0, 0};
  };
  std::array<Node, kDscMaxNodes> nodes;
  uint32_t count = 0;
};
// Builds the tree level by level; false (with a reason) when no symbol has a code, when a
// length has more codes than open positions, or when the tree would need more than 1,023
// nodes or more than 512 open nodes at one depth. Positions no code reaches stay unset.
bool buildDscTree(const std::array<uint8_t, kDscSymbols>& lengths, DscTree& tree,
                  std::string* error);

// One decoded unit: a literal (symbol < 256) or a match of (symbol - 256) + 2 bytes at
// distance offset + 2.
struct DscToken {
  uint16_t symbol;
  uint16_t offset;
};
// The encoder's parse of the data into tokens.
std::vector<DscToken> dscTokenize(std::span<const uint8_t> data);
// Code lengths for the tokens: a complete prefix code of at most `maxLength` bits in which
// every used symbol has a code (and at least two symbols have one).
std::array<uint8_t, kDscSymbols> dscLengthsFor(const std::vector<DscToken>& tokens,
                                               unsigned maxLength = 16);
// Writes a container for tokens with the given code lengths, which must give every used
// symbol a code and form a prefix code. `decodedSize` goes into the header as it is.
std::vector<uint8_t> dscWrite(const std::vector<DscToken>& tokens,
                              const std::array<uint8_t, kDscSymbols>& lengths, uint32_t seed,
                              uint32_t decodedSize);

}  // namespace orv
