// The save-file and database formats on their own: exact bytes, round trips and every check.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "files/random.h"
#include "files/sdc.h"
#include "platform/fake/fake_files.h"
#include "system/database.h"
#include "system/save_files.h"
#include "system/save_storage.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A deterministic byte pattern. The i >> 7 term makes each 128-byte block differ, so shifted or
// misplaced data shows up.
Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 7));
  return b;
}

// "n12" for ("n", 12).
std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, i);
  return text;
}

const LocalTime kTime{2024, 3, 2, 5, 13, 45, 59, 321};

// A plain save is a 64-byte header followed by the area unchanged. The name starts at byte 16, and
// zeros fill the rest up to byte 64.
TEST(SaveFileFormat, HeaderAndDataBytesWithProtectionOffAndOn) {
  const Bytes area = pattern(4096, 9);
  const Bytes plain = buildSaveFile(kTime, "hello", area, false);
  ASSERT_EQ(plain.size(), 64u + 4096u);
  const Bytes header{0xE8, 0x07, 3, 0, 2, 0, 5, 0, 13, 0, 45, 0, 59, 0, 0x41, 0x01};
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 16), header);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data()) + 16), "hello");
  EXPECT_EQ(Bytes(plain.begin() + 21, plain.begin() + 64), Bytes(43, 0));
  EXPECT_EQ(Bytes(plain.begin() + 64, plain.end()), area);

  // With protection, the header matches through byte 55 and the data differ. Each data byte is the
  // area byte plus the next generator byte, with the generator seeded with 321, the same number as
  // kTime's last field.
  const Bytes scrambled = buildSaveFile(kTime, "hello", area, true);
  ASSERT_EQ(scrambled.size(), plain.size());
  EXPECT_EQ(Bytes(scrambled.begin(), scrambled.begin() + 56),
            Bytes(plain.begin(), plain.begin() + 56));
  // The scramble as the format defines it, drawn from a private generator.
  RandomGenerator g;
  g.seed(321);
  uint8_t sum = 0, x = 0;
  for (size_t i = 0; i < area.size(); ++i) {
    const uint8_t s = static_cast<uint8_t>(area[i] + g.nextByte());
    ASSERT_EQ(scrambled[64 + i], s) << i;
    sum = static_cast<uint8_t>(sum + s);
    x ^= s;
  }
  // Byte 56 holds the sum mod 256 and byte 57 the XOR of the scrambled data bytes. Bytes 58 and 59
  // hold the next two generator bytes, and bytes 60 to 63 hold 1 as a 32-bit word.
  EXPECT_EQ(scrambled[56], sum);
  EXPECT_EQ(scrambled[57], x);
  EXPECT_EQ(scrambled[58], g.nextByte());
  EXPECT_EQ(scrambled[59], g.nextByte());
  EXPECT_EQ(Bytes(scrambled.begin() + 60, scrambled.begin() + 64), (Bytes{1, 0, 0, 0}));

  // Both forms load back to the original area when checked with their own protection setting.
  for (const auto& [file, protection] : {std::pair{plain, false}, std::pair{scrambled, true}}) {
    Bytes data;
    EXPECT_EQ(checkSaveFile(file, area.size(), protection, &data), kSaveUsable);
    EXPECT_EQ(data, area);
  }
}

