/*
 * Checks the DSC container codec: its pseudo-random generator, header reading, the encoder and
 * tokenizer, and two decoders that must agree. Most tests build files with dscEncode, or with
 * dscWrite from hand-made tokens and code lengths. They then pass the files through decodeBoth,
 * which runs the fast decoder and the reference tree walk on the same bytes and compares outcome,
 * length and content. Tokens below 256 are literal bytes; a symbol s of 256 or more copies s - 256
 * + 2 bytes from offset + 2 back, so symbol 511 copies 257 bytes and offset 4095 reaches 4,097
 * back. Damaged files are checked for the error text the decoder gives.
 */
#include "files/dsc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "base/byte_reader.h"
#include "files/random.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Decodes with both decoders and requires them to agree; returns the result of the fast one.
std::optional<Bytes> decodeBoth(const Bytes& file, std::string* error = nullptr) {
  DscHeader h;
  // A header that cannot be read leaves both buffers empty, and both decoders still run on the
  // file. Otherwise the claimed size is capped at 65,536, so a damaged header claiming up to
  // 0xFFFFFFFF bytes cannot make the test allocate that much.
  size_t size = readDscHeader(file, h) ? std::min<size_t>(h.decodedSize, 1 << 16) : 0;
  Bytes fast(size), plain(size);
  std::string e1, e2;
  std::optional<size_t> a = dscDecodeInto(file, fast, &e1);
  std::optional<size_t> b = dscDecodeReference(file, plain, &e2);
  // Success or failure must match; the two error texts are printed only when they differ.
  EXPECT_EQ(a.has_value(), b.has_value()) << e1 << " / " << e2;
  // Only the fast decoder's error is handed back, so callers match messages against its wording.
  if (error) *error = e1;
  if (!a || !b) return std::nullopt;
  EXPECT_EQ(*a, *b);
  // Each decoder reports how many bytes it produced, which can be fewer than the buffer holds, as
  // when 10 bytes are claimed and 4 produced; both buffers are trimmed before the comparison.
  fast.resize(*a);
  plain.resize(*b);
  EXPECT_EQ(fast, plain);
  return fast;
}

TEST(RandomGenerator, FirstOutputsArePinned) {
  RandomGenerator g;
  g.seed(12345);
  // Fixed first outputs for seed 12345; any change to the generator's arithmetic or seeding makes
  // this fail.
  const uint16_t expected[] = {13010, 26075, 15616, 24116, 25015, 29630, 30354, 16105};
  for (uint16_t e : expected) EXPECT_EQ(g.next(), e);
  // With seed 0 the first draw is 0 but the second is 1, so a zero seed does not keep the
  // generator at zero.
  g.seed(0);
  EXPECT_EQ(g.next(), 0);
  EXPECT_EQ(g.next(), 1);
  EXPECT_EQ(g.next(), 7257);
  EXPECT_EQ(g.next(), 17241);
}

TEST(RandomGenerator, FillBytesGivesTheDrawsInOrder) {
  // The interleaved fill must give nextByte()'s bytes and leave the same state, for every
  // length around its four-draw steps.
  for (uint32_t seed : {0u, 1u, 0xFFFFu, 0xDEADBEEFu}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{8}, size_t{17},
                     size_t{1000}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " length " + std::to_string(n));
      RandomGenerator one, many;
      one.seed(seed);
      many.seed(seed);
      std::vector<uint8_t> expected(n), got(n);
      for (uint8_t& b : expected) b = one.nextByte();
      many.fillBytes(got.data(), n);
      EXPECT_EQ(got, expected);
      // Equal state after the fill means the draws that follow also line up, which covers lengths
      // that are not a multiple of four.
      EXPECT_EQ(many.state(), one.state());
    }
  }
}

