/*
 * Exercises ArchiveChain over an in-memory file system. Entries are found by names normalised to
 * lower case, where the second bytes of two-byte characters are left alone. Reads are bounded by
 * the entry, the requested range and the destination, and failures come back as result codes that
 * isArchiveFailure recognises. Directories are cached once read, while archives that could not be
 * opened are retried. An alias tries its listed archives in the folder of each request. GatedFiles
 * holds one archive's reads inside ReadableFile::read, so the test can show that other archives
 * can still be loaded and read while a slow read is in progress.
 */
#include "files/archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/byte_reader.h"
#include "base/names.h"
#include "platform/fake/fake_files.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Byte i is i*7 modulo 256; for example b[37] is 259 mod 256 = 3. Because 7 is odd, any 256
// consecutive bytes are all different, so a read taken from the wrong offset shows up.
Bytes sequence(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

class ArchiveTest : public testing::Test {
 protected:
  FakeFileSystem files;
  ArchiveChain chain{files};

  // Fills the destination with zeros up to the given capacity, which is the limit readEntry sees,
  // and trims it to the returned count on success. On failure it leaves the full buffer and
  // returns the code as it came.
  uint32_t read(std::string_view archive, std::string_view name, uint32_t skip, uint32_t length,
                Bytes& out, size_t capacity = 4096) {
    out.assign(capacity, 0);
    uint32_t r = chain.readEntry(out, archive, name, skip, length);
    if (!isArchiveFailure(r)) out.resize(r);
    return r;
  }
};

// Serves files from memory, but once one archive is gated, every read from a handle opened on
// it after that stops inside ReadableFile::read until the test releases the gate.
class GatedFiles : public FakeFileSystem {
 public:
  // Opens as usual and wraps the handle only when a gate is set and the normalised path equals it.
  // Handles opened before gate() stay plain, and a failed open passes through unchanged.
  std::unique_ptr<ReadableFile> openRead(std::string_view path) override {
    std::unique_ptr<ReadableFile> file = FakeFileSystem::openRead(path);
    std::lock_guard<std::mutex> hold(gateLock_);
    if (!file || gated_.empty() || normaliseName(path) != gated_) return file;
    return std::make_unique<GatedFile>(std::move(file), *this);
  }
  void gate(std::string_view path) {
    std::lock_guard<std::mutex> hold(gateLock_);
    // Only one archive is gated at a time; a new call replaces the earlier one.
    gated_ = normaliseName(path);
  }
  void waitUntilReading() {
    std::unique_lock<std::mutex> hold(gateLock_);
    // Returns once some gated read has reached holdReader.
    changed_.wait(hold, [&] { return reading_; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(gateLock_);
    // released_ is never reset, so every gated read after this one passes straight through.
    released_ = true;
    changed_.notify_all();
  }
  bool timedOut() {
    std::lock_guard<std::mutex> hold(gateLock_);
    return timedOut_;
  }

 private:
  class GatedFile : public ReadableFile {
   public:
    GatedFile(std::unique_ptr<ReadableFile> file, GatedFiles& owner)
        : file_(std::move(file)), owner_(owner) {}
    uint64_t size() const override { return file_->size(); }
    size_t read(uint64_t offset, void* dest, size_t n) override {
      // Every read on a gated handle stops here before it reaches the wrapped file.
      owner_.holdReader();
      return file_->read(offset, dest, n);
    }

   private:
    std::unique_ptr<ReadableFile> file_;
    GatedFiles& owner_;
  };

  // Signals waitUntilReading first and then waits for release(). gateLock_ is given up during the
  // wait, so the test thread can still take it in gate() and release().
  void holdReader() {
    std::unique_lock<std::mutex> hold(gateLock_);
    reading_ = true;
    changed_.notify_all();
    // Bounded only so that a reader holding up the rest of the test ends it with a failure
    // rather than a hang; no passing run depends on how long anything takes.
    if (!changed_.wait_for(hold, std::chrono::seconds(30), [&] { return released_; }))
      timedOut_ = true;
  }

  // Guards gated_ and all three flags, and is the lock that changed_ waits with.
  std::mutex gateLock_;
  std::condition_variable changed_;
  std::string gated_;
  bool reading_ = false, released_ = false, timedOut_ = false;
};

TEST(ArchiveNames, NormalisationKeepsTwoByteCharacters) {
  // 0x83 0x41 and 0x83 0x5C are two-byte characters whose second bytes are 'A' and '\'.
  EXPECT_EQ(normaliseName("IPL._BP"), "ipl._bp");
  // The second bytes 0x41 and 0x5C are left as they are, while the single-byte Z between the two
  // characters is lowered.
  EXPECT_EQ(normaliseName("\x83\x41Z\x83\x5C.ARC"), "\x83\x41z\x83\x5C.arc");
  EXPECT_EQ(normaliseName("\xE0\x5A"), "\xE0\x5A");
  // A lead byte at the very end stays as it is.
  EXPECT_EQ(normaliseName("A\x83"), "a\x83");
  // The 0x5C that follows 0x83 belongs to that character, so the name part is cut only at the real
  // separators.
  EXPECT_EQ(fileNamePart("c:\\\x83\x5C\\DATA.ARC"), "DATA.ARC");
  // The trailing 0x5C is not a separator, so the whole of dir plus its character counts as the
  // name part and only c: is left as the folder.
  EXPECT_EQ(folderPart("c:\\dir\x83\x5C"), "c:");
  EXPECT_EQ(fileNamePart("c:\\dir\x83\x5C"), "dir\x83\x5C");
}

TEST_F(ArchiveTest, ReadsEntriesWithoutRegardToCase) {
  files.addFile("C:\\game\\system.arc",
                buildArchive({{"ipl._bp", bytesOf("PROGRAM")}, {"\x83\x41.dat", bytesOf("KANA")}}));
  Bytes out;
  EXPECT_EQ(read("c:\\GAME\\SYSTEM.ARC", "IPL._BP", 0, 0, out), 7u);
  EXPECT_EQ(out, bytesOf("PROGRAM"));
  EXPECT_EQ(read("C:\\game\\system.arc", "\x83\x41.DAT", 0, 0, out), 4u);
  // The second byte 0x61 is not case-folded to 0x41, so this name does not match the stored one.
  EXPECT_EQ(read("C:\\game\\system.arc", "\x83\x61.dat", 0, 0, out), kArchiveNoEntry);
  EXPECT_TRUE(chain.hasEntry("C:\\game\\system.arc", "Ipl._Bp"));
  EXPECT_FALSE(chain.hasEntry("C:\\game\\system.arc", "other"));
  EXPECT_EQ(chain.entryLength("C:\\game\\system.arc", "ipl._bp"), 7u);
  EXPECT_EQ(chain.entryLength("C:\\game\\system.arc", "other"), kArchiveNoEntry);
}

TEST_F(ArchiveTest, RangesOfA1000ByteEntry) {
  Bytes data = sequence(1000);
  // The 13-byte pad entry comes before e, so e does not start at the first data offset.
  files.addFile("C:\\a.arc", buildArchive({{"pad", Bytes(13, 1)}, {"e", data}}));
  struct Case {
    uint32_t skip, length, expected;
  };
  const Case cases[] = {
      {0, 0, 1000},                             // the whole entry
      {100, 0, kArchiveRangeOutside},           // length 0 means 1000, from 100 runs past
      {100, 900, 900},                          // the last 900 bytes
      {100, 901, kArchiveRangeOutside},         //
      {0, 1001, kArchiveLengthTooLarge},        //
      {0xFFFFFF00, 200, kArchiveRangeOutside},  // skip + length wraps in 32 bits
      {999, 1, 1},
  };
  for (const Case& c : cases) {
    Bytes out;
    uint32_t r = read("C:\\a.arc", "e", c.skip, c.length, out);
    EXPECT_EQ(r, c.expected) << c.skip << "+" << c.length;
    if (!isArchiveFailure(r)) {
      // On success, the returned bytes must be the entry's bytes starting at skip.
      EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + c.skip));
    }
  }
  // The destination bounds the read.
  Bytes small;
  // A destination of 999 bytes cannot hold the 1000-byte entry and gives the same code as asking
  // for 1001 bytes.
  EXPECT_EQ(read("C:\\a.arc", "e", 0, 0, small, 999), kArchiveLengthTooLarge);
}

TEST_F(ArchiveTest, FirstOfTwoEqualNamesWins) {
  files.addFile("C:\\a.arc",
                buildArchive({{"X.DAT", bytesOf("first")}, {"x.dat", bytesOf("2nd")}}));
  Bytes out;
  read("C:\\a.arc", "x.dat", 0, 0, out);
  EXPECT_EQ(out, bytesOf("first"));
}

TEST_F(ArchiveTest, CachedDirectoryOutlivesARename) {
  files.addFile("C:\\a.arc", buildArchive({{"x", bytesOf("data")}}));
  EXPECT_TRUE(chain.hasEntry("C:\\a.arc", "x"));
  // Copies the archive's bytes under a new name before the old file is removed.
  files.addFile("C:\\b.arc", *files.file("C:\\a.arc"));
  files.removeFile("C:\\a.arc");
  Bytes out;
  EXPECT_TRUE(chain.hasEntry("C:\\a.arc", "x"));  // directory from the cache
  EXPECT_EQ(chain.entryLength("C:\\a.arc", "x"), 4u);
  // The cached directory still answers for the old name, but reading the data needs the file,
  // which is gone.
  EXPECT_EQ(read("C:\\a.arc", "x", 0, 0, out), kArchiveUnavailable);
  EXPECT_EQ(read("C:\\b.arc", "x", 0, 0, out), 4u);
}

TEST_F(ArchiveTest, UnavailableArchivesAreRetried) {
  Bytes out;
  // A missing archive is not cached as a failure, so adding it afterwards makes the same read
  // succeed.
  EXPECT_EQ(read("C:\\late.arc", "x", 0, 0, out), kArchiveUnavailable);
  EXPECT_FALSE(chain.hasEntry("C:\\late.arc", "x"));
  files.addFile("C:\\late.arc", buildArchive({{"x", bytesOf("now")}}));
  EXPECT_EQ(read("C:\\late.arc", "x", 0, 0, out), 3u);
}

TEST(ArchiveChainLock, EntryBytesAreReadOutsideTheChainLock) {
  GatedFiles files;
  ArchiveChain chain{files};
  files.addFile("C:\\slow.arc", buildArchive({{"x", bytesOf("slow")}}));
  files.addFile("C:\\other.arc", buildArchive({{"y", bytesOf("y")}}));
  ASSERT_TRUE(chain.hasEntry("C:\\slow.arc", "x"));  // its directory is read before the gate
  files.gate("C:\\slow.arc");
  Bytes slow(4);
  uint32_t result = 0;
  // This reader blocks inside the gated read until release().
  std::thread reader([&] { result = chain.readEntry(slow, "C:\\slow.arc", "x", 0, 0); });
  // The calls that follow run only while the read is stopped.
  files.waitUntilReading();
  // While that read is under way, the chain loads another archive and reads from it.
  EXPECT_EQ(chain.entryLength("C:\\other.arc", "y"), 1u);
  Bytes other(1);
  EXPECT_EQ(chain.readEntry(other, "C:\\other.arc", "y", 0, 0), 1u);
  files.release();
  reader.join();
  EXPECT_FALSE(files.timedOut()) << "the read held the chain lock";
  EXPECT_EQ(result, 4u);
  EXPECT_EQ(slow, bytesOf("slow"));
}

TEST_F(ArchiveTest, AliasTriesItsArchivesInTheRequestFolder) {
  files.addFile("C:\\game\\data1.arc", buildArchive({{"a", bytesOf("one")}, {"r", Bytes(4)}}));
  files.addFile("C:\\game\\data2.arc", buildArchive({{"a", bytesOf("two")}, {"b", bytesOf("B")}}));
  files.addFile("D:\\other\\data2.arc", buildArchive({{"c", bytesOf("D")}}));
  // Returns 1 when the alias is added. The next call shows that alias names are compared without
  // regard to case.
  EXPECT_EQ(chain.addAlias("DATA.ARC", {"data1.arc", "Data2.arc"}), 1);
  EXPECT_EQ(chain.addAlias("data.arc", {"x.arc"}), 0);  // the name is taken
  // An alias with no archives is refused.
  EXPECT_EQ(chain.addAlias("empty.arc", {}), 0);
  Bytes out;
  struct Case {
    const char* archive;
    const char* name;
    uint32_t skip, length;
    uint32_t expected;
    const char* bytes;
  };
  const Case cases[] = {
      {"c:\\game\\data.arc", "a", 0, 0, 3, "one"},  // data1 first
      {"c:\\game\\data.arc", "b", 0, 0, 1, "B"},    // then data2
      {"c:\\game\\data.arc", "z", 0, 0, kArchiveNoEntry, ""},
      // A range failure in data1 stops the search.
      {"c:\\game\\data.arc", "r", 2, 3, kArchiveRangeOutside, ""},
      // Another folder: data1 is missing there, data2 answers.
      {"D:\\other\\data.arc", "c", 0, 0, 1, "D"},
      // No folder at all: the alias does not accept the path.
      {"data.arc", "a", 0, 0, kArchiveUnavailable, ""},
  };
  for (const Case& c : cases) {
    uint32_t r = read(c.archive, c.name, c.skip, c.length, out);
    EXPECT_EQ(r, c.expected) << c.archive << " " << c.name;
    if (!isArchiveFailure(r)) {
      EXPECT_EQ(out, bytesOf(c.bytes));
    }
  }
  // hasEntry and entryLength also search through the alias.
  EXPECT_TRUE(chain.hasEntry("C:\\GAME\\DATA.ARC", "b"));
  EXPECT_EQ(chain.entryLength("C:\\game\\data.arc", "b"), 1u);
  EXPECT_EQ(chain.entryLength("C:\\game\\data.arc", "nothing"), kArchiveNoEntry);
}

TEST_F(ArchiveTest, DamagedDirectoriesGiveResultCodes) {
  Bytes good = buildArchive({{"x", bytesOf("abc")}});
  // Rewrites the 32-bit little-endian value at offset 12, which these cases use as the entry
  // count.
  auto withCount = [&](uint32_t n) {
    Bytes b = good;
    storeU32le(b.data() + 12, n);
    return b;
  };
  Bytes badSignature = good;
  // Changing byte 9 spoils the signature.
  badSignature[9] = 'X';
  Bytes unterminated = buildArchive({{"x", bytesOf("abc")}});
  std::memset(unterminated.data() + 16, 'N', 16);  // a 16-byte name without terminator
  struct Case {
    const char* what;
    Bytes file;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"short header", Bytes(good.begin(), good.begin() + 15), kArchiveUnavailable},
      {"bad signature", badSignature, kArchiveUnavailable},
      {"directory past the end", withCount(2), kArchiveUnavailable},
      {"count whose size wraps", withCount(0x08000001), kArchiveUnavailable},
      {"huge count", withCount(0xFFFFFFFF), kArchiveUnavailable},
      {"entry data past the end",
       [&] {
         Bytes b = good;
         // Writes 1000 into the 32-bit value just after the first 16-byte name, which this case
         // uses to point the entry's data past the end of the file.
         storeU32le(b.data() + 16 + 16, 1000);
         return b;
       }(),
       kArchiveTruncated},
      {"entry data cut short", Bytes(good.begin(), good.end() - 1), kArchiveTruncated},
      {"unterminated name", unterminated, kArchiveNoEntry},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets its own path, so a directory cached for an earlier case cannot answer for a
    // later one.
    std::string path = "C:\\bad" + std::to_string(i++) + ".arc";
    files.addFile(path, c.file);
    Bytes out;
    EXPECT_EQ(read(path, "x", 0, 0, out), c.expected) << c.what;
  }
  // The directory reader itself names the header fault.
  files.addFile("C:\\wrap.arc", withCount(0x08000001));
  ArchiveDirectory dir;
  // readEntry turns this header fault into kArchiveUnavailable, but readArchiveDirectory reports
  // it as kArchiveBadHeader.
  EXPECT_EQ(readArchiveDirectory(*files.openRead("C:\\wrap.arc"), dir), kArchiveBadHeader);
  files.addFile("C:\\nt.arc", unterminated);
  ASSERT_EQ(readArchiveDirectory(*files.openRead("C:\\nt.arc"), dir), 0u);
  // The directory is still accepted, and it keeps all 16 name bytes, so a lookup of x finds
  // nothing and the read gives kArchiveNoEntry.
  EXPECT_EQ(dir.entries[0].storedName, std::string(16, 'N'));
}

}  // namespace
}  // namespace orv
