#include "files/sdc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/byte_reader.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(size_t n, uint32_t seed, unsigned range = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng() % range);
  return b;
}

Bytes encode(const Bytes& data, uint32_t seed = 7) {
  std::optional<Bytes> c = sdcEncode(data, seed);
  EXPECT_TRUE(c.has_value());
  return c.value_or(Bytes{});
}

TEST(Sdc, TwentyEqualBytesGiveTheEngineBytesForASeed) {
  const Bytes expected = {'S',  'D',  'C',  ' ',  'F',  'O',  'R',  'M',  'A',  'T',  ' ',
                          '1',  '.',  '0',  '0',  0,    0xD2, 0x04, 0,    0,    0x0B, 0,
                          0,    0,    0x14, 0,    0,    0,    0x5C, 0x04, 0xDC, 0,    0x15,
                          0xAB, 0x2B, 0x92, 0x1B, 0x07, 0x0B, 0x90, 0xF7, 0xC3, 0x68};
  const Bytes plain(20, 'A');
  EXPECT_EQ(encode(plain, 1234), expected);
  EXPECT_EQ(sdcDecode(expected, 1 << 20, nullptr), plain);
}

// The items of the greedy parse, before scrambling, on inputs whose parse is known.
TEST(Sdc, ParseGivesTheKnownItems) {
  Bytes distinct(129);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i * 37);
  Bytes run128 = {0x7F};
  run128.insert(run128.end(), distinct.begin(), distinct.begin() + 128);
  Bytes run129 = run128;
  run129.insert(run129.end(), {0x00, distinct[128]});

  // A repeat 600 bytes back is out of reach; one 512 back is taken. No pair of bytes repeats
  // before it, so nothing else matches.
  Bytes unique;
  std::vector<bool> seen(65536);
  for (std::mt19937 rng(3); unique.size() < 600;) {
    uint8_t v = static_cast<uint8_t>(rng());
    if (!unique.empty() && seen[unique.back() << 8 | v]) continue;
    if (!unique.empty()) seen[unique.back() << 8 | v] = true;
    unique.push_back(v);
  }
  Bytes far = unique;
  far.insert(far.end(), unique.begin(), unique.begin() + 5);
  Bytes near(unique.begin(), unique.begin() + 512);
  near.insert(near.end(), unique.begin(), unique.begin() + 5);

  struct Case {
    const char* name;
    Bytes plain;
    Bytes items;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one byte", {9}, {0x00, 9}},
      {"two equal bytes stay literal", {5, 5}, {0x01, 5, 5}},
      {"128 distinct bytes", Bytes(distinct.begin(), distinct.begin() + 128), run128},
      {"the 129th starts a new run", distinct, run129},
      {"twenty equal bytes",
       Bytes(20, 'x'),
       {0x01, 'x', 'x', 0x80, 0x00, 0x90, 0x02, 0xB0, 0x06, 0x90, 0x0E}},
      // After the 3-byte match 8 back the search skips past the 4-byte one 7 back.
      {"the search skips by the match length",
       bytesOf("aaaaXqrsaaaXZ"),
       {0x01, 'a', 'a', 0x80, 0x00, 0x03, 'X', 'q', 'r', 's', 0x88, 0x06, 0x01, 'X', 'Z'}},
      {"a repeat 600 back stays literal", far, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes items = sdcCompress(c.plain);
    EXPECT_EQ(items, sdcCompressReference(c.plain));
    if (std::string(c.name) == "a repeat 600 back stays literal") {
      for (size_t i = 0; i < items.size(); i += items[i] + 2) ASSERT_LT(items[i], 0x80);
      continue;
    }
    EXPECT_EQ(items, c.items);
  }
  // Literal runs of 128 over the 512 bytes, then one match of 5 bytes at distance 512:
  // 0x80 + 3 * 8 + 510 / 256, 510 % 256.
  Bytes nearItems;
  for (size_t i = 0; i < 512; i += 128) {
    nearItems.push_back(0x7F);
    nearItems.insert(nearItems.end(), near.begin() + static_cast<ptrdiff_t>(i),
                     near.begin() + static_cast<ptrdiff_t>(i + 128));
  }
  nearItems.insert(nearItems.end(), {0x99, 0xFE});
  EXPECT_EQ(sdcCompress(near), nearItems);
}

