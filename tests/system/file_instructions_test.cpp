// The script's file and folder instructions, run as scripts on the in-memory file system.

#include "files/archive.h"
#include "files/dsc.h"
#include "files/file_lookup.h"
#include "platform/fake/fake_files.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs scripts on an in-memory file system. Drive Q is a CD-ROM, the program folder is C:\game,
// and no data folder is set. lookup is installed as engine.files, so every script path resolves
// through it.
class FileInstructions : public ScriptFixture {
 protected:
  FileInstructions() {
    drives->setDrive('Q', DriveType::CdRom, true);
    files->createFolder("C:\\game");
    lookup->setProgramFolder("C:\\game");
    lookup->setDataFolder(std::nullopt);
    engine.files = lookup;
  }
  std::string global(uint32_t offset, size_t n) {
    return std::string(reinterpret_cast<const char*>(engine.memory.area()) + offset, n);
  }

  std::shared_ptr<FakeFileSystem> files = std::make_shared<FakeFileSystem>();
  std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
  std::shared_ptr<FileLookup> lookup = std::make_shared<FileLookup>(files, drives);
};

TEST_F(FileInstructions, ReadWriteExistsAndSize) {
  Bytes text(300, 'p');
  files->addFile("C:\\game\\system.arc",
                 buildArchive({{"packed.dat", dscEncode(text, 5)}, {"e.dat", Bytes{'E', 'N'}}}));
  ScriptThread& t = load(R"(
    push 'h'              ; write "h" to save.dat
    push 0x100
    store.b
    str save
    push 0x100
    push 1
    fwrite
    push 0x200            ; read the archive entry, decoded
    str arc
    str packed
    fread
    str arc
    str packed
    fsize
    str arc
    str save
    fexists
    push 0
    str missing
    fexists
    push 0x600            ; 1 byte at skip 1 of e.dat
    str arc
    str edat
    push 1
    push 1
    freadrange
    ret
  save: db "save.dat", 0
  arc: db "system.arc", 0
  packed: db "PACKED.DAT", 0
  edat: db "e.dat", 0
  missing: db "missing", 0
  )");
  RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  // fwrite gives 1. fread and fsize both give the decoded 300 bytes, even though the name differs
  // in case. fexists gives 1 for an archive entry and 0 when its archive operand is 0 and the file
  // is missing. freadrange gives 1 byte.
  EXPECT_EQ(operands(t), (std::vector<int32_t>{1, 300, 300, 1, 0, 1}));
  ASSERT_NE(files->file("C:\\game\\save.dat"), nullptr);
  // With no data folder set, save.dat is written into the program folder.
  EXPECT_EQ(*files->file("C:\\game\\save.dat"), Bytes{'h'});
  EXPECT_EQ(global(0x200, 300), std::string(300, 'p'));
  EXPECT_EQ(global(0x600, 1), "N");
}

TEST_F(FileInstructions, ReadIntoTooSmallAnAreaIsAScriptError) {
  files->addFile("C:\\game\\big.dat", Bytes(100, 1));
  // The destination is 8 bytes before the end of the global area.
  ScriptThread& t = load("push " + std::to_string(engine.memory.areaSize() - 8) + R"(
    push 0
    str big
    fread
    ret
  big: db "big.dat", 0
  )");
  RunOutcome r = run(t);
  EXPECT_TRUE(r.aborted);
  EXPECT_NE(lastBoxText().find("に収まりません"), std::string::npos) << lastBoxText();
}

