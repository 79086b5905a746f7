/*
 * Exercises FileLookup, which finds game files in the data folder, its subfolders, named archives
 * and a disc on a CD-ROM drive. It uses fake file system, drive and prompt back ends. The fixture
 * wires one FakeFileSystem and one FakeDrives into a FileLookup; drive Q holds a disc, drive R is
 * empty, and the data folder defaults to the program folder. Foreground reads through
 * readWithLookup can show disc prompts, which answers queued on the fake back end resolve; the
 * tests expect readBackground, readRange, exists and size to show none. Disc contents are searched
 * only after findDisc has succeeded and set the disc folder.
 */
#include "files/file_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/text_encoding.h"
#include "files/archive.h"
#include "files/dsc.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_files.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

class LookupTest : public testing::Test {
 protected:
  // Q is a CD-ROM drive with a disc ready and R one without. No data folder is set, so the program
  // folder is used.
  LookupTest() {
    drives->setDrive('Q', DriveType::CdRom, true);
    drives->setDrive('R', DriveType::CdRom, false);
    lookup->setProgramFolder("C:\\game");
    lookup->setDataFolder(std::nullopt);
  }

  // Reads with the full search and returns the text, or "<abort>" when the search ended in a
  // notice for the player (kept in `notice`) or the player gave up.
  std::string read(std::optional<std::string_view> archive, std::string_view name,
                   size_t capacity = 1 << 20) {
    // Too large and damaged get their own markers, and a given-up status or any notice gives
    // <abort>. Everything else returns the bytes, so a not-found with no notice comes back as
    // empty text. The notice is converted from code page 932 so tests compare it with UTF-8
    // literals.
    LookupResult r = lookup->readWithLookup(prompts, archive, name, capacity);
    notice = cp932ToUtf8(r.notice);
    if (r.status == LookupResult::kTooLarge) return "<too large>";
    if (r.status == LookupResult::kDamaged) return "<damaged>";
    if (r.status == LookupResult::kGivenUp || !r.notice.empty()) return "<abort>";
    return textOf(r.bytes);
  }

  FakeBackend backend;
  // Prompts and waits go through the fake back end, so queued answers choose each button and the
  // fake clock records the waiting.
  LookupPrompts prompts{backend.prompts, backend.clock};
  std::string notice;  // UTF-8
  // files and drives are declared before lookup because members are built in declaration order,
  // and lookup is constructed from both.
  std::shared_ptr<FakeFileSystem> files = std::make_shared<FakeFileSystem>();
  std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
  std::shared_ptr<FileLookup> lookup = std::make_shared<FileLookup>(files, drives);
};

TEST_F(LookupTest, FoldersKeepTheirSeparatorAndTheDiscFolderFollowsTheDataFolder) {
  // The program folder gains a trailing backslash and also becomes the file system's current
  // folder.
  EXPECT_EQ(lookup->dataFolder(), "C:\\game\\");
  EXPECT_EQ(files->currentFolder(), "C:\\game\\");
  files->addFile("Q:\\check.dat", "x");
  ASSERT_EQ(lookup->findDisc(prompts, "check.dat", "t", "x", false), 1);
  EXPECT_EQ(lookup->discFolder(), "Q:\\");
  // Changing the data folder empties the disc folder, so the disc has to be found again.
  lookup->setDataFolder("C:\\other");
  EXPECT_EQ(lookup->dataFolder(), "C:\\other\\");
  EXPECT_EQ(lookup->discFolder(), "");
  lookup->setDataFolder(std::nullopt);
  EXPECT_EQ(lookup->dataFolder(), "C:\\game\\");
}