TEST(SaveFileFormat, EveryCheckGivesItsResult) {
  const Bytes area = pattern(4096, 3);
  const Bytes good = buildSaveFile(kTime, "", area, true);
  // Copies the good file and applies one edit, so each case differs from it in a single place.
  auto changed = [&](auto edit) {
    Bytes b = good;
    edit(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    size_t areaSize;
    bool protection;
    SaveCheck expected;
  };
  // An empty file counts as absent. Any length other than 64 plus the area size is the wrong size;
  // for example, a 4160-byte file checked against 8192 expects 8256. With protection on, a changed
  // data byte, sum or XOR gives bad sums.
  const Case cases[] = {
      {"good", good, 4096, true, kSaveUsable},
      {"empty", {}, 4096, true, kSaveAbsent},
      {"one byte short", changed([](Bytes& b) { b.pop_back(); }), 4096, true, kSaveWrongSize},
      {"one byte long", changed([](Bytes& b) { b.push_back(0); }), 4096, true, kSaveWrongSize},
      {"header only", Bytes(good.begin(), good.begin() + 64), 4096, true, kSaveWrongSize},
      {"area grew", good, 8192, true, kSaveWrongSize},
      {"data byte changed", changed([](Bytes& b) { b[1000] ^= 0x10; }), 4096, true, kSaveBadSums},
      {"sum changed", changed([](Bytes& b) { ++b[56]; }), 4096, true, kSaveBadSums},
      {"xor changed", changed([](Bytes& b) { b[57] ^= 1; }), 4096, true, kSaveBadSums},
      // The check looks at neither the extra generator bytes nor the scramble flag.
      {"extra bytes", changed([](Bytes& b) { b[58] ^= 0xFF, b[60] = 0; }), 4096, true, kSaveUsable},
      {"unprotected check", changed([](Bytes& b) { b[1000] ^= 0x10; }), 4096, false, kSaveUsable},
      {"plain file, protection on",
       buildSaveFile(
           kTime, "",
           [] {
             // A plain file stores 0 in bytes 56 and 57, but this data sums and XORs to 1, so the
             // protected check refuses it.
             Bytes b(4096, 0);
             b[0] = 1;
             return b;
           }(),
           false),
       4096, true, kSaveBadSums},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkSaveFile(c.file, c.areaSize, c.protection, nullptr), c.expected) << c.what;
  // A plain file whose data sums and XORs to 0 passes the protected check.
  EXPECT_EQ(checkSaveFile(buildSaveFile(kTime, "", Bytes(4096, 0), false), 4096, true, nullptr),
            kSaveUsable);
}

// Slot numbers are padded to four digits, wider numbers print in full, and -1 keeps its sign ahead
// of the padded digits.
TEST(SaveFileFormat, NamesFollowTheSlot) {
  EXPECT_EQ(saveFileName(1), "Orv0001.cad");
  EXPECT_EQ(saveFileName(12345), "Orv12345.cad");
  EXPECT_EQ(saveFileName(-1), "Orv-0001.cad");
}

// Builds images from the fixture's db, with the fixed 1024-byte global pattern(1024, 77).
class Database : public ::testing::Test {
 protected:
  Bytes image() const {
    const Bytes global = pattern(1024, 77);
    return db.buildImage(std::span<const uint8_t, 1024>(global.data(), 1024));
  }
  GlobalDatabase db;
};

// Offsets traced: windowX and windowY in 8 bytes, the global at 0x8, the 0x40000-byte area at
// 0x408, 4096 name slots of 32 bytes at 0x40408, 2048 group slots of 32 bytes at 0x60408, and
// group bits at 0x70408, which equals 459784, the fixed size. Ten flags take 2 bytes and 100 flags
// take 13, hence 459784 + 2 + 13.
TEST_F(Database, ImageLayoutAndRoundTrip) {
  db.windowX = -20;
  db.windowY = 300;
  db.area()[0] = 0xAA;
  db.area()[GlobalDatabase::kAreaSize - 1] = 0xBB;
  ASSERT_TRUE(db.registerName("first"));
  ASSERT_TRUE(db.registerName(std::string(31, 'n')));
  ASSERT_TRUE(db.setGroup("ten", 10));
  ASSERT_TRUE(db.setGroup("big", 100));
  db.findGroup("ten")->bits = {0x81, 0x40};
  const Bytes img = image();
  ASSERT_EQ(img.size(), 459784u + 2 + 13);
  // These are -20 and 300 as little-endian 32-bit words.
  EXPECT_EQ(Bytes(img.begin(), img.begin() + 8), (Bytes{0xEC, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0}));
  EXPECT_EQ(Bytes(img.begin() + 8, img.begin() + 0x408), pattern(1024, 77));
  EXPECT_EQ(img[0x408], 0xAA);
  EXPECT_EQ(img[0x40407], 0xBB);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data()) + 0x40408), "first");
  // Directory: name, count, offset; the second group's bits follow the first's.
  const uint8_t* dir = img.data() + 0x60408;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dir)), "ten");
  // Each group slot has a 24-byte name, a 32-bit count at 24 and a 32-bit byte offset at 28. "big"
  // starts at offset 2, right after the two bytes of "ten".
  EXPECT_EQ(Bytes(dir + 24, dir + 32), (Bytes{10, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(dir + 32 + 24, dir + 64), (Bytes{100, 0, 0, 0, 2, 0, 0, 0}));
  // The bits of "ten" as set above come first in the bit region.
  EXPECT_EQ(img[0x70408], 0x81);
  EXPECT_EQ(img[0x70409], 0x40);

  std::string why;
  std::optional<GlobalDatabase::Image> parsed = GlobalDatabase::parseImage(img, &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_EQ(parsed->global, pattern(1024, 77));
  GlobalDatabase other;
  // After adopt takes the parsed image, rebuilding with the same global gives back identical
  // bytes.
  other.adopt(std::move(*parsed));
  const Bytes global = pattern(1024, 77);
  EXPECT_EQ(other.buildImage(std::span<const uint8_t, 1024>(global.data(), 1024)), img);
  EXPECT_TRUE(other.hasName("first"));
  EXPECT_EQ(other.windowX, -20);

  // Through the file: encoded with a seed and decoded back.
  const Bytes file = sdcEncode(img, 5).value();
  std::optional<GlobalDatabase::Image> back = decodeDatabaseFile(file, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->groups.size(), 2u);
}

// One group of 10 flags adds (10 + 7) / 8 = 2 bytes to the 459784-byte fixed part.
TEST_F(Database, OneGroupOfTenFlagsDecodesTo459786Bytes) {
  ASSERT_TRUE(db.setGroup("g", 10));
  EXPECT_EQ(image().size(), 459786u);
}

// Each case damages a good one-group image, and parseImage must refuse it and give a reason. With
// count 0xFFFFFFF9, adding 7 to round up to bytes wraps 32 bits to 0. 0x80000000 is above the flag
// limit. Slot 5 claiming 8 flags finds no byte left for it.
TEST_F(Database, DamagedImagesAreRefusedWithoutReadingOutside) {
  ASSERT_TRUE(db.setGroup("g", 10));
  const Bytes good = image();
  // Returns the address of group slot i in the directory, at 32 bytes per slot from 0x60408.
  auto slot = [](Bytes& b, size_t i) { return b.data() + 0x60408 + i * 32; };
  auto put32 = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  const Case cases[] = {
      {"below the fixed size", [](Bytes& b) { b.resize(459783); }},
      {"one byte short of its groups", [](Bytes& b) { b.pop_back(); }},
      {"one byte too many", [](Bytes& b) { b.push_back(0); }},
      {"count wraps the byte count", [&](Bytes& b) { put32(slot(b, 0) + 24, 0xFFFFFFF9); }},
      {"count too large", [&](Bytes& b) { put32(slot(b, 0) + 24, 0x80000000); }},
      {"offset past the end", [&](Bytes& b) { put32(slot(b, 0) + 28, 1); }},
      {"offset wraps", [&](Bytes& b) { put32(slot(b, 0) + 28, 0xFFFFFFFF); }},
      {"unterminated name", [&](Bytes& b) { std::memset(slot(b, 0), 'x', 24); }},
      {"empty name", [&](Bytes& b) { slot(b, 0)[0] = 0; }},
      {"a second group without bits", [&](Bytes& b) { put32(slot(b, 5) + 24, 8); }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.edit(b);
    std::string why;
    EXPECT_FALSE(GlobalDatabase::parseImage(b, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // A group in a later slot with the bytes it needs is fine; holes are closed up.
  Bytes later = good;
  put32(slot(later, 7) + 24, 3);
  put32(slot(later, 7) + 28, 2);
  std::memcpy(slot(later, 7), "late", 5);
  later.push_back(0xE0);
  std::optional<GlobalDatabase::Image> parsed = GlobalDatabase::parseImage(later, nullptr);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->groups.size(), 2u);
  EXPECT_EQ(parsed->groups[1].name, "late");
  EXPECT_EQ(parsed->groups[1].bits, Bytes{0xE0});
}

// Adding an existing name succeeds, even when the table is full. Names need 1 to 31 characters,
// and the 4096 accepted here are "a", the 31-letter name and n2 to n4095.
TEST_F(Database, NamesAndGroupLimits) {
  EXPECT_TRUE(db.registerName("a"));
  EXPECT_TRUE(db.registerName("a"));
  EXPECT_TRUE(db.hasName("a"));
  EXPECT_FALSE(db.hasName("b"));
  EXPECT_FALSE(db.registerName(""));
  EXPECT_FALSE(db.registerName(std::string(32, 'l')));  // no room for the terminator
  EXPECT_TRUE(db.registerName(std::string(31, 'l')));
  for (int i = 2; i < 4096; ++i) ASSERT_TRUE(db.registerName(numbered("n", i)));
  EXPECT_FALSE(db.registerName("one more"));
  EXPECT_TRUE(db.registerName("a"));

  // Group names take 1 to 23 characters, leaving room for a terminator in the 24-byte field.
  // Counts run from 1 to 0x8000000, and 0xFFFFFFF9 is refused because it would wrap when rounded
  // up to bytes.
  EXPECT_TRUE(db.setGroup(std::string(23, 'g'), 1));
  EXPECT_FALSE(db.setGroup(std::string(24, 'g'), 1));
  EXPECT_FALSE(db.setGroup("", 1));
  EXPECT_FALSE(db.setGroup("zero", 0));
  EXPECT_FALSE(db.setGroup("wraps", 0xFFFFFFF9));
  EXPECT_TRUE(db.setGroup("max", 0x8000000));  // 16 MiB of bits
  EXPECT_FALSE(db.setGroup("over", 0x8000001));

  // Resizing keeps the first bits; bits beyond a shrink are gone once it grows again.
  ASSERT_TRUE(db.setGroup("r", 20));
  // 20 flags take 3 bytes. Shrinking to 8 keeps one byte, and growing back pads with zeros.
  db.findGroup("r")->bits = {0xFF, 0xFF, 0xF0};
  ASSERT_TRUE(db.setGroup("r", 8));
  EXPECT_EQ(db.findGroup("r")->bits, Bytes{0xFF});
  ASSERT_TRUE(db.setGroup("r", 20));
  EXPECT_EQ(db.findGroup("r")->bits, (Bytes{0xFF, 0, 0}));
  EXPECT_EQ(db.findGroup("r")->count, 20u);

  // 2048 groups fill every slot. Resizing an existing group still works because it keeps its own
  // slot.
  GlobalDatabase full;
  for (int i = 0; i < 2048; ++i) ASSERT_TRUE(full.setGroup(numbered("g", i), 1));
  EXPECT_FALSE(full.setGroup("one more", 1));
  EXPECT_TRUE(full.setGroup("g7", 9));  // resizing needs no new slot
}

// An absolute data folder gets orv and the game name appended. A missing, empty or relative data
// folder falls back to .local/share under the home folder, and with no home the result is empty. A
// game name of ".." comes out as "game".
TEST(SaveFolder, PerUserFolderWhenTheDataFolderCannotBeWritten) {
  EXPECT_EQ(userSaveFolder("/x/data", "/home/u", "game"), "/x/data/orv/game");
  EXPECT_EQ(userSaveFolder(nullptr, "/home/u", "game"), "/home/u/.local/share/orv/game");
  EXPECT_EQ(userSaveFolder("", "/home/u", "game"), "/home/u/.local/share/orv/game");
  EXPECT_EQ(userSaveFolder("relative", "/home/u", "game"), "/home/u/.local/share/orv/game");
  EXPECT_EQ(userSaveFolder(nullptr, "/home/u", ".."), "/home/u/.local/share/orv/game");
  EXPECT_EQ(userSaveFolder(nullptr, nullptr, "game"), "");

  FakeFileSystem files;
  files.createFolder("C:\\game");
  // After a true answer, no orv-write-probe.tmp is left in the folder. A missing folder or a
  // broken file system gives false.
  EXPECT_TRUE(folderWritable(files, "C:\\game\\"));
  EXPECT_EQ(files.kind("C:\\game\\orv-write-probe.tmp"), PathKind::Missing);
  EXPECT_FALSE(folderWritable(files, "C:\\missing\\"));
  files.setBroken(true);
  EXPECT_FALSE(folderWritable(files, "C:\\game\\"));
}

}  // namespace
}  // namespace orv::test
