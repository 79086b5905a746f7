// SDC writing: the greedy one-pass parse, scrambling, and the check by decoding.
//
// The parse is fixed by the bytes the engine has always written: at each position the window
// (up to 512 bytes back) is searched from its far end; a candidate whose first byte matches is
// extended to at most 17 bytes and not into the bytes being matched, the longest wins with
// ties kept by the farther distance, and the search then skips back by the candidate's length
// rather than by one. Two bytes give a match; literals gather into runs of up to 128.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/byte_reader.h"
#include "files/random.h"
#include "files/sdc.h"

namespace orv {

namespace {

constexpr uint8_t kSignature[16] = {'S', 'D', 'C', ' ', 'F', 'O', 'R', 'M',
                                    'A', 'T', ' ', '1', '.', '0', '0', 0};
constexpr uint32_t kNone = 0xFFFFFFFF;

// x / n for n in [1, kSdcMaxMatch] by a multiply with ceil(2^32 / n), which errs by less
// than x / 2^32 and so is exact while x * n < 2^32. The search divides offsets within the
// window and a match, below 2 * kSdcWindow.
constexpr auto kReciprocals = [] {
  std::array<uint64_t, kSdcMaxMatch + 1> r{};
  for (uint64_t n = 1; n <= kSdcMaxMatch; ++n) r[n] = ((uint64_t{1} << 32) + n - 1) / n;
  return r;
}();
constexpr size_t divideSmall(size_t x, size_t n) { return (x * kReciprocals[n]) >> 32; }
static_assert([] {
  for (size_t n = 1; n <= kSdcMaxMatch; ++n)
    for (size_t x = 0; x < 2 * kSdcWindow; ++x)
      if (divideSmall(x, n) != x / n) return false;
  return true;
}());

inline uint64_t word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Collects literal runs and matches into item bytes.
class ItemWriter {
 public:
  ItemWriter(std::span<const uint8_t> data, std::vector<uint8_t>& out) : data_(data), out_(out) {}

  void literals(size_t start, size_t count) {
    out_.push_back(static_cast<uint8_t>(count - 1));
    out_.insert(out_.end(), data_.begin() + static_cast<ptrdiff_t>(start),
                data_.begin() + static_cast<ptrdiff_t>(start + count));
  }
  void match(size_t length, size_t distance) {
    out_.push_back(static_cast<uint8_t>(0x80 + (length - 2) * 8 + ((distance - 2) >> 8)));
    out_.push_back(static_cast<uint8_t>((distance - 2) & 255));
  }