TEST_F(LookupTest, SearchOrder) {
  files->addFile("C:\\game\\system.arc",
                 buildArchive({{"ipl._bp", bytesOf("archived")}, {"only.dat", bytesOf("entry")}}));
  files->addFile("C:\\game\\ipl._bp", "loose");
  files->addFile("C:\\game\\sub\\deep.dat", "in a subfolder");
  files->addFile("C:\\game\\later\\deep.dat", "in the later subfolder");
  files->addFile("Q:\\disc\\system.arc", buildArchive({{"disc.dat", bytesOf("disc entry")}}));
  files->addFile("Q:\\disc\\plain.dat", "disc file");
  files->addFile("Q:\\disc\\mark", "");
  // Subfolders are searched most recently added first, so sub is tried before later for deep.dat.
  lookup->addSubfolder("later");
  lookup->addSubfolder("sub");  // most recent first
  ASSERT_EQ(lookup->findDisc(prompts, "disc\\mark", "t", "x", false), 1);
  struct Case {
    const char* archive;
    const char* name;
    const char* expected;
  };
  // Loose files in the data folder come before the archive entry, and names match regardless of
  // case. Subfolders are searched even when an archive is named, and the disc's archive and loose
  // files come after them.
  const Case cases[] = {
      {"system.arc", "IPL._BP", "loose"},  // a loose file overrides the archive entry
      {"system.arc", "only.dat", "entry"},
      {"system.arc", "deep.dat", "in a subfolder"},
      {nullptr, "deep.dat", "in a subfolder"},
      {"system.arc", "disc.dat", "disc entry"},
      {nullptr, "plain.dat", "disc file"},
      {nullptr, "only.dat", "<abort>"},  // not loose anywhere: the disc prompt, given up
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> archive;
    if (c.archive) archive = c.archive;
    // Queued in case the search reaches the disc prompt: cancel, then yes to confirm giving up.
    backend.prompts.queueAnswers("cancel,yes");
    EXPECT_EQ(read(archive, c.name), c.expected) << c.name;
  }
  // With subfolder search off, deep.dat is found nowhere and the disc prompt is given up.
  lookup->setSubfolderSearch(false);
  backend.prompts.queueAnswers("cancel,yes");
  EXPECT_EQ(read(std::nullopt, "deep.dat"), "<abort>");
  lookup->resetSubfolders();
  backend.prompts.queueAnswers("cancel,yes");
  EXPECT_EQ(read(std::nullopt, "deep.dat"), "<abort>");  // the list is empty again
}

TEST_F(LookupTest, MissingFileWithoutDiscComesBackWithItsNotice) {
  // With no disc found there is no prompt: the result carries the notice and the prompt log stays
  // empty.
  EXPECT_EQ(read(std::nullopt, "none.dat"), "<abort>");
  EXPECT_EQ(notice, "指定されたファイル [ none.dat ] は存在しません");
  EXPECT_TRUE(backend.prompts.boxes().empty());  // the caller tells the player
  EXPECT_EQ(read("system.arc", "none.dat"), "<abort>");
  EXPECT_EQ(notice, "指定されたファイル [ system.arc : none.dat ] は存在しません");
  // sixteen_chars.dt has 16 characters, so with an archive named the name gets its own notice
  // about the 15-character limit.
  EXPECT_EQ(read("system.arc", "sixteen_chars.dt"), "<abort>");
  EXPECT_EQ(notice, "指定されたファイル名 [ sixteen_chars.dt ] は15文字を超えています");
}

TEST_F(LookupTest, DiscPromptRetriesUntilThePlayerGivesUp) {
  files->addFile("Q:\\mark", "");
  // The title and text passed to findDisc reappear on the disc prompt.
  ASSERT_EQ(lookup->findDisc(prompts, "mark", sjisf("ディスク"), sjisf("入れてください"), false),
            1);
  // Trace: ok retries. Cancel asks for confirmation, answered no, so the search goes on; cancel
  // again, then yes, gives up. That makes five boxes, and box 2 is the Yes/No confirmation whose
  // default is button 1.
  backend.prompts.queueAnswers("ok,cancel,no,cancel,yes");
  EXPECT_EQ(read(std::nullopt, "gone.dat"), "<abort>");
  const auto& boxes = backend.prompts.boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(cp932ToUtf8(boxes[0].box.text), "入れてください");
  EXPECT_EQ(cp932ToUtf8(boxes[0].box.title), "ディスク");
  EXPECT_EQ(boxes[0].box.buttons, BoxButtons::OkCancel);
  EXPECT_EQ(cp932ToUtf8(boxes[2].box.text), "中止しますか？");
  EXPECT_EQ(boxes[2].box.buttons, BoxButtons::YesNo);
  EXPECT_EQ(boxes[2].box.defaultButton, 1);
  // Two prompts went on (the ok and the no): 2 x 200 = 400 ms.
  EXPECT_EQ(backend.clock.nowMs(), 400u);  // 200 ms after each prompt that went on
}