TEST_F(FileInstructions, WholeEntryRangeReadsPushTheirByteCount) {
  // Counts that equal internal result codes (4, 1) are counts all the same.
  files->addFile("C:\\game\\system.arc",
                 buildArchive({{"four", Bytes{'4', '4', '4', '4'}}, {"one", Bytes{'1'}}}));
  ScriptThread& t = load(R"(
    push 0x600
    str arc
    str four
    push 0                ; skip
    push 0                ; length: the whole entry
    freadrange
    push 0x700
    str arc
    str one
    push 0
    push 0
    freadrange
    ret
  arc: db "system.arc", 0
  four: db "four", 0
  one: db "one", 0
  )");
  RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  // A length of 0 reads the whole entry and pushes its size, even when that size is 4 or 1.
  EXPECT_EQ(operands(t), (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(global(0x600, 4), "4444");
  EXPECT_EQ(global(0x700, 1), "1");
}

TEST_F(FileInstructions, ReadOfAnEntryCutShortIsAScriptError) {
  Bytes archive = buildArchive({{"cut.dat", Bytes(10, 'c')}});
  // Removing the archive's last byte cuts the only entry short.
  archive.resize(archive.size() - 1);
  files->addFile("C:\\game\\system.arc", archive);
  ScriptThread& t = load(R"(
    push 0x600
    str arc
    str cut
    fread
    ret
  arc: db "system.arc", 0
  cut: db "cut.dat", 0
  )");
  RunOutcome r = run(t);
  EXPECT_TRUE(r.aborted);
  EXPECT_NE(lastBoxText().find("[ system.arc : cut.dat ] は壊れています"), std::string::npos)
      << lastBoxText();
}

TEST_F(FileInstructions, FoldersAliasesAndDisc) {
  files->addFile("C:\\game\\d1.arc", buildArchive({{"a", Bytes{'1'}}}));
  files->addFile("C:\\game\\d2.arc", buildArchive({{"b", Bytes{'2'}}}));
  files->addFile("Q:\\disc\\mark.dat", "");
  files->addFile("C:\\else\\x", "");
  ScriptThread& t = load(R"(
    str d1                ; the list of archive names at global 0x500, ended by 0
    push 0x500
    store.w
    str d2
    push 0x504
    store.w
    str alias             ; alias data.arc for d1.arc and d2.arc
    push 0x500
    arcalias
    str data
    str b
    fexists
    str mark              ; find the disc without asking
    str title
    str text
    push 0
    finddisc
    push 0x300            ; the disc folder into global 0x300
    push 1
    getfolder
    str elsewhere
    setfolder
    push 0x400
    push 0
    getfolder
    str newfolder
    mkdir
    str newfolder
    isdir
    ret
  d1: db "d1.arc", 0
  d2: db "D2.ARC", 0
  alias: db "data.arc", 0
  data: db "data.arc", 0
  b: db "b", 0
  mark: db "disc\\mark.dat", 0
  title: db "t", 0
  text: db "x", 0
  elsewhere: db "C:\\else", 0
  newfolder: db "made", 0
  )");
  RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  // All 8 pushed results are 1. arcalias makes data.arc find "b" in D2.ARC despite the case
  // difference, and finddisc finds drive Q through its marker file.
  EXPECT_EQ(operands(t), std::vector<int32_t>(8, 1));
  // getfolder 1 gives the disc folder and getfolder 0 gives the data folder, each ending in a
  // backslash and a terminator.
  EXPECT_EQ(global(0x300, 9), std::string("Q:\\disc\\\0", 9));
  EXPECT_EQ(global(0x400, 9), std::string("C:\\else\\\0", 9));
  // 0x3E leaves the current folder alone: "made" went to the old data folder.
  EXPECT_EQ(files->kind("C:\\game\\made"), PathKind::Folder);
}

TEST_F(FileInstructions, RelativeDataFolderIsTakenFromTheCurrentFolder) {
  files->addFile("C:\\game\\saves\\slot.dat", "s");
  files->createFolder("C:\\else");
  // The current folder stays C:\game\ throughout: 0x3E does not move it.
  ScriptThread& t = load(R"(
    str saves
    setfolder
    push 0x400
    push 0
    getfolder
    push 0
    str slot
    fexists               ; found in the new data folder
    str up                ; from C:\game\, not from the data folder
    setfolder
    push 0x500
    push 0
    getfolder
    ret
  saves: db "saves", 0
  slot: db "slot.dat", 0
  up: db "..\\else", 0
  )");
  RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  EXPECT_EQ(operands(t), std::vector<int32_t>(5, 1));
  EXPECT_EQ(global(0x400, 15), std::string("C:\\game\\saves\\\0", 15));
  EXPECT_EQ(global(0x500, 9), std::string("C:\\else\\\0", 9));
  EXPECT_EQ(lookup->dataFolder(), "C:\\else\\");
  EXPECT_EQ(files->currentFolder(), "C:\\game\\");
}

}  // namespace
}  // namespace orv::test