// Inputs of many shapes: both searches agree, the container fits the bound and decodes back.
TEST(Sdc, RoundTripsAndBothSearchesAgree) {
  std::vector<Bytes> inputs;
  inputs.push_back(randomBytes(5000, 1));
  inputs.push_back(randomBytes(5000, 2, 3));
  inputs.push_back(randomBytes(5000, 3, 2));
  inputs.push_back(Bytes(4096, 0));
  std::string text;
  std::mt19937 rng(4);
  static const char* words[] = {"rain ", "falls ", "on ", "the ", "old ", "station ", "\r\n"};
  while (text.size() < 20000) text += words[rng() % 7];
  inputs.push_back(bytesOf(text));
  Bytes area(1 << 14, 0);  // sparse counters and flags, as a global area holds
  for (size_t i = 0; i < area.size(); i += 4 + rng() % 60) area[i] = static_cast<uint8_t>(rng());
  inputs.push_back(area);
  for (size_t n : {3u, 17u, 18u, 127u, 128u, 129u, 255u, 256u, 257u, 513u})
    inputs.push_back(randomBytes(n, static_cast<uint32_t>(n), 4));
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    EXPECT_EQ(sdcCompress(in), sdcCompressReference(in));
    Bytes c = encode(in, static_cast<uint32_t>(in.size()));
    EXPECT_LE(c.size(), sdcContainerBound(in.size()));
    EXPECT_TRUE(sdcVerify(c, in));
    std::string error;
    EXPECT_EQ(sdcDecode(c, in.size(), &error), in) << error;
  }
}

// Runs of one byte broken by a few others, where the fast search jumps along runs.
TEST(Sdc, BothSearchesAgreeOnSparseRuns) {
  for (size_t n = 3; n < 700; n += 37) {
    for (uint32_t seed = 0; seed < 20; ++seed) {
      std::mt19937 rng(seed);
      Bytes in(n);
      for (uint8_t& v : in) v = rng() % 4 == 0 ? static_cast<uint8_t>(rng() % 3) : 0;
      ASSERT_EQ(sdcCompress(in), sdcCompressReference(in)) << n << " " << seed;
    }
  }
  const Bytes jumpsOntoARunEnd = {0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 2};
  EXPECT_EQ(sdcCompress(jumpsOntoARunEnd), sdcCompressReference(jumpsOntoARunEnd));
}

// Patterns that repeat within a match's reach, plain and with a byte changed here and there:
// where a candidate's match covers later candidates and the walk must pass over exactly those.
TEST(Sdc, BothSearchesAgreeOnPeriodicInput) {
  std::mt19937 rng(9);
  for (size_t period = 1; period <= 20; ++period) {
    for (uint32_t alphabet : {2u, 3u, 256u}) {
      Bytes unit(period);
      for (uint8_t& v : unit) v = static_cast<uint8_t>(rng() % alphabet);
      for (uint32_t noise : {0u, 7u, 40u}) {
        Bytes in(1500 + rng() % 200);
        for (size_t j = 0; j < in.size(); ++j)
          in[j] = noise && rng() % noise == 0 ? static_cast<uint8_t>(rng() % alphabet)
                                              : unit[j % period];
        ASSERT_EQ(sdcCompress(in), sdcCompressReference(in))
            << "period " << period << " alphabet " << alphabet << " noise " << noise;
      }
    }
  }
}

TEST(Sdc, EmptySourceGivesAHeaderOnlyContainer) {
  Bytes c = encode({});
  EXPECT_EQ(c.size(), kSdcHeaderSize);
  Bytes dest;
  EXPECT_EQ(sdcDecodeInto(c, dest, nullptr), std::optional<size_t>(0));
}