TEST_F(LookupTest, DiscPromptEndsWhenTheFileArrives) {
  files->addFile("Q:\\mark", "");
  ASSERT_EQ(lookup->findDisc(prompts, "mark", "t", "x", false), 1);
  // Q stops being ready, so the file can only appear once the prompt is answered.
  drives->setReady('Q', false);
  // The player "inserts" the disc: a prompts double that makes the file appear.
  struct Inserting : UserPrompts {
    FakeFileSystem* files;
    FakeDrives* drives;
    int shown = 0;
    BoxAnswer messageBox(const BoxRequest&) override {
      ++shown;
      drives->setReady('Q', true);
      files->addFile("Q:\\late.dat", "arrived");
      return BoxAnswer::Ok;
    }
  } inserting;
  // Raw pointers into the fixture's objects, which outlive the read.
  inserting.files = files.get();
  inserting.drives = drives.get();
  LookupResult r =
      lookup->readWithLookup({inserting, backend.clock}, std::nullopt, "late.dat", 100);
  EXPECT_EQ(r.status, LookupResult::kFound);
  EXPECT_EQ(textOf(r.bytes), "arrived");
  // One prompt is enough: after it the drive is ready and the file is present.
  EXPECT_EQ(inserting.shown, 1);
}

TEST_F(LookupTest, FindDiscMarkers) {
  // Markers are paths relative to a drive root; several nest, so each case must find exactly the
  // one it names.
  files->addFile("Q:\\game\\data\\check.dat", "");
  files->addFile("Q:\\data\\check.dat", "");
  files->addFile("Q:\\check.dat", "");
  files->addFile("R:\\only.dat", "");   // R has no disc in it
  files->addFile("C:\\fixed.dat", "");  // C is no CD-ROM drive
  struct Case {
    const char* marker;
    int result;
    const char* folder;
  };
  // The disc folder is the marker's folder as written, keeping its case even though matching
  // ignores case. R is not ready and C is no CD-ROM drive, so their markers fail and the folder
  // stays empty.
  const Case cases[] = {
      {"data\\check.dat", 1, "Q:\\data\\"},
      {"check.dat", 1, "Q:\\"},
      {"game\\data\\check.dat", 1, "Q:\\game\\data\\"},
      {"GAME\\DATA\\CHECK.DAT", 1, "Q:\\GAME\\DATA\\"},
      {"only.dat", 0, ""},
      {"fixed.dat", 0, ""},
  };
  for (const Case& c : cases) {
    lookup->setDataFolder(std::nullopt);  // empties the disc folder
    EXPECT_EQ(lookup->findDisc(prompts, c.marker, "t", "x", false), c.result) << c.marker;
    EXPECT_EQ(lookup->discFolder(), c.folder) << c.marker;
  }
  // Asking: the player cancels and confirms.
  backend.prompts.queueAnswers("cancel,yes");
  // With asking on and no disc, one prompt is cancelled and the confirmation answered yes, giving
  // 0 after two boxes.
  EXPECT_EQ(lookup->findDisc(prompts, "only.dat", "t", "x", true), 0);
  EXPECT_EQ(backend.prompts.boxes().size(), 2u);
}

