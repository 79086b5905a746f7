/*
 * Tests the POSIX host file layer, which maps the engine's drive-letter, backslash-separated,
 * case-insensitive paths onto a temporary host folder. The fixture builds a fresh folder tree for
 * each test. That tree has a Data subfolder and a disc folder, which HostDrives serves as a CD-ROM
 * drive. HostFileSystem resolves every engine path through those drives. The tests cover path
 * translation and case folding, Shift-JIS names whose second byte is 0x5C, drive letters and
 * readiness, file and folder operations with their attributes, and the engine's first lookup
 * folders.
 */
#include "platform/posix/host_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "platform/fake/fake_backend.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class HostFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs in separate folders, and remove_all clears anything an
    // earlier run with the same id left behind.
    root = fs::temp_directory_path() / ("orv_host_files_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    fs::create_directories(root / "disc");
    // Only the disc folder is handed to HostDrives; DiscFoldersAreCdRomDrives shows it becomes
    // drive D while root sits on C.
    drives = std::make_unique<HostDrives>(std::vector<fs::path>{root / "disc"});
    files = std::make_unique<HostFileSystem>(*drives);
    // base is derived from root rather than written out, and the result of enginePath is
    // dereferenced without a check, so SetUp relies on root having an engine path.
    base = *drives->enginePath(root);
  }
  void TearDown() override {
    std::error_code ec;
    // Giving the owner full rights on Data again keeps remove_all from being blocked if a test
    // took them away, and the error_code overloads keep teardown from throwing.
    fs::permissions(root / "Data", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string contents(std::string_view enginePath) {
    std::unique_ptr<ReadableFile> f = files->openRead(enginePath);
    if (!f) return "<none>";
    std::string s(f->size(), '\0');
    // resize trims the buffer to the count read actually returns, so a short read shows up as a
    // shorter string rather than trailing zero bytes.
    s.resize(f->read(0, s.data(), s.size()));
    return s;
  }

  fs::path root;
  std::unique_ptr<HostDrives> drives;
  std::unique_ptr<HostFileSystem> files;
  std::string base;  // the engine path of root, without a trailing backslash
};

TEST_F(HostFilesTest, EnginePathsMapToHostPathsIgnoringCase) {
  EXPECT_EQ(base.substr(0, 3), "C:\\");
  EXPECT_EQ(files->hostPath(base), root);
  put(root / "Data" / "System.ARC", "archive");
  struct Case {
    std::string path;
    const char* expected;
  };
  const Case cases[] = {
      {base + "\\Data\\System.ARC", "archive"},
      {base + "\\DATA\\system.arc", "archive"},
      {"c:" + base.substr(2) + "\\data\\SYSTEM.arc", "archive"},
      {base + "\\Data\\.\\..\\data\\system.arc", "archive"},
      {base + "/data/system.arc", "archive"},
      {base + "\\Data\\missing.arc", "<none>"},
      {base + "\\Data", "<none>"},  // a folder is not a readable file
  };
  for (const Case& c : cases) EXPECT_EQ(contents(c.path), c.expected) << c.path;
  EXPECT_EQ(files->kind(base + "\\data"), PathKind::Folder);
  EXPECT_EQ(files->kind(base + "\\data\\SYSTEM.ARC"), PathKind::File);
  EXPECT_EQ(files->kind(base + "\\nothing"), PathKind::Missing);
  // ".." never climbs above the drive root.
  EXPECT_EQ(files->absolute("C:\\..\\..\\x"), "C:\\x");
}

TEST_F(HostFilesTest, TwoByteNamesWhoseSecondByteIsABackslash) {
  // 表 is 0x95 0x5C and ソ is 0x83 0x5C in Shift-JIS: neither second byte separates.
  put(root / "ソフト" / "表.txt", "kanji");
  // utf8ToCp932 gives the engine's byte form, and the two ASSERTs confirm each first character
  // really has 0x5C as its second byte, so the test exercises the case it claims.
  std::string folder = utf8ToCp932("ソフト");
  std::string name = utf8ToCp932("表.TXT");
  ASSERT_EQ(static_cast<uint8_t>(folder[1]), 0x5C);
  ASSERT_EQ(static_cast<uint8_t>(name[1]), 0x5C);
  std::string path = base + "\\" + folder + "\\" + name;
  EXPECT_EQ(contents(path), "kanji");
  EXPECT_EQ(files->hostPath(path), root / "ソフト" / "表.txt");
  // The reverse mapping reports the name as it exists on the host, ".txt", not the ".TXT" spelling
  // used to open it.
  EXPECT_EQ(drives->enginePath(root / "ソフト" / "表.txt"),
            base + "\\" + folder + "\\" + utf8ToCp932("表.txt"));
  // A name that ends in such a character, used as a folder of the lookup.
  files->setCurrentFolder(base + "\\" + folder);
  EXPECT_EQ(files->currentFolder(), base + "\\" + folder + "\\");
  EXPECT_EQ(contents(name), "kanji");
}

TEST_F(HostFilesTest, DiscFoldersAreCdRomDrives) {
  // One letter per drive, in order: C for the drive holding root and D for the single disc folder.
  EXPECT_EQ(drives->letters(), "CD");
  EXPECT_EQ(drives->type('C'), DriveType::Fixed);
  EXPECT_EQ(drives->type('d'), DriveType::CdRom);
  // E has no folder behind it and reports NoRoot; the lower-case 'd' above shows letters are
  // matched regardless of case.
  EXPECT_EQ(drives->type('E'), DriveType::NoRoot);
  EXPECT_TRUE(drives->ready('D'));
  put(root / "disc" / "Data" / "check.dat", "");
  EXPECT_EQ(files->kind("D:\\DATA\\CHECK.DAT"), PathKind::File);
  // Renaming the disc folder away stands for an eject, and ready follows whether the host folder
  // still exists.
  fs::rename(root / "disc", root / "ejected");
  EXPECT_FALSE(drives->ready('D'));
}

TEST_F(HostFilesTest, FolderAndFileOperations) {
  std::string data = base + "\\data";
  EXPECT_TRUE(files->createFolder(data + "\\sub"));
  // Creating a folder that already exists reports failure.
  EXPECT_FALSE(files->createFolder(data + "\\sub"));
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(files->writeWhole(data + "\\sub\\a.dat", bytes));
  EXPECT_FALSE(files->removeFolder(data + "\\sub"));  // not empty
  EXPECT_EQ(files->attributes(data + "\\sub"), kAttributeFolder);
  EXPECT_EQ(files->attributes(data + "\\sub\\A.DAT"), kAttributeArchive);
  // attributes reports -1 for a path that does not exist.
  EXPECT_EQ(files->attributes(data + "\\none"), -1);
  // Copy over a read-only destination.
  EXPECT_TRUE(files->writeWhole(data + "\\b.dat", std::vector<uint8_t>{9}));
  EXPECT_TRUE(files->setAttributes(data + "\\b.dat", kAttributeReadOnly));
  // A freshly written file carries the archive bit, and setting read-only adds to it rather than
  // replacing it.
  EXPECT_EQ(files->attributes(data + "\\b.dat"), kAttributeArchive | kAttributeReadOnly);
  // The destination is spelled B.DAT, so it resolves to the existing read-only b.dat, which is
  // overwritten anyway.
  EXPECT_TRUE(files->copyFile(data + "\\sub\\a.dat", data + "\\B.DAT"));
  EXPECT_EQ(contents(data + "\\b.dat"), std::string("\1\2\3"));
  EXPECT_TRUE(files->removeFile(data + "\\sub\\a.dat"));
  EXPECT_TRUE(files->removeFolder(data + "\\sub"));
  // A write that cannot happen leaves nothing behind, not even its temporary file.
  EXPECT_FALSE(files->writeWhole(data + "\\no\\such\\folder.dat", bytes));
  for (auto& e : fs::recursive_directory_iterator(root))
    EXPECT_NE(e.path().extension(), ".orvtmp") << e.path();
}

TEST_F(HostFilesTest, EngineLookupStartsInTheEngineHostFolder) {
  FakeOptions options;
  options.hostFiles = true;
  FakeBackend backend(options);
  Engine engine(backend.platform());
  engine.setHostFolder(root / "Data");
  put(root / "Data" / "IPL._BP", "program");
  FileLookup& lookup = fileLookup(engine);
  // After setHostFolder(root/Data), both lookup folders are that folder's engine path with a
  // trailing backslash.
  EXPECT_EQ(lookup.dataFolder(), base + "\\Data\\");
  EXPECT_EQ(lookup.programFolder(), base + "\\Data\\");
  // The bytes come from IPL._BP, which was written in upper case, so the lowercase name "ipl._bp"
  // still finds it.
  LookupResult r = lookup.readWithLookup(engine.lookupPrompts(), "system.arc", "ipl._bp", 100);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "program");
  // Given an engine path, setEngineDataFolder stores the matching host path, root.
  setEngineDataFolder(engine, base);
  EXPECT_EQ(engine.dataFolder, root);
}

}  // namespace
}  // namespace orv
