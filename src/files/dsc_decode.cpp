// Table-driven DSC decoding. A 12-bit lookup on the bit buffer gives most symbols in one step;
// longer codes continue bit by bit through the tree from the node the table names. It must
// agree with the tree walk of dsc_reference.cpp in every byte and every refusal.

#include <cstring>

#include "files/dsc.h"

namespace orv {

namespace dsc_detail {
// Shared with the reference decoder: header checks, destination size, tree.
bool prepareDecode(std::span<const uint8_t> data, std::span<uint8_t> dest, DscHeader& header,
                   DscTree& tree, std::string* error);
std::string offsetText(const char* what, size_t value);
}  // namespace dsc_detail

namespace {

constexpr unsigned kTableBits = 12;

// Table entry: for a code of at most kTableBits bits, its symbol and length; otherwise the
// tree node reached after kTableBits bits (kind long) or a prefix no code starts with. Where
// the bits hold two literal codes in a row, the entry holds both (kind pair).
enum : uint8_t { kSingle = 0, kLong = 1, kPair = 2 };
struct Entry {
  uint16_t value;  // symbol; node for long entries; first | second << 8 for pairs
  uint8_t length;  // bits of the (first) code; 0 for long and invalid entries
  uint8_t kind;    // kSingle, kLong, or kPair | (bits of the second code << 4)
};

void fillTable(const DscTree& tree, Entry* table, uint32_t node, unsigned depth, uint32_t prefix) {
  const DscTree::Node& n = tree.nodes[node];
  if (n.kind == DscTree::kInner && depth < kTableBits) {
    fillTable(tree, table, n.child[0], depth + 1, prefix << 1);
    fillTable(tree, table, n.child[1], depth + 1, (prefix << 1) | 1);
    return;
  }
  Entry e{0, 0, 0};
  if (n.kind == DscTree::kLeaf) {
    e = Entry{n.symbol, static_cast<uint8_t>(depth), 0};
  } else if (n.kind == DscTree::kInner) {
    e = Entry{static_cast<uint16_t>(node), 0, kLong};
  }
  uint32_t first = prefix << (kTableBits - depth);
  uint32_t count = 1u << (kTableBits - depth);
  for (uint32_t i = 0; i < count; ++i) table[first + i] = e;
}

// Joins each short literal code with a second short literal code that follows it within the
// same table index.
void pairLiterals(Entry* table) {
  static thread_local Entry single[1u << kTableBits];
  std::memcpy(single, table, sizeof single);
  for (uint32_t i = 0; i < (1u << kTableBits); ++i) {
    const Entry& a = single[i];
    if (a.kind != kSingle || a.length == 0 || a.value >= 256) continue;
    const Entry& b = single[(i << a.length) & ((1u << kTableBits) - 1)];
    if (b.kind != kSingle || b.length == 0 || b.value >= 256 || a.length + b.length > kTableBits)
      continue;
    table[i] = Entry{static_cast<uint16_t>(a.value | b.value << 8), a.length,
                     static_cast<uint8_t>(kPair | b.length << 4)};
  }
}

inline uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

}  // namespace

std::optional<size_t> dscDecodeInto(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                    std::string* error) {
  DscHeader header;
  DscTree tree;
  if (!dsc_detail::prepareDecode(data, dest, header, tree, error)) return std::nullopt;
  Entry table[1u << kTableBits];
  fillTable(tree, table, 0, 0, 0);
  pairLiterals(table);

  const uint8_t* in = data.data() + kDscHeaderSize;
  const uint8_t* const inEnd = data.data() + data.size();
  uint8_t* const outStart = dest.data();
  uint8_t* out = outStart;
  uint8_t* const outEnd = outStart + header.decodedSize;

  // Bits are kept left-aligned in `bits`; `count` of them are valid and the rest are zero.
  uint64_t bits = 0;
  unsigned count = 0;
  auto refill = [&] {
    if (inEnd - in >= 8) {
      bits |= loadBigEndian64(in) >> count;
      in += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56 && in < inEnd) {
        bits |= uint64_t{*in++} << (56 - count);
        count += 8;
      }
    }
  };
  auto fail = [&](const char* what) -> std::optional<size_t> {
    if (error) *error = dsc_detail::offsetText(what, static_cast<size_t>(out - outStart));
    return std::nullopt;
  };