TEST_F(LookupTest, LooseReadCodes) {
  files->addFile("C:\\game\\ten.dat", "0123456789");
  files->addFile("C:\\game\\save\\x.dat", "saved");
  files->addFile("C:\\x.dat", "root");
  struct Case {
    const char* name;
    uint32_t skip, length;
    int32_t code;
    const char* bytes;
  };
  // Length 0 reads the whole file. Skip 8 with length 3 passes the end of the 10 bytes and is
  // refused as outside the range, while length 11 from the start is reported as the file being
  // shorter. Relative names are joined to the given folder; names with a drive letter are used as
  // they are.
  const Case cases[] = {
      {"ten.dat", 0, 0, kLooseOk, "0123456789"},
      {"TEN.DAT", 2, 3, kLooseOk, "234"},
      {"ten.dat", 8, 3, kLooseRangeOutside, ""},
      {"ten.dat", 0, 11, kLooseFileShorter, ""},
      {"ten.dat", 0xFFFFFFF0u, 5, kLooseRangeOutside, ""},  // no 32-bit wrap
      {"missing.dat", 0, 0, kLooseNotFound, ""},
      {"save\\x.dat", 0, 0, kLooseOk, "saved"},  // relative to the folder
      {"C:\\x.dat", 0, 0, kLooseOk, "root"},     // absolute, used as is
      {"c:\\x.dat", 0, 0, kLooseOk, "root"},     // drive letters in any case
      {"\\x.dat", 0, 0, kLooseNotFound, ""},     // no drive letter: never found
      {"Z:\\x.dat", 0, 0, kLooseNotFound, ""},   // no such drive
  };
  for (const Case& c : cases) {
    // 64 bytes of room, more than any file here needs; got receives the number of bytes read.
    Bytes dest(64, 0);
    size_t got = 0;
    EXPECT_EQ(lookup->readLoose(dest, "C:\\game\\", c.name, c.skip, c.length, &got), c.code)
        << c.name;
    dest.resize(got);
    EXPECT_EQ(textOf(dest), c.bytes) << c.name;
  }
  // A 10-byte file does not fit 4 bytes of room, even for a whole-file read.
  Bytes small(4);
  EXPECT_EQ(lookup->readLoose(small, "C:\\game\\", "ten.dat", 0, 0), kLooseTooLarge);
}

