// The global area, database, flag-group and save-file instructions, run as scripts on the
// host's files in a temporary data folder.

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/main_loop.h"
#include "files/sdc.h"
#include "platform/fake/fake_window.h"
#include "platform/file_system.h"
#include "support/script_fixture.h"
#include "system/save_files.h"
#include "system/save_storage.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixes the clock and collects save-storage notes, so that expected file bytes can be rebuilt
// exactly and the backup fallback message can be counted.
class DatabaseInstructions : public ScriptFixture {
 protected:
  DatabaseInstructions() {
    // The expected bytes depend on this time: buildSaveFile takes kTime, and sdcEncode takes its
    // millisecond.
    backend.clock.setLocalTime(kTime);
    engine.saveStorage.note = [this](const std::string& text) { notes.push_back(text); };
  }
  Bytes global(uint32_t offset, size_t n) {
    return Bytes(engine.memory.area() + offset, engine.memory.area() + offset + n);
  }
  void fillGlobal(uint32_t seed) {
    // The i>>9 term shifts the pattern every 512 bytes, so copies that land at the wrong offset
    // differ. For example, with seed 1 byte 0 is 1, and byte 512 is (3584+1+1) mod 256 = 2.
    for (uint32_t i = 0; i < engine.memory.areaSize(); ++i)
      engine.memory.area()[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  }
  Bytes fileBytes(const std::string& name) {
    std::ifstream in(dataFolder / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void writeBytes(const std::string& name, const Bytes& b) {
    std::ofstream(dataFolder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Runs a program that must not fail and returns what it left on the stack.
  std::vector<int32_t> runOk(const std::string& source) {
    ScriptThread& t = load(source);
    RunOutcome r = run(t);
    EXPECT_FALSE(r.aborted) << lastBoxText();
    return operands(t);
  }
  // Runs a program that must fail with a message containing `expected` (UTF-8).
  void runFails(const std::string& source, const std::string& expected) {
    RunOutcome r = run(load(source));
    EXPECT_TRUE(r.aborted) << source;
    if (r.aborted) {
      EXPECT_NE(lastBoxText().find(expected), std::string::npos) << lastBoxText();
    }
  }

  static constexpr LocalTime kTime{2025, 7, 4, 18, 9, 30, 5, 777};
  std::vector<std::string> notes;
};

TEST_F(DatabaseInstructions, GlobalAreaSizesAndClearing) {
  EXPECT_EQ(engine.memory.areaSize(), 65536u);
  fillGlobal(1);
  // gsize pushes 1 on success. Size number 5 gives 131072 bytes, 8 gives 1 MiB, and the resize
  // zeroes the whole area, wiping the fillGlobal pattern.
  EXPECT_EQ(runOk("push 5\ngsize\nret\n"), (std::vector<int32_t>{1}));
  EXPECT_EQ(engine.memory.areaSize(), 131072u);
  EXPECT_EQ(global(0, 131072), Bytes(131072, 0));
  EXPECT_EQ(runOk("push 0\ngsize\npush 8\ngsize\nret\n"), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(engine.memory.areaSize(), 1u << 20);
  fillGlobal(2);
  runOk("gclear\nret\n");
  EXPECT_EQ(global(0, 1u << 20), Bytes(1u << 20, 0));
  // The error message repeats the rejected size number.
  for (const char* n : {"9", "-1"})
    runFails(std::string("push ") + n + "\ngsize\nret\n", "無効なサイズ番号 [ " + std::string(n));
}

TEST_F(DatabaseInstructions, SavingRemembersWhereTheWindowIsForTheNextStart) {
  // Without a window, or with one whose place is unknown, the loaded position is kept.
  engine.database.windowX = 12;
  engine.database.windowY = 34;
  // dbsave pushes 1. With no window, the stored position stays the one loaded, 12,34.
  EXPECT_EQ(runOk("dbsave\n ret\n"), (std::vector<int32_t>{1}));
  EXPECT_EQ(engine.saveStorage.databaseWindowPosition(fileLookup(engine)), std::make_pair(12, 34));
  ASSERT_TRUE(backend.window.create("t", 800, 600));
  EXPECT_EQ(runOk("dbsave\n ret\n"), (std::vector<int32_t>{1}));
  EXPECT_EQ(engine.saveStorage.databaseWindowPosition(fileLookup(engine)), std::make_pair(12, 34));
  // Negative coordinates are stored as they are.
  backend.window.place(-40, 300);
  EXPECT_EQ(runOk("dbsave\n ret\n"), (std::vector<int32_t>{1}));
  EXPECT_EQ(engine.saveStorage.databaseWindowPosition(fileLookup(engine)),
            std::make_pair(-40, 300));
}

TEST_F(DatabaseInstructions, SaveWritesExactBytesAndLoadsBackKeepingTheFirstKiB) {
  for (bool protection : {true, false}) {
    fillGlobal(protection ? 3 : 4);
    const Bytes saved = global(0, 65536);
    // Slot 7 becomes the file name Orv0007.cad. savewrite and saveprotect push nothing, so the
    // stack is empty.
    const std::string program = std::string("push ") + (protection ? "1" : "0") +
                                "\nsaveprotect\npush 7\nstr c\nsavewrite\nret\nc: db \"note\", 0\n";
    ASSERT_TRUE(runOk(program).empty());
    const Bytes expected = buildSaveFile(kTime, "note", saved, protection);
    EXPECT_EQ(fileBytes("Orv0007.cad"), expected);

    fillGlobal(9);
    const Bytes firstKiB = global(0, 1024);
    // savecheck and saveload each push 0 on success. Loading restores bytes from 1024 onwards and
    // leaves the current first KiB as it is.
    EXPECT_EQ(runOk("push 7\nsavecheck\npush 7\nsaveload\nret\n"), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(global(0, 1024), firstKiB);
    EXPECT_EQ(global(1024, 65536 - 1024), Bytes(saved.begin() + 1024, saved.end()));

    // The header, as stored.
    EXPECT_EQ(runOk("push 0x2000\npush 7\nsaveheader\nret\n"), (std::vector<int32_t>{0}));
    // saveheader copies the file's first 64 bytes to the given global address.
    EXPECT_EQ(global(0x2000, 64), Bytes(expected.begin(), expected.begin() + 64));
  }
  EXPECT_TRUE(std::filesystem::exists(dataFolder / "Orv0007.cad"));
  // No .orvtmp file is left behind after the write.
  EXPECT_FALSE(std::filesystem::exists(dataFolder / "Orv0007.cad.orvtmp"));
}

TEST_F(DatabaseInstructions, DamagedOrMissingSavesGiveTheirResultsAndStayUntouched) {
  fillGlobal(5);
  runOk("push 1\nstr c\nsavewrite\nret\nc: db 0\n");
  const Bytes good = fileBytes("Orv0001.cad");
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    int32_t expected;
  };
  // The results are 1 for a missing or empty file, 2 for a wrong size, and 3 for a sum mismatch.
  // Byte 56 lies inside the 64-byte header and byte 5000 in the data.
  const Case cases[] = {
      {"truncated", [](Bytes& b) { b.pop_back(); }, 2},
      {"header only", [](Bytes& b) { b.resize(64); }, 2},
      {"too long", [](Bytes& b) { b.resize(b.size() + 1 + (1 << 20)); }, 2},
      {"empty", [](Bytes& b) { b.clear(); }, 1},
      {"data changed", [](Bytes& b) { b[5000] ^= 0x55; }, 3},
      {"sum changed", [](Bytes& b) { b[56] ^= 1; }, 3},
  };
  for (const Case& c : cases) {
    Bytes damaged = good;
    c.edit(damaged);
    writeBytes("Orv0002.cad", damaged);
    fillGlobal(6);
    const Bytes before = global(0, 65536);
    // Check, load and header all give the same result for a size fault; the sums only matter
    // to check and load.
    const int32_t header = c.expected == 3 ? 0 : c.expected;
    EXPECT_EQ(runOk("push 2\nsavecheck\npush 2\nsaveload\npush 0x10\npush 2\nsaveheader\nret\n"),
              (std::vector<int32_t>{c.expected, c.expected, header}))
        << c.what;
    // saveheader wrote 64 bytes at 0x10, ending at 0x4F. Every byte from 0x50 on must be
    // unchanged, which shows a failed load writes nothing.
    EXPECT_EQ(global(0x50, 65536 - 0x50), Bytes(before.begin() + 0x50, before.end())) << c.what;
    EXPECT_EQ(fileBytes("Orv0002.cad"), damaged) << c.what;
    EXPECT_EQ(fileBytes("Orv0001.cad"), good) << c.what;
  }
  EXPECT_EQ(runOk("push 99\nsavecheck\npush 99\nsaveload\npush 0x100\npush 99\nsaveheader\nret\n"),
            (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(DatabaseInstructions, SizeAndProtectionEdges) {
  // Slot 1 is saved with protection on (the default) and slot 2 with it off, both from an all-zero
  // area.
  runOk("push 1\nstr c\nsavewrite\npush 0\nsaveprotect\npush 2\nstr c\nsavewrite\nret\nc: db 0\n");
  engine.memory.area()[5000] = 1;
  runOk("push 0\nsaveprotect\npush 3\nstr c\nsavewrite\nret\nc: db 0\n");
  // A plain save checked with protection on fails its sums; a grown area fails the size.
  EXPECT_EQ(runOk("push 1\nsaveprotect\npush 3\nsavecheck\npush 2\nsavecheck\nret\n"),
            (std::vector<int32_t>{3, 0}));  // slot 2 holds zeros, whose sum and XOR are 0
  // After gsize 5 the area is 131072 bytes, so slot 1, saved at 65536, fails the size with 2 for
  // both check and load.
  EXPECT_EQ(runOk("push 5\ngsize\npush 1\nsavecheck\npush 1\nsaveload\nret\n"),
            (std::vector<int32_t>{1, 2, 2}));
  // A comment of 39 bytes fits, 40 do not.
  runOk("push 4\nstr c\nsavewrite\nret\nc: db \"" + std::string(39, 'x') + "\", 0\n");
  runFails("push 4\nstr c\nsavewrite\nret\nc: db \"" + std::string(40, 'x') + "\", 0\n",
           "付加情報文字列が長すぎます\n\n文字列は39文字以内");
}

TEST_F(DatabaseInstructions, RestartTurnsProtectionBackOnAndKeepsTheDatabase) {
  fillGlobal(3);
  runOk(
      "push 0\nsaveprotect\nstr n\nregname\npush 0x40\npush 0x10\npush 4\ndbput\nret\nn: db \"k\", "
      "0\n");
  EXPECT_FALSE(engine.saveStorage.protection);
  const Bytes area = global(0, 65536);
  // A restart turns protection back on but keeps the database names, the database area and the
  // global area.
  resetEngineState(engine);
  EXPECT_TRUE(engine.saveStorage.protection);
  EXPECT_TRUE(engine.database.hasName("k"));
  EXPECT_EQ(Bytes(engine.database.area() + 0x40, engine.database.area() + 0x44), global(0x10, 4));
  EXPECT_EQ(global(0, 65536), area);
}

TEST_F(DatabaseInstructions, DatabaseSavesAndLoadsItsWholeState) {
  EXPECT_EQ(runOk("dbload\nret\n"), (std::vector<int32_t>{1}));  // no file yet
  fillGlobal(8);
  const Bytes firstKiB = global(0, 1024);
  ASSERT_EQ(runOk(R"(
      push 0x3FFF0
      push 0x100
      push 16
      dbput
      str n
      regname
      str g
      push 12
      flaggroup
      str g
      push 9
      push 1
      setflag
      dbsave
      ret
    n: db "name", 0
    g: db "group", 0
  )"),
            (std::vector<int32_t>{1, 1, 0, 1}));
  const Bytes file = fileBytes("Orv.gdb");
  const Bytes image =
      engine.database.buildImage(std::span<const uint8_t, 1024>(engine.memory.area(), 1024));
  // The database image is 459784 + 2 bytes, and the file must be exactly its SDC encoding.
  EXPECT_EQ(image.size(), 459784u + 2);
  EXPECT_EQ(file, sdcEncode(image, kTime.millisecond).value());
  // A first save has no earlier file, so no .bak is made.
  EXPECT_FALSE(std::filesystem::exists(dataFolder / "Orv.gdb.bak"));  // nothing to back up

  // Change everything, then load: the database, names, groups and first KiB come back.
  fillGlobal(11);
  const Bytes rest = global(1024, 65536 - 1024);
  // Changes a database byte, the group's flags and the names, and adds a group after the save, so
  // the load has to undo all of them.
  engine.database.area()[0x3FFF0] ^= 0xFF;
  engine.database.setGroup("group", 3);
  engine.database.setGroup("other", 3);
  engine.database.registerName("later");
  EXPECT_EQ(runOk(R"(
      dbload
      str n
      isname
      str l
      isname
      push 0x200
      str g
      push 9
      getflag
      push 0x201
      str g
      push 8
      getflag
      ret
    n: db "name", 0
    l: db "later", 0
    g: db "group", 0
  )"),
            (std::vector<int32_t>{0, 1, 0, 0, 0}));
  // getflag stored 0x40 for the set flag 9 and 0 for the clear flag 8.
  EXPECT_EQ(global(0x200, 2), (Bytes{0x40, 0}));
  // The first KiB comes back from the image, except the two bytes that getflag just wrote.
  EXPECT_EQ(global(0, 1024), [&] {
    Bytes b = firstKiB;
    b[0x200] = 0x40;
    b[0x201] = 0;
    return b;
  }());
  EXPECT_EQ(global(1024, 65536 - 1024), rest);
  EXPECT_EQ(engine.database.findGroup("other"), nullptr);
  // The XOR on the database byte is undone: the 16 bytes equal the ones dbput copied from global
  // 0x100.
  EXPECT_EQ(Bytes(engine.database.area() + 0x3FFF0, engine.database.area() + 0x40000),
            Bytes(firstKiB.begin() + 0x100, firstKiB.begin() + 0x110));

  // A second save keeps the first file as the backup.
  ASSERT_EQ(runOk("dbsave\nret\n"), (std::vector<int32_t>{1}));
  EXPECT_EQ(fileBytes("Orv.gdb.bak"), file);
}

TEST_F(DatabaseInstructions, DamagedDatabaseFallsBackToItsBackupOrRaisesUntouched) {
  runOk(
      "str n\nregname\ndbsave\nstr m\nregname\ndbsave\nret\nn: db \"one\", 0\nm: db \"two\", 0\n");
  // The main file holds "one" and "two". The backup is the first save and holds only "one".
  const Bytes main = fileBytes("Orv.gdb"), backup = fileBytes("Orv.gdb.bak");
  ASSERT_FALSE(backup.empty());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  const Case cases[] = {
      {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"one byte short", [](Bytes& b) { b.pop_back(); }},
      {"sum broken", [](Bytes& b) { b[b.size() - 1] ^= 0x21; }},
      {"scramble broken", [](Bytes& b) { b[16] ^= 1; }},  // the seed
      {"not SDC", [](Bytes& b) { b[0] = 'X'; }},
      {"decoded length smaller", [](Bytes& b) { b[26] = 6; }},
  };
  for (const Case& c : cases) {
    Bytes damaged = main;
    c.edit(damaged);
    writeBytes("Orv.gdb", damaged);
    notes.clear();
    // A fresh database, so any loaded name must have come from a file.
    engine.database = GlobalDatabase();
    EXPECT_EQ(runOk("dbload\nret\n"), (std::vector<int32_t>{0})) << c.what;
    EXPECT_TRUE(engine.database.hasName("one")) << c.what;
    EXPECT_FALSE(engine.database.hasName("two")) << c.what;  // the backup is the older one
    ASSERT_EQ(notes.size(), 1u) << c.what;
    EXPECT_NE(notes[0].find("backup"), std::string::npos) << notes[0];

    // With the backup damaged too, the load raises and changes nothing.
    writeBytes("Orv.gdb.bak", Bytes(backup.begin(), backup.end() - 3));
    engine.database = GlobalDatabase();
    engine.database.registerName("live");
    fillGlobal(2);
    const Bytes area = global(0, 65536);
    runFails("dbload\nret\n", "グローバルデータベースファイルが破損しています");
    EXPECT_TRUE(engine.database.hasName("live"));
    EXPECT_FALSE(engine.database.hasName("one"));
    EXPECT_EQ(global(0, 65536), area);
    // The failed load rewrites neither the main file nor the backup.
    EXPECT_EQ(fileBytes("Orv.gdb"), damaged);
    writeBytes("Orv.gdb.bak", backup);

    // Saving over a damaged main file keeps the good backup.
    engine.database.registerName("three");
    EXPECT_EQ(runOk("dbsave\nret\n"), (std::vector<int32_t>{1}));
    // A damaged main file is not rotated into the backup, so the good backup survives the save.
    EXPECT_EQ(fileBytes("Orv.gdb.bak"), backup) << c.what;
    // Restores the main file before the next case.
    writeBytes("Orv.gdb", main);
  }
}

TEST_F(DatabaseInstructions, FailedEncodeKeepsTheFileAndPushesZero) {
  runOk("dbsave\nret\n");
  const Bytes before = fileBytes("Orv.gdb");
  // An encoder that always fails, to test the error path of dbsave.
  engine.saveStorage.encoder = [](std::span<const uint8_t>, uint32_t) {
    return std::optional<std::vector<uint8_t>>{};
  };
  engine.database.registerName("lost");
  EXPECT_EQ(runOk("dbsave\nret\n"), (std::vector<int32_t>{0}));
  EXPECT_EQ(fileBytes("Orv.gdb"), before);
  EXPECT_EQ(lastBox().box.title, "Error!!");
  EXPECT_NE(lastBoxText().find("SDCエンコーディングに失敗"), std::string::npos);
  // The error log gets 459784 bytes, two fewer than the image size checked in the save test.
  EXPECT_EQ(fileBytes(kErrorLogName).size(), 459784u);
}

TEST_F(DatabaseInstructions, DatabaseAreaCopiesCheckTheirRange) {
  fillGlobal(4);
  // dbget takes the global destination first, then the database source and the count. A 1-byte
  // copy at the last database offset, 0x3FFFF, is allowed.
  runOk("push 0x3FFFF\npush 0x10\npush 1\ndbput\npush 0x20\npush 0x3FFFF\npush 1\ndbget\nret\n");
  EXPECT_EQ(engine.database.area()[0x3FFFF], global(0x10, 1)[0]);
  EXPECT_EQ(global(0x20, 1), global(0x10, 1));
  struct Case {
    const char* offset;
    const char* n;
    const char* message;
  };
  // The database area ends at 0x40000. Sizes are shown signed, so 0xFFFFFF00 appears as -256,
  // while offsets are shown as hex.
  const Case cases[] = {
      {"0x40000", "1", "無効なオフセット [ $00040000 ]"},
      {"0xFFFFFFFF", "1", "無効なオフセット [ $FFFFFFFF ]"},
      {"0", "0", "オフセット [ $00000000 ] から無効なデータサイズ [ 0 ]"},
      {"0x3FFFF", "2", "オフセット [ $0003FFFF ] から無効なデータサイズ [ 2 ]"},
      {"0x100", "0xFFFFFF00", "オフセット [ $00000100 ] から無効なデータサイズ [ -256 ]"},
  };
  for (const Case& c : cases) {
    runFails(std::string("push ") + c.offset + "\npush 0\npush " + c.n + "\ndbput\nret\n",
             c.message);
    runFails(std::string("push 0\npush ") + c.offset + "\npush " + c.n + "\ndbget\nret\n",
             c.message);
  }
  // The source must hold all n bytes.
  RunOutcome r = run(load("push 0\npush " + std::to_string(engine.memory.areaSize() - 4) +
                          "\npush 8\ndbput\nret\n"));
  EXPECT_TRUE(r.aborted);
}

TEST_F(DatabaseInstructions, FlagGroupsSetClearAndReportMasks) {
  EXPECT_EQ(runOk(R"(
      str g
      push 20
      flaggroup
      str g
      push 3          ; first
      push 1          ; value
      push 10         ; count: flags 3..12
      setflags
      str g
      push 5
      push 0
      setflag         ; clear flag 5
      push 0x300
      str g
      push 9
      getflag
      push 0x301
      str g
      push 5
      getflag
      push 0x302
      str g
      push 0
      getflag
      str t
      push 1
      flaggroup
      str e
      push 1
      flaggroup
      str g
      push 0
      flaggroup
      ret
    g: db "group", 0
    t: db "abcdefghijklmnopqrstuvw", 0
    e: db "abcdefghijklmnopqrstuvwx", 0
  )"),
            (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 1, 0, 0}));
  // Flag 9 is set (0x40). Flag 5 was cleared, and flag 0 was never set.
  EXPECT_EQ(global(0x300, 3), (Bytes{0x40, 0, 0}));
  // Bits are stored high bit first. Flags 3 to 7 would be 0x1F; clearing flag 5 (bit 2) gives
  // 0x1B. Flags 8 to 12 give 0xF8, and 20 flags take 3 bytes.
  EXPECT_EQ(engine.database.findGroup("group")->bits, (Bytes{0x1B, 0xF8, 0}));

  struct Case {
    std::string program;
    std::string message;
  };
  const std::string g = "\nret\ng: db \"group\", 0\nu: db \"unknown\", 0\n";
  // A 20-flag group has flags 0 to 19. A run from 10 of 11 flags would reach 20, and a count of 0
  // is refused.
  const Case cases[] = {
      {"str u\npush 0\npush 1\nsetflag" + g, "[ unknown ] は登録されていません"},
      {"push 0\nstr u\npush 0\ngetflag" + g, "[ unknown ] は登録されていません"},
      {"str u\npush 0\npush 1\npush 1\nsetflags" + g, "[ unknown ] は登録されていません"},
      {"str g\npush 20\npush 1\nsetflag" + g, "無効なフラグ番号 [ 20 ]"},
      {"push 0\nstr g\npush -1\ngetflag" + g, "無効なフラグ番号 [ -1 ]"},
      {"str g\npush 0\npush 1\npush 0\nsetflags" + g, "フラグ番号 [ 0 ] からの連続フラグ数 [ 0 ]"},
      {"str g\npush 10\npush 1\npush 11\nsetflags" + g,
       "フラグ番号 [ 10 ] からの連続フラグ数 [ 11 ]"},
      {"str g\npush 20\npush 1\npush 1\nsetflags" + g,
       "フラグ番号 [ 20 ] からの連続フラグ数 [ 1 ]"},
      {"str g\npush -1\npush 1\npush 2\nsetflags" + g,
       "フラグ番号 [ -1 ] からの連続フラグ数 [ 2 ]"},
  };
  for (const Case& c : cases) runFails(c.program, c.message);
  // Runs longer than 65,536 flags are refused even when the group has them.
  runOk("str g\npush 70000\nflaggroup" + g);
  runFails("str g\npush 0\npush 1\npush 65537\nsetflags" + g, "連続フラグ数 [ 65537 ]");
  // 65536 is the largest run accepted.
  EXPECT_EQ(runOk("str g\npush 0\npush 1\npush 65536\nsetflags" + g), (std::vector<int32_t>{0}));
}

TEST_F(DatabaseInstructions, NamesRegisterOnce) {
  EXPECT_EQ(runOk(R"(
      str a
      isname
      str a
      regname
      str a
      regname
      str a
      isname
      str l
      regname
      str l
      isname
      ret
    a: db "alpha", 0
    l: db "0123456789012345678901234567890123", 0
  )"),
            (std::vector<int32_t>{0, 1, 1, 1, 0, 0}));
}

// Saves and the database go to the save folder when one is set, and are read from there
// before the data folder.
TEST_F(DatabaseInstructions, SaveFolderTakesTheWrites) {
  const std::filesystem::path other = dataFolder / "user";
  std::filesystem::create_directory(other);
  // The save folder is given as an engine-style path ending in a backslash.
  engine.saveStorage.setSaveFolder(*engine.files->files().enginePath(other) + "\\");
  fillGlobal(1);
  // savewrite pushes nothing. dbsave gives 1, and savecheck and dbload give 0.
  EXPECT_EQ(runOk("push 1\nstr c\nsavewrite\ndbsave\npush 1\nsavecheck\ndbload\nret\nc: db 0\n"),
            (std::vector<int32_t>{1, 0, 0}));
  EXPECT_TRUE(std::filesystem::exists(other / "Orv0001.cad"));
  EXPECT_TRUE(std::filesystem::exists(other / "Orv.gdb"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder / "Orv0001.cad"));
  // A save only in the data folder is still found.
  std::filesystem::copy_file(other / "Orv0001.cad", dataFolder / "Orv0005.cad");
  EXPECT_EQ(runOk("push 5\nsavecheck\nret\n"), (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace orv::test