TEST(RandomGenerator, SessionsOnManyThreadsDrawWholeSequences) {
  // Each session re-seeds under the lock, so concurrent users never see each other's draws.
  auto sequence = [](uint32_t seed) {
    // Each call opens its own session with the given seed and takes 64 draws from it.
    GeneratorSession s(seed);
    std::vector<uint16_t> v;
    for (int i = 0; i < 64; ++i) v.push_back(s.next());
    return v;
  };
  const std::vector<uint16_t> expected = sequence(777);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (sequence(777) != expected) ++mismatches;
        // A sequence with another seed, thrown away, only to interleave other sessions with the
        // checked ones.
        sequence(static_cast<uint32_t>(t * 1000 + i));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(Dsc, SignatureNeedsItsTerminator) {
  Bytes file = dscEncode(bytesOf("hello"), 1);
  EXPECT_TRUE(looksLikeDsc(file));
  // Byte 15 belongs to the signature: replacing it, or cutting the file to its first 15 bytes,
  // makes looksLikeDsc refuse.
  file[15] = ' ';
  EXPECT_FALSE(looksLikeDsc(file));
  EXPECT_FALSE(looksLikeDsc(Bytes(file.begin(), file.begin() + 15)));
}

TEST(Dsc, MatchesCopyFromTwoBackAndOverlap) {
  struct Case {
    const char* what;
    std::vector<DscToken> tokens;
    std::string expected;
  };
  // Traces: 'a' 'b' then 256 copies 2 bytes from 2 back, giving abab; 259 copies 5 bytes from 2
  // back, reading bytes it is still writing, giving ababa. The last two cases get their tokens and
  // text in the loop below.
  const std::vector<Case> cases = {
      {"symbol 256, offset 0", {{'a', 0}, {'b', 0}, {256, 0}}, "abab"},
      {"symbol 259 overlaps",
       {{'a', 0}, {'b', 0}, {259, 0}},
       "ab"
       "ababa"},
      {"symbol 511 copies 257", {{'a', 0}, {'b', 0}, {511, 0}}, ""},
      {"offset 4095 reaches 4097 back", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<DscToken> tokens = c.tokens;
    std::string expected = c.expected;
    // 257 bytes copied from two back repeat ab, so the copy ends on a.
    if (std::string(c.what) == "symbol 511 copies 257") {
      expected = "ab";
      for (int i = 0; i < 257; ++i) expected += "ab"[i % 2];
    } else if (tokens.empty()) {
      // 4,097 letters cycling A to Z, then a match with offset 4095 whose source is the very first
      // byte.
      for (int i = 0; i < 4097; ++i) {
        tokens.push_back({static_cast<uint16_t>('A' + i % 26), 0});
        expected += static_cast<char>('A' + i % 26);
      }
      tokens.push_back({256 + 3, 4095});  // 5 bytes from 4,097 back
      expected += expected.substr(0, 5);
    }
    // Code lengths come from the token counts, and the header claims exactly the expected size.
    std::array<uint8_t, kDscSymbols> lengths = dscLengthsFor(tokens);
    Bytes file = dscWrite(tokens, lengths, 99, static_cast<uint32_t>(expected.size()));
    std::optional<Bytes> out = decodeBoth(file);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(std::string(out->begin(), out->end()), expected) << c.what;
  }
}

TEST(Dsc, SymbolCountEndsDecodingAndGivesTheLength) {
  // The header claims 10 bytes, but the 3 symbols produce 4: the result is 4 bytes.
  std::vector<DscToken> tokens = {{'a', 0}, {'b', 0}, {256, 0}};
  Bytes file = dscWrite(tokens, dscLengthsFor(tokens), 5, 10);
  std::optional<Bytes> out = decodeBoth(file);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, bytesOf("abab"));
}

// Random bytes from a fixed-seed Mersenne Twister, so a failure repeats; only the low 8 bits of
// each draw are kept.
Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(Dsc, EncodeDecodeRoundTrips) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text +=
        "The quick brown fox " + std::to_string(i * 7919 % 1000) + " jumps over the lazy dog.\n";
  Bytes farRepeat = randomBytes(4097, 3);  // the same 300 bytes again exactly 4,097 later
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 300);
  Bytes sjis = bytesOf("\x83\x5c\x83\x74\x83\x67\x95\x5c");
  // Inputs cover the empty and one-byte edges, data with no repeats, a run longer than the
  // 257-byte longest match, a repeat at the farthest distance, repetitive text, and an 8-byte
  // sequence repeated 100 times.
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two equal bytes", {7, 7}},
      {"all literals", randomBytes(20000, 1)},
      {"long run", Bytes(5000, 0xAA)},
      {"distance 4097", farRepeat},
      {"text", bytesOf(text)},
      {"two-byte text",
       [&] {
         Bytes b;
         for (int i = 0; i < 100; ++i) b.insert(b.end(), sjis.begin(), sjis.end());
         return b;
       }()},
  };
  for (const auto& [name, input] : inputs) {
    // Seeds at both ends of the 32-bit range and one between; the header must carry the seed and
    // the size unchanged.
    for (uint32_t seed : {0u, 0xFFFFFFFFu, 1234u}) {
      Bytes file = dscEncode(input, seed);
      DscHeader h;
      ASSERT_TRUE(readDscHeader(file, h)) << name;
      EXPECT_EQ(h.seed, seed);
      EXPECT_EQ(h.decodedSize, input.size());
      std::optional<Bytes> out = decodeBoth(file);
      ASSERT_TRUE(out) << name;
      EXPECT_EQ(*out, input) << name;
      std::string error;
      // The public decoder gets a limit equal to the input size, so a limit of exactly the decoded
      // size must be accepted.
      std::optional<Bytes> viaApi = dscDecode(file, input.size(), &error);
      ASSERT_TRUE(viaApi) << name << ": " << error;
      EXPECT_EQ(*viaApi, input);
    }
  }
}