TEST_F(LookupTest, ReadRangeFallsBackToArchiveThenDisc) {
  files->addFile("C:\\game\\a.arc",
                 buildArchive({{"e", bytesOf("entry bytes")}, {"four", bytesOf("4444")}}));
  files->addFile("Q:\\a.arc", buildArchive({{"d", bytesOf("disc bytes")}}));
  files->addFile("Q:\\mark", "");
  files->addFile("C:\\game\\loose", "0123");
  struct Case {
    const char* archive;
    const char* name;
    uint32_t skip, length;
    RangeResult::Source source;
    int64_t code;
    uint32_t count;
    const char* bytes;
  };
  const auto loose = RangeResult::kLoose;
  const auto entry = RangeResult::kArchive;
  // Entry e holds 11 bytes, so skip 6 with length 5 ends exactly at its end and length 6 passes
  // it. A name missing from the archive falls back to a loose file in the data folder. Before
  // findDisc the disc is not searched, so d ends as a loose not-found.
  const Case beforeDisc[] = {
      {"a.arc", "e", 6, 5, entry, 0, 5, "bytes"},
      {"a.arc", "e", 6, 6, entry, kArchiveRangeOutside, 0, ""},
      // A byte count equal to a loose code is still a count.
      {"a.arc", "four", 0, 0, entry, 0, 4, "4444"},
      {"a.arc", "four", 3, 1, entry, 0, 1, "4"},
      {"a.arc", "loose", 1, 2, loose, kLooseOk, 2, "12"},
      {"a.arc", "d", 0, 4, loose, kLooseNotFound, 0, ""},  // no disc yet
  };
  // Once the disc is known its archive serves d. A name found nowhere now reports the archive's
  // missing-entry code, and the empty marker file reads as 0 bytes.
  const Case withDisc[] = {
      {"a.arc", "d", 0, 4, entry, 0, 4, "disc"},
      {"a.arc", "z", 0, 4, entry, kArchiveNoEntry, 0, ""},
      {nullptr, "mark", 0, 0, loose, kLooseOk, 0, ""},
  };
  auto check = [&](const Case& c) {
    Bytes dest(32);
    std::optional<std::string_view> archive;
    if (c.archive) archive = c.archive;
    RangeResult r = lookup->readRange(dest, archive, c.name, c.skip, c.length);
    EXPECT_EQ(r.source, c.source) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
    // No case overflows the 32 bytes of room.
    EXPECT_FALSE(r.tooLarge()) << c.name;
    EXPECT_EQ(textOf(Bytes(dest.begin(), dest.begin() + r.count)), c.bytes) << c.name;
  };
  for (const Case& c : beforeDisc) check(c);
  ASSERT_EQ(lookup->findDisc(prompts, "mark", "t", "x", false), 1);
  for (const Case& c : withDisc) check(c);
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(LookupTest, AnEntryCutShortByItsArchiveIsAFailure) {
  Bytes cut = buildArchive({{"whole", bytesOf("ok")}, {"cut.dat", bytesOf("abcdef")}});
  // Two bytes are cut from the end, so the last entry is short while whole stays complete.
  cut.resize(cut.size() - 2);
  files->addFile("C:\\game\\a.arc", cut);
  EXPECT_EQ(read("a.arc", "whole"), "ok");
  EXPECT_EQ(lookup->readWithLookup(prompts, "a.arc", "cut.dat", 100).status,
            LookupResult::kTruncated);
  // The background read classifies the entry the same way.
  EXPECT_EQ(lookup->readBackground("a.arc", "cut.dat", 100).status, LookupResult::kTruncated);
  Bytes dest(16);
  RangeResult r = lookup->readRange(dest, "a.arc", "cut.dat", 0, 0);
  EXPECT_EQ(r.code, int64_t{kArchiveTruncated});
  // reported() gives the code for a failed read and the byte count for a served one.
  EXPECT_EQ(r.reported(), kArchiveTruncated);
  // The part that is there is still served.
  r = lookup->readRange(dest, "a.arc", "cut.dat", 0, 4);
  EXPECT_EQ(r.reported(), 4u);
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(LookupTest, DscFilesAreDecodedOnRead) {
  // 3,000 equal bytes and a tail, so the packed file is far smaller than the text.
  Bytes text = bytesOf(std::string(3000, 'z') + "tail");
  Bytes packed = dscEncode(text, 9);
  files->addFile("C:\\game\\pic.bg", packed);
  files->addFile("C:\\game\\a.arc", buildArchive({{"pic2.bg", packed}, {"raw", bytesOf("r")}}));
  EXPECT_EQ(read(std::nullopt, "pic.bg"), textOf(text));
  EXPECT_EQ(read("a.arc", "pic2.bg"), textOf(text));
  // size reports the decoded size for packed files, the stored size for plain entries, and 0 for a
  // missing entry.
  EXPECT_EQ(lookup->size(std::nullopt, "pic.bg"), text.size());
  EXPECT_EQ(lookup->size("a.arc", "pic2.bg"), text.size());
  EXPECT_EQ(lookup->size("a.arc", "raw"), 1u);
  EXPECT_EQ(lookup->size("a.arc", "none"), 0u);
  // Capacities apply to the decoded size, before anything is decoded.
  EXPECT_EQ(read(std::nullopt, "pic.bg", text.size() - 1), "<too large>");
  EXPECT_EQ(read(std::nullopt, "pic.bg", text.size()), textOf(text));
  Bytes huge = packed;
  // The decoded size at 0x14 becomes 0xFFFFFFFF, far over the default capacity of 1,048,576 bytes,
  // so the read is refused as too large.
  huge[0x14] = huge[0x15] = huge[0x16] = huge[0x17] = 0xFF;
  files->addFile("C:\\game\\huge.bg", huge);
  EXPECT_EQ(read(std::nullopt, "huge.bg"), "<too large>");
  Bytes damaged = packed;
  // Only 3 stream bytes follow the header, and the read of the 3,004-byte text reports damage.
  damaged.resize(kDscHeaderSize + 3);
  files->addFile("C:\\game\\cut.bg", damaged);
  EXPECT_EQ(read(std::nullopt, "cut.bg"), "<damaged>");
  // A plain file larger than the capacity is refused too.
  files->addFile("C:\\game\\big.dat", Bytes(5000, 1));
  EXPECT_EQ(read(std::nullopt, "big.dat", 4999), "<too large>");
}

TEST_F(LookupTest, ExistsAndSizeFollowTheSearchOrder) {
  files->addFile("C:\\game\\a.arc", buildArchive({{"e", bytesOf("12345")}}));
  files->addFile("C:\\game\\loose.dat", "123");
  files->addFile("C:\\game\\folder\\inner", "");
  files->addFile("Q:\\a.arc", buildArchive({{"d", bytesOf("12")}}));
  files->addFile("Q:\\plain", "1234");
  files->addFile("Q:\\mark", "");
  ASSERT_EQ(lookup->findDisc(prompts, "mark", "t", "x", false), 1);
  struct Case {
    const char* archive;
    const char* name;
    bool exists;
    uint32_t size;
  };
  // Naming an archive still lets loose files in the data folder count, as well as entries in the
  // disc's archive; without an archive, loose files on the disc count.
  const Case cases[] = {
      {"a.arc", "e", true, 5},
      {"a.arc", "loose.dat", true, 3},
      {nullptr, "loose.dat", true, 3},
      {"a.arc", "d", true, 2},
      {nullptr, "plain", true, 4},
      {nullptr, "folder", false, 0},  // a folder is no file
      {"a.arc", "zz", false, 0},
      {"a.arc", "plain", false, 0},  // with an archive, loose files on the disc do not count
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> archive;
    if (c.archive) archive = c.archive;
    EXPECT_EQ(lookup->exists(archive, c.name), c.exists) << c.name;
    EXPECT_EQ(lookup->size(archive, c.name), c.size) << c.name;
  }
  drives->setReady('Q', false);  // a drive that is not ready counts as absent
  EXPECT_FALSE(lookup->exists("a.arc", "d"));
  EXPECT_FALSE(lookup->exists(std::nullopt, "plain"));
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(LookupTest, BackgroundReadsNeverPromptOrRaise) {
  files->addFile("Q:\\mark", "");
  ASSERT_EQ(lookup->findDisc(prompts, "mark", "t", "x", false), 1);
  // Missing files come back as not found, without the notice a foreground read gives, even for a
  // name over 15 characters with an archive.
  EXPECT_EQ(lookup->readBackground(std::nullopt, "none", 100).status, LookupResult::kNotFound);
  EXPECT_EQ(lookup->readBackground("a.arc", "none", 100).status, LookupResult::kNotFound);
  EXPECT_EQ(lookup->readBackground("a.arc", "a_name_too_long.x", 100).status,
            LookupResult::kNotFound);
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(LookupTest, LoaderThreadReadsWhileTheMainThreadChangesFolders) {
  files->addFile("C:\\game\\a.arc", buildArchive({{"e", bytesOf("entry")}}));
  files->addFile("C:\\game\\sub\\f", "sub");
  files->addFile("C:\\other\\a.arc", buildArchive({{"e", bytesOf("other")}}));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // The loader always asks for entry e of a.arc, which exists in both data folders the main thread
  // switches between, so every read must succeed with one of the two texts. The other two calls
  // add reads of the alias and subfolder state.
  std::thread loader([&] {
    while (!stop) {
      LookupResult r = lookup->readBackground("a.arc", "e", 100);
      std::string s = textOf(r.bytes);
      if (r.status != LookupResult::kFound || (s != "entry" && s != "other")) ++wrong;
      lookup->readBackground("data.arc", "e", 100);
      lookup->exists(std::nullopt, "f");
    }
  });
  // While the loader runs, the main thread flips the data folder, grows the subfolder list, adds
  // an alias each round and empties the subfolder list every 50 rounds.
  for (int i = 0; i < 300; ++i) {
    lookup->setDataFolder(i % 2 ? "C:\\other" : "C:\\game");
    lookup->addSubfolder("sub");
    lookup->archives().addAlias("data" + std::to_string(i) + ".arc", {"a.arc"});
    if (i % 50 == 0) lookup->resetSubfolders();
  }
  stop = true;
  loader.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(LookupTest, WritesGoToTheDataFolder) {
  Bytes data = bytesOf("saved game");
  files->createFolder("C:\\game");
  // writeWhole writes under the data folder and returns the number of bytes written.
  EXPECT_EQ(lookup->writeWhole("save1.dat", data), data.size());
  ASSERT_NE(files->file("C:\\game\\save1.dat"), nullptr);
  EXPECT_EQ(*files->file("C:\\game\\save1.dat"), data);
  // fullPath keeps the name's case as given and gives no path for a missing file.
  EXPECT_EQ(lookup->fullPath("SAVE1.DAT"), "C:\\game\\SAVE1.DAT");
  EXPECT_EQ(lookup->fullPath("none"), std::nullopt);
  // With the file system broken the write returns 0 and the saved file keeps its old bytes.
  files->setBroken(true);
  EXPECT_EQ(lookup->writeWhole("save1.dat", bytesOf("lost")), 0u);
  files->setBroken(false);
  EXPECT_EQ(*files->file("C:\\game\\save1.dat"), data);
}

}  // namespace
}  // namespace orv
