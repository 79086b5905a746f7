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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/byte_reader.h"
#include "files/random.h"
#include "files/sdc.h"

namespace orv {

namespace {

constexpr uint8_t kSignature[16] = {'S', 'D', 'C', ' ', 'F', 'O', 'R', 'M',
                                    'A', 'T', ' ', '1', '.', '0', '0', 0};

// x / n for n in [1, kSdcMaxMatch] and x below 2^16 by a multiply, exact in that range:
// ceil(2^32 / n) errs by less than n / 2^32 per unit of x, and x * n^2 < 2^32.
constexpr auto kReciprocals = [] {
  std::array<uint64_t, kSdcMaxMatch + 1> r{};
  for (uint64_t n = 1; n <= kSdcMaxMatch; ++n) r[n] = ((uint64_t{1} << 32) + n - 1) / n;
  return r;
}();
inline size_t divideSmall(size_t x, size_t n) { return (x * kReciprocals[n]) >> 32; }

inline uint64_t word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Masks of the positions holding the searched pair and of those holding its first three
// bytes, 64 positions at a time.
class MaskMaker {
 public:
  MaskMaker(const uint8_t* pattern, bool three) : three_(three) {
#if defined(__SSE2__)
    for (int j = 0; j < 3; ++j) byte_[j] = _mm_set1_epi8(static_cast<char>(pattern[j]));
#else
    for (int j = 0; j < 3; ++j) byte_[j] = pattern[j];
#endif
  }
  // Bit j of `pairs`: q[j], q[j + 1] hold the pair; of `three`: also q[j + 2] holds the third
  // byte (always 0 when the match may not be longer than two). Reads q[0..65].
  void make(const uint8_t* q, uint64_t& pairs, uint64_t& three) const {
    pairs = 0;
    three = 0;
#if defined(__SSE2__)
    for (int c = 0; c < 4; ++c) {
      auto at = [&](int j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * c + j));
        return _mm_cmpeq_epi8(v, byte_[j]);
      };
      const __m128i pair = _mm_and_si128(at(0), at(1));
      const auto p = static_cast<uint32_t>(_mm_movemask_epi8(pair));
      const auto t = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(pair, at(2))));
      pairs |= uint64_t{p} << (16 * c);
      three |= uint64_t{t} << (16 * c);
    }
#else
    for (int j = 0; j < 64; ++j) {
      const bool pair = q[j] == byte_[0] && q[j + 1] == byte_[1];
      pairs |= uint64_t{pair} << j;
      three |= uint64_t{pair && q[j + 2] == byte_[2]} << j;
    }
#endif
    if (!three_) three = 0;
  }

 private:
  bool three_;
#if defined(__SSE2__)
  __m128i byte_[3];
#else
  uint8_t byte_[3];