  for (uint32_t remaining = header.symbolCount; remaining != 0; --remaining) {
    // 24 bits hold a short code and a match offset; refilling less often pays off on runs of
    // literals.
    if (count < 24) refill();
    Entry e = table[bits >> (64 - kTableBits)];
    unsigned symbol;
    if (e.kind & kPair) {
      unsigned total = e.length + (e.kind >> 4);
      if (total <= count && remaining >= 2 && outEnd - out >= 2) {
        out[0] = static_cast<uint8_t>(e.value);
        out[1] = static_cast<uint8_t>(e.value >> 8);
        out += 2;
        bits <<= total;
        count -= total;
        --remaining;
        continue;
      }
      // Near an end: take the first literal alone, with every check.
      e = Entry{static_cast<uint16_t>(e.value & 0xFF), e.length, kSingle};
    }
    if (e.length != 0) {
      if (e.length > count) return fail("stream ends early");
      bits <<= e.length;
      count -= e.length;
      symbol = e.value;
    } else if (e.kind == kLong) {
      if (count < kTableBits) return fail("stream ends early");
      bits <<= kTableBits;
      count -= kTableBits;
      uint32_t node = e.value;
      for (;;) {
        if (count == 0) {
          refill();
          if (count == 0) return fail("stream ends early");
        }
        node = tree.nodes[node].child[bits >> 63];
        bits <<= 1;
        --count;
        const DscTree::Node& n = tree.nodes[node];
        if (n.kind == DscTree::kLeaf) break;
        if (n.kind == DscTree::kUnset) return fail("code not in the table");
      }
      symbol = tree.nodes[node].symbol;
    } else {
      // A prefix no code starts with; when the stream has run out it is the zero padding.
      unsigned depth = 0;
      uint32_t node = 0;
      while (tree.nodes[node].kind == DscTree::kInner && depth < count)
        node = tree.nodes[node].child[(bits >> (63 - depth++)) & 1];
      return fail(tree.nodes[node].kind == DscTree::kInner ? "stream ends early"
                                                           : "code not in the table");
    }

    if (symbol < 256) {
      if (out == outEnd) return fail("output exceeds the decoded size");
      *out++ = static_cast<uint8_t>(symbol);
      continue;
    }
    if (count < 12) {
      refill();
      if (count < 12) return fail("stream ends early");
    }
    size_t distance = static_cast<size_t>(bits >> 52) + 2;
    bits <<= 12;
    count -= 12;
    size_t length = symbol - 256 + 2;
    if (distance > static_cast<size_t>(out - outStart))
      return fail("match reaches before the start of the output");
    if (length > static_cast<size_t>(outEnd - out)) return fail("output exceeds the decoded size");
    const uint8_t* src = out - distance;
    if (static_cast<size_t>(outEnd - out) >= length + 16) {
      // Whole 8-byte steps may run up to 7 bytes past the match; they stay inside the output
      // and are overwritten by what follows. A short distance repeats its pattern: after the
      // first `step` bytes (a multiple of the distance, at least 8) every byte equals the one
      // `step` bytes back, so 8-byte steps from there never read what they write.
      size_t step = distance;
      if (distance < 8) {
        step = distance * ((8 + distance - 1) / distance);
        for (size_t i = 0; i < step; ++i) out[i] = src[i];
        src = out - step;
      }
      for (size_t i = distance < 8 ? step : 0; i < length; i += 8) std::memcpy(out + i, src + i, 8);
    } else {
      for (size_t i = 0; i < length; ++i) out[i] = src[i];
    }
    out += length;
  }
  return static_cast<size_t>(out - outStart);
}

}  // namespace orv