TEST(Sdc, ContainerBoundHoldsForTheWorstParse) {
  // One fresh literal before each two-byte match costs four bytes for three, the worst ratio;
  // the fresh bytes cycle slower than the window, so none of them starts a match.
  Bytes in;
  for (unsigned k = 0; in.size() < 3000; ++k) {
    unsigned fresh = k % 200;
    in.insert(in.end(), {static_cast<uint8_t>(fresh < 'a' ? fresh : fresh + 2), 'a', 'b'});
  }
  for (size_t n : {0u, 1u, 2u, 5u, 31u, 32u, 3000u}) {
    Bytes part(in.begin(), in.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_LE(encode(part).size(), sdcContainerBound(n)) << n;
  }
  EXPECT_GT(encode(in).size(), kSdcHeaderSize + in.size() * 5 / 4);
  EXPECT_GT(encode(Bytes(5, 1)).size(), 2u * 5);  // twice the source length is too little
}

TEST(Sdc, VerifyRefusesAContainerOfOtherBytes) {
  const Bytes in = bytesOf("verification by decoding");
  Bytes c = encode(in);
  EXPECT_TRUE(sdcVerify(c, in));
  Bytes other = in;
  other[3] ^= 1;
  EXPECT_FALSE(sdcVerify(c, other));
  EXPECT_FALSE(sdcVerify(c, Bytes(in.begin(), in.end() - 1)));
  // Items that stop early decode to fewer bytes than the header promises.
  EXPECT_FALSE(sdcVerify(sdcWrite(Bytes{0x01, 'a', 'b'}, 1, 3), bytesOf("abc")));
}

// Every check of the reader, each on a container that passes all the others.
TEST(Sdc, DamagedContainersGiveAStatus) {
  const Bytes good = encode(bytesOf("a container to be damaged, a container to be damaged"), 42);
  auto with = [&](auto change) {
    Bytes c = good;
    change(c);
    return c;
  };
  auto items = [](Bytes i, uint32_t decoded) { return sdcWrite(i, 99, decoded); };
  struct Case {
    const char* name;
    Bytes data;
    const char* error;
  };
  const Case cases[] = {
      {"empty file", {}, "not an SDC file"},
      {"signature", with([](Bytes& c) { c[4] = 'f'; }), "not an SDC file"},
      {"signature terminator", with([](Bytes& c) { c[15] = ' '; }), "not an SDC file"},
      {"header cut short", Bytes(good.begin(), good.begin() + 0x1E), "header cut short"},
      {"data cut short", Bytes(good.begin(), good.end() - 1), "runs past"},
      {"compressed length too large", with([](Bytes& c) { c[0x17] = 0x80; }), "runs past"},
      {"one data byte altered", with([](Bytes& c) { c[0x25] ^= 0x10; }), "sum"},
      {"sum", with([](Bytes& c) { c[0x1D] ^= 1; }), "sum"},
      {"same sum, other XOR", with([](Bytes& c) {
         // +1 on an even byte flips bit 0 only; -1 on another even byte flips more.
         std::vector<size_t> even;
         for (size_t i = kSdcHeaderSize; i < c.size(); ++i)
           if (c[i] % 2 == 0 && c[i] != 0) even.push_back(i);
         ASSERT_GE(even.size(), 2u);
         ++c[even[0]];
         --c[even[1]];
       }),
       "XOR"},
      {"XOR high byte", with([](Bytes& c) { c[0x1F] = 1; }), "XOR"},
      {"decoded length over the destination", with([](Bytes& c) { c[0x19] = 0x10; }), "exceeds"},
      {"literal run cut short", items({0x05, 1, 2}, 6), "literal run cut short"},
      {"literal run past the decoded length", items({0x02, 1, 2, 3}, 2),
       "exceeds the decoded length"},
      {"match cut short", items({0x01, 1, 2, 0x80}, 4), "match cut short"},
      {"match before the output", items({0x01, 1, 2, 0x80, 0x01}, 5), "before the start"},
      {"match past the decoded length", items({0x01, 1, 2, 0x98, 0x00}, 6),
       "exceeds the decoded length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dest(64);
    std::string error;
    EXPECT_FALSE(sdcDecodeInto(c.data, dest, &error).has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(sdcDecode(c.data, 64, nullptr).has_value());
  }
}

TEST(Sdc, ItemsEndingEarlyGiveTheBytesWritten) {
  Bytes dest(10);
  EXPECT_EQ(sdcDecodeInto(sdcWrite(Bytes{0x01, 'a', 'b'}, 5, 10), dest, nullptr),
            std::optional<size_t>(2));
  EXPECT_EQ(sdcDecode(sdcWrite(Bytes{0x01, 'a', 'b', 0xB0, 0x00}, 5, 10), 10, nullptr),
            bytesOf("ababababab"));
}

}  // namespace
}  // namespace orv