TEST(Dsc, EncoderUsesTheLongestMatchAndTheFarthestDistance) {
  Bytes farRepeat = randomBytes(4097, 3);
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 300);
  bool far = false, longest = false;
  // A repeat 4,097 bytes back must be coded with offset 4095, the farthest the format reaches.
  for (const DscToken& t : dscTokenize(farRepeat)) far |= t.symbol >= 256 && t.offset == 4095;
  // A run of 1,000 equal bytes must use symbol 511, the 257-byte longest match, at least once.
  for (const DscToken& t : dscTokenize(Bytes(1000, 1))) longest |= t.symbol == 511;
  EXPECT_TRUE(far);
  EXPECT_TRUE(longest);
}

TEST(Dsc, CodesOfEveryLengthDecode) {
  // A chain code: symbol j < 254 has length j + 1; symbols 254 and 511 share the length 255.
  std::array<uint8_t, kDscSymbols> lengths{};
  // Kraft sum: 2^-1 + ... + 2^-254 = 1 - 2^-254, and the two length-255 codes add 2 x 2^-255 =
  // 2^-254. The code is therefore exactly complete and reaches the longest length a uint8_t holds.
  for (int j = 0; j < 254; ++j) lengths[j] = static_cast<uint8_t>(j + 1);
  lengths[254] = 255;
  lengths[511] = 255;
  std::vector<DscToken> tokens;
  std::string expected;
  for (int j = 0; j < 255; ++j) {
    tokens.push_back({static_cast<uint16_t>(j), 0});
    expected += static_cast<char>(j);
  }
  tokens.push_back({511, 100});  // 257 bytes from 102 back
  // Each copied byte is read 102 places back in the growing text, so a copy that overlaps its own
  // output is rebuilt as well.
  for (int i = 0; i < 257; ++i) expected += expected[expected.size() - 102];
  Bytes file = dscWrite(tokens, lengths, 4242, static_cast<uint32_t>(expected.size()));
  // The header must carry the hand-made lengths, not lengths recomputed from the tokens.
  EXPECT_EQ(dscCodeLengths(file), lengths);
  std::optional<Bytes> out = decodeBoth(file);
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->begin(), out->end()), expected);
}