#endif
};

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
  // search on by one, as a mismatch does. So the search walks, far to near, the positions of
  // the window holding the same two bytes, taken 64 at a time as a bit mask (bit j: position
  // from + j). From a candidate matching exactly two bytes the walk moves on by two, which
  // over a mask is: every other position of each run of consecutive candidates, counted from
  // the run's start. So only candidates matching at least three bytes are looked at one by
  // one. The search stops once no later candidate can be strictly longer.
  const size_t size = data.size();
  if (size < 3) return sdcCompressReference(data);
  // A private copy with room behind it, so a mask or a match length can read past the end;
  // what lies there never counts, as lengths are capped by the input left.
  constexpr size_t kPadding = 128;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size + kPadding]);
  std::memcpy(copy.get(), data.data(), size);
  std::memset(copy.get() + size, 0, kPadding);
  const uint8_t* s = copy.get();
  // The first position in [e, bound) not holding `byte`, or bound; eight bytes at a time, as
  // runs of zeros are long in the areas the engine saves.
  auto runEnd = [s](size_t e, size_t bound, uint8_t byte) {
    const uint64_t pattern = 0x0101010101010101ull * byte;
    for (; e + 8 <= bound; e += 8) {
      const uint64_t x = word(s + e);
      if (x != pattern)
        return e + static_cast<size_t>(__builtin_ctzll(x ^ pattern)) / 8;  // little-endian host
    }
    while (e < bound && s[e] == byte) ++e;
    return e;
  };
  auto below = [](size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; };
  constexpr uint64_t kEvenBits = 0x5555555555555555ull;
  return parse(data, [&](size_t i, size_t window, size_t& d, size_t& b) {
    const size_t limit = std::min(size - i, kSdcMaxMatch);
    if (limit < 2) return;
    const uint8_t a0 = s[i];
    // Length of the run of a0 the input continues with (1 when it is not a run).
    size_t run = 1;
    while (run < limit && s[i + run] == a0) ++run;
    const MaskMaker masks(s + i, limit >= 3);
    // Candidates lie in [i - window, i - 2]; a candidate at p is at distance i - p. Those
    // matching three bytes, in `three`, lie at distances of three or more.
    const size_t last = i - 2;
    size_t from = i - window;
    uint64_t pairs, three, passed = 0;  // passed: positions of the word the walk has left
    masks.make(s + from, pairs, three);
    for (;;) {
      // The walk ends at distance max(d, 1), as no candidate nearer can be strictly longer.
      const size_t end = i - std::max<size_t>(d, 1);
      if (from >= end) return;
      const uint64_t live = pairs & ~passed & below(end - from);
      const uint64_t runStarts = live & ~(live << 1);
      // Adding a run's lowest bit clears the run: what survives are the runs starting on an
      // odd bit.
      const uint64_t oddRuns = live & (live + (runStarts & kEvenBits));
      const uint64_t visited = ((live & ~oddRuns) & kEvenBits) | (oddRuns & ~kEvenBits);
      if (visited != 0 && d < 2) {
        d = 2;
        b = i - (from + static_cast<size_t>(__builtin_ctzll(visited)));
        if (limit == 2) return;
      }
      const uint64_t longer = visited & three & below(last - from);
      if (longer == 0) {
        // A candidate on the word's last bit moves the walk past the next word's first.
        passed = visited >> 63;
        from += 64;
        if (from > last) return;
        masks.make(s + from, pairs, three);
        continue;
      }
      const size_t p = from + static_cast<size_t>(__builtin_ctzll(longer));
      const size_t c = i - p;
      // Two words cover every length up to the longest match (little-endian host).
      static_assert(kSdcMaxMatch <= 2 + 16);
      size_t k;
      const uint64_t x = word(s + i + 2) ^ word(s + p + 2);
      if (x != 0) {
        k = 2 + static_cast<size_t>(__builtin_ctzll(x)) / 8;
      } else {
        const uint64_t y = word(s + i + 10) ^ word(s + p + 10);
        k = y != 0 ? 10 + static_cast<size_t>(__builtin_ctzll(y)) / 8 : 18;
      }
      k = std::min({k, c, limit});
      if (k > d) {
        d = k;
        b = c;
        if (k == limit) return;
      }
      size_t to = p + k;
      if (k == run && run < limit && d >= run) {
        // Inside a longer run of a0 every candidate gives `run` bytes and the search moves on
        // by `run`, until the run has at most `run` bytes left: go there at once. Candidates
        // at or after i - d cannot be longer, so the run is followed no further than that.
        const size_t bound = i - d + run;
        const size_t e = runEnd(p + run, bound, a0);
        if (e >= bound) return;
        // The last candidate the run gives `run` bytes at is p + j * run with j the largest
        // such that fewer than `run` bytes follow; it heads the walk only while it is still a
        // position of the pair, so one before it is taken when it is the run's last byte.
        size_t t = p + divideSmall(e - p - 1, run) * run;
        if (t + 1 == e) t -= run;
        if (t > p) to = t;
      }
      if (to > last) return;
      if (to - from < 64) {
        passed = below(to - from);
      } else {
        from = to;
        masks.make(s + from, pairs, three);
        passed = 0;
      }
    }
  });
}

std::vector<uint8_t> sdcWrite(std::span<const uint8_t> items, uint32_t seed, uint32_t decodedSize) {
  std::vector<uint8_t> out(kSdcHeaderSize + items.size());
  std::memcpy(out.data(), kSignature, sizeof kSignature);
  storeU32le(out.data() + 0x10, seed);
  storeU32le(out.data() + 0x14, static_cast<uint32_t>(items.size()));
  storeU32le(out.data() + 0x18, decodedSize);
  uint32_t sum = 0;
  uint8_t x = 0;
  {
    GeneratorSession g(seed);
    uint8_t* stored = out.data() + kSdcHeaderSize;
    for (size_t i = 0; i < items.size(); ++i) {
      const uint8_t v = static_cast<uint8_t>(items[i] + g.nextByte());
      stored[i] = v;
      sum += v;
      x ^= v;
    }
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
