// The parts of DSC decoding both decoders share: the header and the code tree.

#include <cstring>

#include "base/byte_reader.h"
#include "files/dsc.h"
#include "files/random.h"

namespace orv {

namespace {

// The 15 characters plus the terminator fill the 16 compared bytes.
constexpr char kSignature[16] = "DSC FORMAT 1.00";  // the terminator is part of it

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool looksLikeDsc(std::span<const uint8_t> data) {
  return data.size() >= 16 && std::memcmp(data.data(), kSignature, 16) == 0;
}

// The fields sit at 0x10, 0x14 and 0x18. The full 0x220 bytes are required so the 512 code-length
// bytes at 0x20 are present too.
bool readDscHeader(std::span<const uint8_t> data, DscHeader& header) {
  if (!looksLikeDsc(data) || data.size() < kDscHeaderSize) return false;
  ByteReader r(data);
  r.seek(0x10);
  return r.u32le(header.seed) && r.u32le(header.decodedSize) && r.u32le(header.symbolCount);
}

std::array<uint8_t, kDscSymbols> dscCodeLengths(std::span<const uint8_t> data) {
  std::array<uint8_t, kDscSymbols> lengths{};
  DscHeader header;
  // An unreadable header yields all-zero lengths, which buildDscTree refuses as having no codes.
  if (!readDscHeader(data, header)) return lengths;
  const uint8_t* stored = data.data() + 0x20;
  GeneratorSession generator(header.seed);
  for (size_t j = 0; j < kDscSymbols; ++j)
    lengths[j] = static_cast<uint8_t>(stored[j] - generator.nextByte());
  return lengths;
}

bool buildDscTree(const std::array<uint8_t, kDscSymbols>& lengths, DscTree& tree,
                  std::string* error) {
  // Sorting by length, then symbol, is a counting pass: symbols are visited in order.
  uint16_t sorted[kDscSymbols];
  size_t kept = 0;
  // A length of 0 means no code. The outer loop over lengths gives ascending length, and the inner
  // loop keeps equal lengths in symbol order.
  for (unsigned len = 1; len < 256; ++len)
    for (unsigned s = 0; s < kDscSymbols; ++s)
      if (lengths[s] == len) sorted[kept++] = static_cast<uint16_t>(s);
  tree.count = 1;
  tree.nodes[0] = DscTree::Node{};
  if (kept == 0) {
    setError(error, "damaged code table: no symbol has a code");
    return false;
  }

  uint16_t open[2][512];
  uint32_t openCount = 1;
  open[0][0] = 0;
  int cur = 0;
  size_t placed = 0;
  // Each depth fills its open nodes from the left with that depth's leaves, then turns the rest
  // into inner nodes with two children each. For example, with A=1, B=2 and C=2, the root becomes
  // inner; A takes node 1; node 2 splits into 3 and 4 for B and C, giving the codes 0, 10 and 11.
  for (unsigned depth = 0; placed < kept; ++depth) {
    uint32_t used = 0;
    while (placed < kept && lengths[sorted[placed]] == depth) {
      if (used == openCount) {
        setError(error, "damaged code table: too many codes of length " + std::to_string(depth));
        return false;
      }
      DscTree::Node& leaf = tree.nodes[open[cur][used++]];
      leaf.kind = DscTree::kLeaf;
      leaf.symbol = sorted[placed++];
    }
    // Once the last leaf is placed, any open nodes left at this depth stay unset.
    if (placed == kept) break;
    uint32_t nextCount = 2 * (openCount - used);
    // The 512 limit matches the size of each open row; the node limit matches the fixed array in
    // DscTree.
    if (nextCount > 512 || tree.count + nextCount > kDscMaxNodes) {
      setError(error, "damaged code table: the code tree needs more than 1023 nodes");
      return false;
    }
    for (uint32_t i = used, k = 0; i < openCount; ++i) {
      DscTree::Node& inner = tree.nodes[open[cur][i]];
      inner.kind = DscTree::kInner;
      for (int bit = 0; bit < 2; ++bit) {
        uint16_t child = static_cast<uint16_t>(tree.count++);
        tree.nodes[child] = DscTree::Node{};
        inner.child[bit] = child;
        open[cur ^ 1][k++] = child;
      }
    }
    openCount = nextCount;
    cur ^= 1;
  }
  return true;
}

// The checks run in order (signature, header length, capacity) so that each refusal names its
// cause, and nothing is allocated before the capacity check.
std::optional<std::vector<uint8_t>> dscDecode(std::span<const uint8_t> data, size_t capacity,
                                              std::string* error) {
  DscHeader header;
  if (!looksLikeDsc(data)) {
    setError(error, "not a DSC file");
    return std::nullopt;
  }
  if (!readDscHeader(data, header)) {
    setError(error, "DSC header cut short (" + std::to_string(data.size()) + " of " +
                        std::to_string(kDscHeaderSize) + " bytes)");
    return std::nullopt;
  }
  if (header.decodedSize > capacity) {
    setError(error, "decoded size " + std::to_string(header.decodedSize) +
                        " exceeds the limit of " + std::to_string(capacity) + " bytes");
    return std::nullopt;
  }
  std::vector<uint8_t> out(header.decodedSize);
  std::optional<size_t> written = dscDecodeInto(data, out, error);
  if (!written) return std::nullopt;
  // dscDecodeInto may stop early when the symbols run out, so the vector is trimmed to the bytes
  // actually written.
  out.resize(*written);
  return out;
}

}  // namespace orv
