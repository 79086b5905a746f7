// The plain DSC decoder: one bit at a time through the tree, one byte at a time for matches.
// It also holds the checks both decoders make before decoding.

#include "files/dsc.h"

namespace orv {

namespace dsc_detail {

// Every refusal after the header checks reads "damaged stream: <what> at output offset <n>", where
// n is the number of bytes written before the failure.
std::string offsetText(const char* what, size_t value) {
  return std::string("damaged stream: ") + what + " at output offset " + std::to_string(value);
}

// Both decoders start here, so they refuse the same headers, destinations and code tables with the
// same messages. The size check comes before the tree is built, so a destination that is too small
// fails even when the code table is also damaged.
bool prepareDecode(std::span<const uint8_t> data, std::span<uint8_t> dest, DscHeader& header,
                   DscTree& tree, std::string* error) {
  if (!readDscHeader(data, header)) {
    if (error) *error = looksLikeDsc(data) ? "DSC header cut short" : "not a DSC file";
    return false;
  }
  if (header.decodedSize > dest.size()) {
    if (error)
      *error = "decoded size " + std::to_string(header.decodedSize) + " exceeds the " +
               std::to_string(dest.size()) + " bytes of the destination";
    return false;
  }
  return buildDscTree(dscCodeLengths(data), tree, error);
}

}  // namespace dsc_detail

std::optional<size_t> dscDecodeReference(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                         std::string* error) {
  DscHeader header;
  DscTree tree;
  if (!dsc_detail::prepareDecode(data, dest, header, tree, error)) return std::nullopt;

  // The bit stream starts right after the 0x220-byte header.
  size_t inPos = kDscHeaderSize;
  unsigned pendingBits = 0;
  uint8_t current = 0;
  size_t written = 0;
  auto fail = [&](const char* what) -> std::optional<size_t> {
    if (error) *error = dsc_detail::offsetText(what, written);
    return std::nullopt;
  };
  // Next bit of the stream, or -1 when the source has no more.
  auto nextBit = [&]() -> int {
    // pendingBits counts the unread bits of `current`, taken from the most significant end.
    if (pendingBits == 0) {
      if (inPos >= data.size()) return -1;
      current = data[inPos++];
      pendingBits = 8;
    }
    --pendingBits;
    return (current >> pendingBits) & 1;
  };

  // symbolCount bounds symbols, not bytes, so the result can be shorter than decodedSize.
  for (uint32_t n = 0; n < header.symbolCount; ++n) {
    uint32_t node = 0;
    while (tree.nodes[node].kind == DscTree::kInner) {
      int bit = nextBit();
      if (bit < 0) return fail("stream ends early");
      node = tree.nodes[node].child[bit];
    }
    // The walk stopped on an unset node, a position no code reaches.
    if (tree.nodes[node].kind != DscTree::kLeaf) return fail("code not in the table");
    unsigned symbol = tree.nodes[node].symbol;
    if (symbol < 256) {
      if (written == header.decodedSize) return fail("output exceeds the decoded size");
      dest[written++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint32_t offset = 0;
    for (int i = 0; i < 12; ++i) {
      int bit = nextBit();
      if (bit < 0) return fail("stream ends early");
      offset = (offset << 1) | static_cast<uint32_t>(bit);
    }
    // A 12-bit offset gives distances 2..4097: offset 0 copies from two bytes back.
    size_t distance = offset + 2;
    size_t length = symbol - 256 + 2;
    if (distance > written) return fail("match reaches before the start of the output");
    if (length > header.decodedSize - written) return fail("output exceeds the decoded size");
    // The byte-by-byte copy allows overlap: after "ab", distance 2 and length 5 append "ababa".
    for (size_t i = 0; i < length; ++i, ++written) dest[written] = dest[written - distance];
  }
  return written;
}

}  // namespace orv
