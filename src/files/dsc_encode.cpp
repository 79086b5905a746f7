// The DSC writer: a lazy hash-chain parse into literals and matches, then a length-limited
// Huffman code over the used symbols, written in the canonical order the decoders expect.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>

#include "base/byte_reader.h"
#include "files/dsc.h"
#include "files/random.h"

namespace orv {

namespace {

constexpr unsigned kHashBits = 15;
constexpr int kMaxChain = 256;
constexpr size_t kMinMatch = 3;  // two-byte matches rarely pay for their 12 offset bits

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data), head_(size_t{1} << kHashBits, -1), prev_(data.size(), -1) {}

  void insert(size_t i) {
    if (i + 3 > data_.size()) return;
    uint32_t h = hash(i);
    prev_[i] = head_[h];
    head_[h] = static_cast<int32_t>(i);
  }

  // Longest match at i among earlier positions at distance 2..4097.
  Match find(size_t i) const {
    Match best;
    if (i + kMinMatch > data_.size()) return best;
    size_t limit = std::min<size_t>(kDscMaxMatch, data_.size() - i);
    const uint8_t* p = data_.data() + i;
    int chain = kMaxChain;
    for (int32_t cand = head_[hash(i)]; cand >= 0 && chain-- > 0; cand = prev_[cand]) {
      size_t distance = i - static_cast<size_t>(cand);
      if (distance > kDscMaxDistance) break;
      if (distance < 2) continue;
      const uint8_t* q = data_.data() + cand;
      if (q[best.length] != p[best.length]) continue;  // cannot beat the best so far
      size_t len = 0;
      while (len < limit && q[len] == p[len]) ++len;
      if (len > best.length) {
        best = {len, distance};
        if (len == limit) break;
      }
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

 private:
  uint32_t hash(size_t i) const {
    const uint8_t* p = data_.data() + i;
    uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

// Huffman code lengths for the frequencies (0 = unused); the longest may exceed any limit.
std::array<unsigned, kDscSymbols> huffmanLengths(const std::array<uint64_t, kDscSymbols>& freq) {
  std::array<unsigned, kDscSymbols> lengths{};
  struct Item {
    uint64_t weight;
    int node;
    bool operator>(const Item& o) const {
      return weight != o.weight ? weight > o.weight : node > o.node;
    }
  };
  std::vector<int> parent(2 * kDscSymbols, -1);
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (unsigned s = 0; s < kDscSymbols; ++s)
    if (freq[s]) heap.push({freq[s], static_cast<int>(s)});
  int next = kDscSymbols;
  while (heap.size() > 1) {
    Item a = heap.top();
    heap.pop();
    Item b = heap.top();
    heap.pop();
    parent[a.node] = parent[b.node] = next;
    heap.push({a.weight + b.weight, next++});
  }
  for (unsigned s = 0; s < kDscSymbols; ++s) {
    if (!freq[s]) continue;
    unsigned depth = 0;
    for (int n = static_cast<int>(s); parent[n] >= 0; n = parent[n]) ++depth;
    lengths[s] = depth;
  }
  return lengths;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Writes the low n bits of v (n <= 32), most significant first.
  void put(uint32_t v, unsigned n) {
    acc_ = (acc_ << n) | (v & ((uint64_t{1} << n) - 1));
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }
  void finish() {
    if (count_) out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// Each symbol's code as its path of bits from the root, found by walking the tree the
// decoders build from the same lengths.
void collectPaths(const DscTree& tree, uint32_t node, std::vector<uint8_t>& path,
                  std::array<std::vector<uint8_t>, kDscSymbols>& paths) {
  const DscTree::Node& n = tree.nodes[node];
  if (n.kind == DscTree::kLeaf) {
    paths[n.symbol] = path;
  } else if (n.kind == DscTree::kInner) {
    for (uint8_t bit = 0; bit < 2; ++bit) {
      path.push_back(bit);
      collectPaths(tree, n.child[bit], path, paths);
      path.pop_back();
    }
  }
}

}  // namespace

std::vector<DscToken> dscTokenize(std::span<const uint8_t> data) {
  std::vector<DscToken> tokens;
  tokens.reserve(data.size() / 2 + 16);
  MatchFinder finder(data);
  size_t i = 0;
  auto literal = [&](size_t at) { tokens.push_back({data[at], 0}); };
  Match pending = finder.find(0);
  while (i < data.size()) {
    Match m = pending;
    finder.insert(i);
    if (m.length == 0) {
      literal(i++);
      pending = finder.find(i);
      continue;
    }
    // One step of lazy evaluation: a longer match at the next byte wins over this one.
    Match later = finder.find(i + 1);
    if (later.length > m.length) {
      literal(i++);
      pending = later;
      continue;
    }
    tokens.push_back(
        {static_cast<uint16_t>(256 + m.length - 2), static_cast<uint16_t>(m.distance - 2)});
    for (size_t k = 1; k < m.length; ++k) finder.insert(i + k);
    i += m.length;
    pending = finder.find(i);
  }
  return tokens;
}

std::array<uint8_t, kDscSymbols> dscLengthsFor(const std::vector<DscToken>& tokens,
                                               unsigned maxLength) {
  std::array<uint64_t, kDscSymbols> freq{};
  for (const DscToken& t : tokens) ++freq[t.symbol];
  // Every decoder needs a tree with an inner root, so at least two symbols get codes.
  unsigned used = 0;
  for (uint64_t f : freq) used += f != 0;
  for (unsigned s = 0; used < 2; ++s)
    if (!freq[s]) freq[s] = 1, ++used;
  maxLength = std::clamp(maxLength, 9u, 255u);
  for (;;) {
    std::array<unsigned, kDscSymbols> lengths = huffmanLengths(freq);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) {
      std::array<uint8_t, kDscSymbols> out{};
      for (unsigned s = 0; s < kDscSymbols; ++s) out[s] = static_cast<uint8_t>(lengths[s]);
      return out;
    }
    // Flatten the distribution and try again; used symbols keep a weight of at least 1.
    for (uint64_t& f : freq)
      if (f) f = (f >> 1) | 1;
  }
}

std::vector<uint8_t> dscWrite(const std::vector<DscToken>& tokens,
                              const std::array<uint8_t, kDscSymbols>& lengths, uint32_t seed,
                              uint32_t decodedSize) {
  std::vector<uint8_t> out(kDscHeaderSize, 0);
  std::memcpy(out.data(), "DSC FORMAT 1.00", 16);
  storeU32le(out.data() + 0x10, seed);
  storeU32le(out.data() + 0x14, decodedSize);
  storeU32le(out.data() + 0x18, static_cast<uint32_t>(tokens.size()));
  {
    GeneratorSession generator(seed);
    for (size_t j = 0; j < kDscSymbols; ++j)
      out[0x20 + j] = static_cast<uint8_t>(lengths[j] + generator.nextByte());
  }

  auto tree = std::make_unique<DscTree>();
  std::array<std::vector<uint8_t>, kDscSymbols> paths;
  if (buildDscTree(lengths, *tree, nullptr)) {
    std::vector<uint8_t> path;
    collectPaths(*tree, 0, path, paths);
  }
  std::array<uint32_t, kDscSymbols> shortCode{};
  for (size_t s = 0; s < kDscSymbols; ++s)
    if (paths[s].size() <= 32)
      for (uint8_t bit : paths[s]) shortCode[s] = (shortCode[s] << 1) | bit;

  BitWriter bits(out);
  for (const DscToken& t : tokens) {
    const std::vector<uint8_t>& path = paths[t.symbol];
    if (path.size() <= 32) {
      bits.put(shortCode[t.symbol], static_cast<unsigned>(path.size()));
    } else {
      for (uint8_t bit : path) bits.put(bit, 1);
    }
    if (t.symbol >= 256) bits.put(t.offset, 12);
  }
  bits.finish();
  return out;
}

std::vector<uint8_t> dscEncode(std::span<const uint8_t> data, uint32_t seed) {
  std::vector<DscToken> tokens = dscTokenize(data);
  return dscWrite(tokens, dscLengthsFor(tokens), seed, static_cast<uint32_t>(data.size()));
}

}  // namespace orv