// Builds a container from raw code lengths and stream bytes.
Bytes rawContainer(const std::array<uint8_t, kDscSymbols>& lengths, uint32_t decodedSize,
                   uint32_t symbols, const Bytes& stream) {
  // dscWrite with no tokens gives just the header. The symbol count at 0x18 is then overwritten
  // and the stream appended as given, so any bit pattern can be fed to the decoders.
  Bytes file = dscWrite({}, lengths, 77, decodedSize);
  storeU32le(file.data() + 0x18, symbols);
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

TEST(Dsc, DamagedInputIsRefused) {
  std::array<uint8_t, kDscSymbols> two{};  // 'a' = 0, 'b' = 10, symbol 256 = 11
  two['a'] = 1;
  two['b'] = 2;
  two[256] = 2;
  std::array<uint8_t, kDscSymbols> oversubscribed{};
  // Three 1-bit codes, where only two exist.
  oversubscribed[1] = oversubscribed[2] = oversubscribed[3] = 1;
  std::array<uint8_t, kDscSymbols> wide{};  // 1,024 open nodes at depth 10
  for (int s = 0; s < 300; ++s) wide[s] = 10;
  std::array<uint8_t, kDscSymbols> incomplete{};
  incomplete['a'] = 2;
  std::array<uint8_t, kDscSymbols> deep{};
  deep[0] = 200;  // a single code of length 200 needs 400 nodes; two such need more
  deep[1] = 255;
  deep[2] = 255;
  deep[3] = 250;
  deep[4] = 240;
  deep[5] = 230;
  struct Case {
    const char* what;
    Bytes file;
    const char* error;
  };
  Bytes valid = dscEncode(bytesOf("abcabcabcabc"), 3);
  // Streams are read from the high bit down. With two, 0x5C is 0, 10, 11, then 00: 'a', 'b', a
  // match, and the offset runs out. 0x60 0x00 is 0, 11, then zero bits: a match 2 back after only
  // 1 byte. Wide and deep are not oversubscribed (300 x 2^-10 < 1), yet both fail the node limit.
  const std::vector<Case> cases = {
      {"header cut short", Bytes(valid.begin(), valid.begin() + 0x100), "cut short"},
      {"no codes", rawContainer({}, 4, 1, {0}), "no symbol"},
      {"oversubscribed", rawContainer(oversubscribed, 4, 1, {0}), "too many codes"},
      {"too wide", rawContainer(wide, 4, 1, {0}), "1023 nodes"},
      {"too deep", rawContainer(deep, 4, 1, {0}), "1023 nodes"},
      // 'a' 'b' then the stream stops.
      {"stream ends", rawContainer(two, 10, 8, {0x40}), "ends early"},
      {"stream ends in offset", rawContainer(two, 4, 3, {0x5C}), "ends early"},
      // 'a' then a match two back: before the start.
      {"match before start", rawContainer(two, 4, 2, {0x60, 0x00}), "before the start"},
      // 'a' 'a' 'a' into a 2-byte output.
      {"output overflow", rawContainer(two, 2, 3, {0x00}), "exceeds the decoded size"},
      // Bits 1 lead to a position no code owns.
      {"code outside the table", rawContainer(incomplete, 4, 1, {0xFF}), "not in the table"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(decodeBoth(c.file, &error)) << c.what;
    // The message is checked only against the fast decoder's text, which decodeBoth hands back.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // dscDecode with a 1 MiB limit must refuse too, so the damage alone causes the failure.
    EXPECT_FALSE(dscDecode(c.file, 1 << 20, &error)) << c.what;
  }
}

TEST(Dsc, HugeClaimedSizeIsRefusedBeforeAllocating) {
  Bytes file = dscEncode(bytesOf("abc"), 1);
  // 0x14 holds the decoded size; 0xFFFFFFFF is far above the 131,072-byte limit passed below.
  storeU32le(file.data() + 0x14, 0xFFFFFFFF);
  std::string error;
  EXPECT_FALSE(dscDecode(file, 131072, &error));
  EXPECT_NE(error.find("exceeds the limit"), std::string::npos) << error;
}

TEST(Dsc, FastDecoderAgreesWithTreeWalkOnRandomCodes) {
  // Skewed symbol frequencies give codes from 1 bit to well past the 12-bit table, so pairs,
  // single entries and the tree walk past the table all take turns.
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<DscToken> tokens;
    size_t produced = 0;
    // 1 to 3,000 tokens per round.
    int n = 1 + static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) {
      uint32_t r = rng();
      // One symbol in seven is a match. Shifting a draw right by a random 0 to 31 bits makes small
      // values far more common, so frequencies are skewed and code lengths spread widely.
      uint16_t symbol = static_cast<uint16_t>((r % 7 == 0) ? 256 + (rng() >> (rng() % 32)) % 256
                                                           : (rng() >> (rng() % 32)) % 256);
      uint16_t offset = 0;
      if (symbol >= 256) {
        // No match until two bytes exist. Offsets stay below produced - 1, so the distance offset
        // + 2 never reaches before the start, and they also stay below 4096.
        if (produced < 2)
          symbol = 'x';
        else
          offset = static_cast<uint16_t>(rng() % std::min<size_t>(produced - 1, 4096));
      }
      tokens.push_back({symbol, offset});
      // A literal adds 1 byte, a match s - 256 + 2.
      produced += symbol < 256 ? 1 : symbol - 256 + 2;
    }
    // A code length limit of 9 to 28 bits for dscLengthsFor.
    unsigned maxLength = 9 + rng() % 20;
    Bytes file =
        dscWrite(tokens, dscLengthsFor(tokens, maxLength), rng(), static_cast<uint32_t>(produced));
    std::optional<Bytes> out = decodeBoth(file);
    ASSERT_TRUE(out) << round;
    EXPECT_EQ(out->size(), produced);
  }
}

TEST(Dsc, FastDecoderAgreesWithTreeWalkOnDamagedFiles) {
  std::mt19937 rng(2024);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 17) + " of the script\n";
  Bytes base = dscEncode(bytesOf(text), 31337);
  // Each round applies 1 to 4 edits to the same valid file: a flipped bit, a random byte, or a cut
  // that never goes below the header size.
  for (int round = 0; round < 3000; ++round) {
    Bytes f = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % f.size();
      switch (rng() % 3) {
        case 0: f[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: f[at] = static_cast<uint8_t>(rng()); break;
        default: f.resize(std::max<size_t>(at, kDscHeaderSize)); break;
      }
    }
    // Only the agreement checks inside decodeBoth matter here; each damaged file may either decode
    // or be refused.
    decodeBoth(f);
  }
}

}  // namespace
}  // namespace orv