 private:
  std::span<const uint8_t> data_;
  std::vector<uint8_t>& out_;
};

// The parse loop shared by both searches. `search(i, window)` gives the chosen match length
// (0 when none) and its distance.
template <typename Search>
std::vector<uint8_t> parse(std::span<const uint8_t> data, Search&& search) {
  std::vector<uint8_t> out;
  out.reserve(sdcContainerBound(data.size()) - kSdcHeaderSize);
  ItemWriter writer(data, out);
  const size_t size = data.size();
  size_t runStart = 0, pending = 0, window = 0, i = 0;
  while (i < size) {
    size_t d = 0, b = 0;
    if (window >= 2) search(i, window, d, b);
    if (d < 2) {
      ++pending;
      ++i;
      if (pending < kSdcMaxLiteralRun) {
        window = std::min(window + 1, kSdcWindow);
        continue;
      }
    }
    if (pending > 0) writer.literals(runStart, pending);
    runStart = i;
    pending = 0;
    if (d < 2) {
      d = 1;
    } else {
      writer.match(d, b);
      i += d;
      runStart = i;
    }
    window = std::min(window + d, kSdcWindow);
  }
  if (pending > 0) writer.literals(runStart, pending);
  return out;
}

}  // namespace

std::vector<uint8_t> sdcCompressReference(std::span<const uint8_t> data) {
  const uint8_t* s = data.data();
  const size_t size = data.size();
  return parse(data, [&](size_t i, size_t window, size_t& d, size_t& b) {
    const size_t limit = std::min(size - i, kSdcMaxMatch);
    for (size_t c = window; c >= 2;) {
      if (s[i - c] != s[i]) {
        c -= 1;
        continue;
      }
      size_t k = 1;
      while (k < c && k < limit && s[i + k] == s[i + k - c]) ++k;
      if (k > 1 && k > d) {
        d = k;
        b = c;
      }
      c -= k;
    }
  });
}

std::vector<uint8_t> sdcCompress(std::span<const uint8_t> data) {
  // Only candidates whose first two bytes match can give a match; one matching byte moves the
  // search on by one, as a mismatch does. So the search walks, far to near, the earlier
  // positions holding the same two bytes: next[p] links each position to the next one whose
  // pair has the same hash, and first[hash] is the earliest not yet known to have left the
  // window. Positions of another pair in the same chain are passed over like mismatches. The
  // search stops once no later candidate can be strictly longer.
  const uint8_t* s = data.data();
  const size_t size = data.size();
  if (size < 3) return sdcCompressReference(data);
  constexpr unsigned kHashBits = 12;
  // The first position in [e, bound) not holding `byte`, or bound; eight bytes at a time, as
  // runs of zeros are long in the areas the engine saves.
  auto runEnd = [s](size_t e, size_t bound, uint8_t byte) {
    const uint64_t pattern = 0x0101010101010101ull * byte;
    for (; e + 8 <= bound; e += 8) {
      uint64_t x;
      std::memcpy(&x, s + e, 8);
      if (x != pattern)
        return e + static_cast<size_t>(__builtin_ctzll(x ^ pattern)) / 8;  // little-endian host
    }
    while (e < bound && s[e] == byte) ++e;
    return e;
  };
  auto pairAt = [s](size_t p) {
    uint16_t v;
    std::memcpy(&v, s + p, 2);
    return v;
  };
  auto hashAt = [&](size_t p) { return (pairAt(p) * 0x9E3779B1u) >> (32 - kHashBits); };
  std::unique_ptr<uint32_t[]> next(new uint32_t[size]);
  std::vector<uint32_t> first(size_t{1} << kHashBits, kNone);
  next[size - 1] = kNone;
  for (size_t p = size - 1; p-- > 0;) {
    uint32_t& head = first[hashAt(p)];
    next[p] = head;
    head = static_cast<uint32_t>(p);
  }
  return parse(data, [&](size_t i, size_t window, size_t& d, size_t& b) {
    const size_t limit = std::min(size - i, kSdcMaxMatch);
    if (limit < 2) return;
    const uint8_t a0 = s[i], a1 = s[i + 1];
    const uint16_t pair = pairAt(i);
    // Length of the run of a0 the input continues with (1 when it is not a run).
    size_t run = 1;
    if (a1 == a0)
      while (run < limit && s[i + run] == a0) ++run;
    uint32_t& head = first[hashAt(i)];
    const size_t start = i - window;
    if (head < start) {
      // The chain holds every position of the hash in order, so when the window starts on the
      // pair (always, inside a long run) the walk to it can be skipped.
      if (pairAt(start) == pair)
        head = static_cast<uint32_t>(start);
      else
        while (head < start) head = next[head];
    }
    // Candidates lie in [start, i - 2]; a candidate at p is at distance i - p.
    for (size_t p = head; p + 2 <= i;) {
      const size_t c = i - p;
      if (c <= d) break;
      if (pairAt(p) != pair) {
        p = next[p];
        continue;
      }
      const size_t cap = std::min(c, limit);
      size_t k;
      if (i + 2 + 16 <= size) {
        // Two words cover every length up to the longest match (little-endian host).
        static_assert(kSdcMaxMatch <= 2 + 16);
        const uint64_t x = word(s + i + 2) ^ word(s + p + 2);
        if (x != 0) {
          k = 2 + static_cast<size_t>(__builtin_ctzll(x)) / 8;
        } else {
          const uint64_t y = word(s + i + 10) ^ word(s + p + 10);
          k = y != 0 ? 10 + static_cast<size_t>(__builtin_ctzll(y)) / 8 : 18;
        }
        k = std::min(k, cap);
      } else {
        k = 2;
        while (k < cap && s[i + k] == s[p + k]) ++k;
      }
      if (k > d) {
        d = k;
        b = c;
        if (k == limit) break;
      }
      if (k == run && run < limit && d >= run) {
        // Inside a longer run of a0 every candidate gives `run` bytes and the search moves on
        // by `run`, until the run has at most `run` bytes left: go there at once. Candidates
        // at or after i - d cannot be longer, so the run is followed no further than that.
        const size_t bound = i - d + run;
        const size_t e = runEnd(p + run, bound, a0);
        if (e >= bound) break;
        // The last candidate the run gives `run` bytes at is p + j * run with j the largest
        // such that fewer than `run` bytes follow; it heads the walk only while it is still a
        // position of the pair, so one before it is taken when it is the run's last byte.
        size_t to = p + divideSmall(e - p - 1, run) * run;
        if (to + 1 == e) to -= run;
        if (to > p) {
          p = to;
          continue;
        }
      }
      const size_t to = p + k;
      if (to + 2 <= i && pairAt(to) == pair) {
        p = to;  // the pair goes on right after the match, as in runs of one byte
        continue;
      }
      do {
        p = next[p];
      } while (p < to);
    }
  });
}

std::vector<uint8_t> sdcWrite(std::span<const uint8_t> items, uint32_t seed, uint32_t decodedSize) {
  std::vector<uint8_t> out(kSdcHeaderSize + items.size());
  std::memcpy(out.data(), kSignature, sizeof kSignature);
  storeU32le(out.data() + 0x10, seed);
  storeU32le(out.data() + 0x14, static_cast<uint32_t>(items.size()));
  storeU32le(out.data() + 0x18, decodedSize);
  uint8_t* stored = out.data() + kSdcHeaderSize;
  {
    GeneratorSession g(seed);
    g.fillBytes(stored, items.size());
  }
  uint32_t sum = 0;
  uint8_t x = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const uint8_t v = static_cast<uint8_t>(items[i] + stored[i]);
    stored[i] = v;
    sum += v;
    x ^= v;
  }
  out[0x1C] = static_cast<uint8_t>(sum);
  out[0x1D] = static_cast<uint8_t>(sum >> 8);
  out[0x1E] = x;
  out[0x1F] = 0;
  return out;
}

std::optional<std::vector<uint8_t>> sdcEncode(std::span<const uint8_t> data, uint32_t seed,
                                              std::string* error) {
  if (data.size() > kSdcMaxInput) {
    if (error) *error = "input of " + std::to_string(data.size()) + " bytes is too large";
    return std::nullopt;
  }
  std::vector<uint8_t> container =
      sdcWrite(sdcCompress(data), seed, static_cast<uint32_t>(data.size()));
  if (!sdcVerify(container, data)) {
    if (error) *error = "the encoded data does not decode to the input";
    return std::nullopt;
  }
  return container;
}

}  // namespace orv
