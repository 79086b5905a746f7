// BG and BMP pictures, the picture file cache, loading at once and as a background job.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "gfx_fixture.h"
#include "graphics/bitmap_store.h"
#include "graphics/image_cache.h"
#include "graphics/picture_formats.h"
#include "graphics/picture_loading.h"

namespace orv {
namespace {

using test::GfxFixture;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Host byte order, which on a little-endian machine matches the little-endian file fields.
void put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Builds a 16-byte header (width, height, bit count, coding and kind at offsets 0 to 8, the rest
// zero) followed by the pixel data.
Bytes bgFile(uint16_t w, uint16_t h, uint16_t bits, uint16_t coding, const Bytes& data,
             uint16_t kind = 0) {
  Bytes b(16 + data.size());
  put16(b, 0, w), put16(b, 2, h), put16(b, 4, bits), put16(b, 6, coding), put16(b, 8, kind);
  std::copy(data.begin(), data.end(), b.begin() + 16);
  return b;
}

// A BMP with the given rows (bottom row first, each already padded).
Bytes bmpFile(int32_t w, int32_t h, uint16_t bits, const Bytes& rows, uint32_t headerSize = 40,
              uint32_t compression = 0, uint32_t palette = 0) {
  // 54 bytes are the 14-byte file header and the 40-byte info header; a palette adds 4 bytes per
  // entry before the rows.
  const size_t head = 54 + palette * 4;
  Bytes b(head + rows.size());
  b[0] = 'B', b[1] = 'M';
  // Offsets 10, 14, 18, 22, 26, 28 and 30 hold the data offset, header size, width, height,
  // planes, bit count and compression.
  put32(b, 10, static_cast<uint32_t>(head));
  put32(b, 14, headerSize);
  put32(b, 18, static_cast<uint32_t>(w)), put32(b, 22, static_cast<uint32_t>(h));
  put16(b, 26, 1), put16(b, 28, bits), put32(b, 30, compression);
  std::copy(rows.begin(), rows.end(), b.begin() + static_cast<long>(head));
  return b;
}

// Returns every stored byte including row padding (stride * height), or nothing when bitmap n
// holds no picture.
Bytes pixels(const BitmapStore& store, int32_t n) {
  const ImageView* v = store.view(n);
  if (!v) return {};
  return Bytes(v->pixels, v->pixels + static_cast<size_t>(v->stride) * v->height);
}

TEST(BgPicture, DeltaPlanesFollowTheSerpentine) {
  BitmapStore store;
  ASSERT_EQ(decodeBg(bgFile(2, 2, 8, 1, {10, 1, 1, 1}), store, 0), kPictureOk);
  // Running value 10, then +1 gives 11 at (1,0); row 1 is walked right to left, so (1,1) is 12 and
  // (0,1) is 13.
  EXPECT_EQ(pixels(store, 0), (Bytes{10, 11, 13, 12}));
  // 24 bits: three running values, each carried from one row's end into the next row.
  ASSERT_EQ(decodeBg(bgFile(2, 2, 24, 1, {1, 1, 1, 1, 2, 0, 0, 0, 3, 3, 3, 3}), store, 1),
            kPictureOk);
  // Plane 0 of {1,1,1,1} runs 1, 2, 3, 4 along the path, so pixels in memory order get 1, 2, 4, 3.
  // Plane 2 of {3,3,3,3} gives 3, 6, 12, 9, and each fourth byte is 0.
  EXPECT_EQ(pixels(store, 1), (Bytes{1, 2, 3, 0, 2, 2, 6, 0, 4, 2, 12, 0, 3, 2, 9, 0}));
  EXPECT_EQ(store.view(1)->mode, kModeX8R8G8B8);
}

TEST(BgPicture, EveryDepthAndCodingRoundTrips) {
  struct {
    int32_t mode;
    // How many codings each mode is tried with: 0 and 1, or only 0 for vector distance.
    int codings;
  } modes[] = {{kModeGray, 2},     {kModeX1R5G5B5, 2},  {kModeX8R8G8B8, 2},
               {kModeA8R8G8B8, 2}, {kModeVectorMap, 2}, {kModeVectorDistance, 1}};
  for (const auto& m : modes) {
    OwnedImage img;
    ASSERT_TRUE(allocateImage(img, 37, 5, m.mode));
    // The pattern covers the whole stride, padding included, and the comparison below includes it
    // too.
    for (int32_t i = 0; i < img.view.stride * 5; ++i)
      img.view.pixels[i] = static_cast<uint8_t>(i * 29 + 7);
    if (m.mode == kModeX8R8G8B8)
      for (int32_t i = 3; i < img.view.stride * 5; i += 4) img.view.pixels[i] = 0;
    for (int coding = 0; coding < m.codings; ++coding) {
      BitmapStore store;
      const Bytes file = encodeBg(img.view, coding);
      ASSERT_FALSE(file.empty()) << m.mode;
      ASSERT_EQ(decodeBg(file, store, 0), kPictureOk) << m.mode << " coding " << coding;
      EXPECT_EQ(store.view(0)->mode, m.mode);
      EXPECT_EQ(pixels(store, 0), Bytes(img.view.pixels, img.view.pixels + img.view.stride * 5))
          << m.mode << " coding " << coding;
    }
  }
}

TEST(BgPicture, KindMattersOnlyForThirtyTwoBits) {
  BitmapStore store;
  // Kind 4 with 24 bits still gives X8R8G8B8.
  ASSERT_EQ(decodeBg(bgFile(1, 1, 24, 0, {1, 2, 3}, 4), store, 0), kPictureOk);
  EXPECT_EQ(store.view(0)->mode, kModeX8R8G8B8);
  // At 32 bits kind 4 gives a vector map, while kind 3 gives A8R8G8B8.
  ASSERT_EQ(decodeBg(bgFile(1, 1, 32, 0, {1, 2, 3, 4}, 4), store, 0), kPictureOk);
  EXPECT_EQ(store.view(0)->mode, kModeVectorMap);
  ASSERT_EQ(decodeBg(bgFile(1, 1, 32, 0, {1, 2, 3, 4}, 3), store, 0), kPictureOk);
  EXPECT_EQ(store.view(0)->mode, kModeA8R8G8B8);
}

TEST(BmpPicture, RowsBottomUpPaddedAndPaletteIgnored) {
  BitmapStore store;
  // 3 x 2 at 24 bits: rows of 9 bytes padded to 12; the first stored row is the bottom one.
  Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  ASSERT_EQ(decodeBmp(bmpFile(3, 2, 24, rows), store, 0), kPictureOk);
  // The first stored row (1 to 9) is the bottom one, so it comes out second; each 3-byte pixel
  // gains a zero fourth byte.
  EXPECT_EQ(pixels(store, 0), (Bytes{11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0,  //
                                     1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0}));
  // Negative height: rows stored top-down.
  ASSERT_EQ(decodeBmp(bmpFile(3, -2, 24, rows), store, 1), kPictureOk);
  EXPECT_EQ(pixels(store, 1)[0], 1);
  // 8 bits: the stored indices become gray levels whatever the palette says.
  Bytes file = bmpFile(1, 1, 8, {5, 0, 0, 0}, 40, 0, 256);
  // Palette entry 5, the index of the one pixel, gets a colour; the decoded value stays 5.
  put32(file, 54 + 5 * 4, 0x00FF0000);
  ASSERT_EQ(decodeBmp(file, store, 2), kPictureOk);
  EXPECT_EQ(store.view(2)->mode, kModeGray);
  EXPECT_EQ(pixels(store, 2), Bytes{5});
}

TEST(BmpPicture, ChecksComeInOrder) {
  BitmapStore store;
  const Bytes row = {0, 0, 0, 0};
  // A 108-byte info header is refused as not Windows data.
  EXPECT_EQ(decodeBmp(bmpFile(1, 1, 24, row, 108), store, 0), kBmpNotWindows);
  Bytes planes = bmpFile(1, 1, 24, row);
  put16(planes, 26, 2);
  EXPECT_EQ(decodeBmp(planes, store, 0), kBmpBadPlanes);
  // Compression 2 together with 4 bits reports the bit count, so that check comes first.
  EXPECT_EQ(decodeBmp(bmpFile(1, 1, 4, row, 40, 2), store, 0), kPictureBadBitCount)
      << "bit count is checked before compression";
  EXPECT_EQ(decodeBmp(bmpFile(1, 1, 24, row, 40, 1), store, 0), kBmpCompressed);
  EXPECT_EQ(decodeBmp(bmpFile(0, 1, 24, row), store, 0), kBmpBadSize);
  EXPECT_EQ(decodeBmp(bmpFile(1, 0, 24, row), store, 0), kBmpBadSize);
  // No failed decode leaves a picture in the bitmap.
  EXPECT_EQ(store.view(0), nullptr);
}

// Damaged and foreign files: every refusal, and never a read past the bytes (checked under
// the sanitizers, and by giving each file its own exactly sized buffer).
TEST(PictureFaults, DamagedFilesAreRefused) {
  Bytes offsetPast = bmpFile(2, 2, 32, Bytes(16));
  // A data offset near 2^32, far beyond the file.
  put32(offsetPast, 10, 0xFFFFFFF0);
  // Row size times height of these dimensions cannot be held in 32 bits.
  Bytes hugeRows = bmpFile(0x7FFFFFFF, 0x7FFFFFFF, 32, Bytes(16));
  Bytes shortRows = bmpFile(2, 2, 32, Bytes(15));
  // INT32_MIN cannot be negated in int32_t to give a top-down height.
  Bytes minHeight = bmpFile(1, INT32_MIN, 8, Bytes(4));
  Bytes negativeWidth = bmpFile(-1, 1, 8, Bytes(4));
  struct {
    const char* what;
    Bytes file;
    uint32_t want;
  } cases[] = {
      {"empty", {}, kPictureBadBitCount},
      {"BG shorter than its header", {4, 0, 4, 0, 8, 0}, kPictureBadBitCount},
      {"BG pixels past the end", bgFile(4, 4, 24, 0, Bytes(47)), kPictureBadBitCount},
      {"BG huge size, few bytes", bgFile(0xFFFF, 0xFFFF, 48, 0, Bytes(100)), kPictureBadBitCount},
      {"delta BG past the end", bgFile(3, 3, 16, 1, Bytes(17)), kPictureBadBitCount},
      {"BG coding 2", bgFile(1, 1, 8, 2, {1}), kPictureBadBitCount},
      {"delta-coded 48 bits", bgFile(1, 1, 48, 1, Bytes(6)), kPictureBadBitCount},
      {"BG bit count 12", bgFile(1, 1, 12, 0, Bytes(4)), kPictureBadBitCount},
      {"BMP cut inside its header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
       kBmpNotWindows},
      {"BMP data offset past the end", offsetPast, kBmpBadSize},
      {"BMP rows overflowing", hugeRows, kBmpBadSize},
      {"BMP rows one byte short", shortRows, kBmpBadSize},
      {"BMP height INT32_MIN", minHeight, kBmpBadSize},
      {"BMP negative width", negativeWidth, kBmpBadSize},
  };
  for (auto& c : cases) {
    BitmapStore store;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
    // For an empty file data() may be null, so the copy is skipped; the zero-length array is still
    // a valid pointer.
    if (!c.file.empty()) std::memcpy(exact.get(), c.file.data(), c.file.size());
    EXPECT_EQ(decodePicture({exact.get(), c.file.size()}, store, 0), c.want) << c.what;
    EXPECT_EQ(store.view(0), nullptr) << c.what;
  }
}

TEST(ImageCacheTest, KeepsHalfItsCapacityAtMostAndEvictsTheLeastRecentlyUsed) {
  FakeClock clock;
  ImageCache cache(clock, 1000);
  const Bytes big(600, 1), a(400, 2), b(400, 3), c(400, 4);
  // 600 bytes exceed half of the 1000-byte capacity and are refused, as is an empty entry.
  EXPECT_FALSE(cache.store(std::nullopt, "big", big));
  EXPECT_FALSE(cache.store(std::nullopt, "none", {}));
  EXPECT_TRUE(cache.store(std::nullopt, "a", a));
  clock.advance(10);
  EXPECT_TRUE(cache.store(std::string("arc"), "b", b));
  clock.advance(10);
  ASSERT_TRUE(cache.lookUp(std::nullopt, "a"));  // a is now the more recent
  EXPECT_FALSE(cache.lookUp(std::string("arc"), "a")) << "a present name never equals none";
  EXPECT_FALSE(cache.lookUp(std::nullopt, "B")) << "case-sensitive";
  clock.advance(10);
  // Adding c's 400 bytes to 800 would exceed 1000, so the least recently used entry, b, goes and
  // 800 bytes remain (a and c).
  EXPECT_TRUE(cache.store(std::nullopt, "c", c));
  EXPECT_EQ(cache.used(), 800u);
  EXPECT_FALSE(cache.lookUp(std::string("arc"), "b"));
  EXPECT_TRUE(cache.lookUp(std::nullopt, "a"));
  EXPECT_EQ((*cache.lookUp(std::nullopt, "c"))[0], 4);
}

// Files by (archive, name); counts the reads.
class FakeSource : public PictureFileSource {
 public:
  PictureRead readNow(const std::optional<std::string>& archive, const std::string& name,
                      size_t capacity, Bytes& out) override {
    // Both read paths share one look-up and one read count.
    return readInBackground(archive, name, capacity, out);
  }
  PictureRead readInBackground(const std::optional<std::string>& archive, const std::string& name,
                               size_t capacity, Bytes& out) override {
    ++reads;
    // The look-up takes an empty archive name like none: the loose file is searched first.
    const bool noArchive = !archive || archive->empty();
    auto it = files.find({noArchive ? "<none>" : *archive, name});
    if (it == files.end()) {
      // On a missing file out is cleared; a file over capacity returns kTooLarge and leaves out
      // untouched.
      out.clear();
      return PictureRead::kFailed;
    }
    if (it->second.size() > capacity) return PictureRead::kTooLarge;
    out = it->second;
    return PictureRead::kOk;
  }
  std::map<std::pair<std::string, std::string>, Bytes> files;
  int reads = 0;
};

class PictureLoading : public GfxFixture {
 protected:
  // Pictures are read from the fake source instead of the engine's own look-up.
  PictureLoading() { engine.pictures.source = &source; }
  // Writes the name with its terminating zero into the stack area and returns its script address.
  uint32_t putName(uint32_t offset, const char* name) {
    std::memcpy(stack(offset), name, std::strlen(name) + 1);
    return kStackBase + offset;
  }
  // $90 10 with the archive (or none) and the file name; returns the completion code, or -1
  // when the instruction raised.
  int load(int32_t n, const char* archive, const char* name) {
    const uint32_t a = archive ? putName(0x800, archive) : 0;
    const uint32_t f = name ? putName(0x900, name) : 0;
    int completion = -1;
    // Operands in push order: bitmap number, archive address (0 for none), file-name address.
    if (!call(0x10, {static_cast<uint32_t>(n), a, f}, &completion)) return -1;
    return completion;
  }
  // Serves the loader and polls the installed wait until it ends; its last poll result, or
  // 99 when polling raised.
  int finishJob() {
    // Polls once before serving to check the job is pending, lets the queue serve one request,
    // then returns the next poll's result.
    WaitObject* wait = thread.wait();
    EXPECT_NE(wait, nullptr);
    if (!wait) return 0;
    EXPECT_EQ(wait->poll(), 0) << "pending until the loader served the request";
    engine.pictures.queue.serveOne(*engine.pictures.source);
    try {
      return wait->poll();
    } catch (const ScriptAbort&) {
      return 99;
    }
  }

  FakeSource source;
};

TEST_F(PictureLoading, BackgroundJobLoadsABgPictureIntoTheBitmap) {
  // 2 x 2 at 24 bits, raw; read back through $90 15 as the script would see it.
  const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The source holds only the lower-case key, so the mixed-case names given to the job must be
  // lower-cased to be found.
  source.files[{"pics.arc", "title.bg"}] = bgFile(2, 2, 24, 0, bgr);
  EXPECT_EQ(load(12, "PICS.ARC", "Title.BG"), kWaitInstalled);
  // The job counts as running while its wait is installed, and drops to 0 once the wait is
  // removed.
  EXPECT_EQ(engine.backgroundJobs.load(), 1);
  EXPECT_EQ(finishJob(), 1);
  // Operands: stack address of the buffer, 0, byte count 12 and bitmap 12. The bytes read back
  // must equal the raw file data.
  ASSERT_TRUE(call(0x15, {kStackBase + 0x100, 0, 12, 12}));
  EXPECT_EQ(Bytes(stack(0x100), stack(0x100) + 12), bgr);
  thread.installWait(nullptr);
  EXPECT_EQ(engine.backgroundJobs.load(), 0);
}

TEST_F(PictureLoading, HoldingTheSkipKeyLoadsAtOnce) {
  // The engine as built: the skip-held test of the input model decides, nothing set by hand.
  source.files[{"<none>", "a.bg"}] = bgFile(1, 1, 24, 0, Bytes{1, 2, 3});
  engine.shell.active = true;
  bool ctrlHeld = true;
  // Key code 17 held while the shell is active makes the load run at once: kContinue and no wait.
  engine.shell.physical = [&](int code) { return code == 17 && ctrlHeld; };
  EXPECT_EQ(load(1, nullptr, "a.bg"), kContinue);
  EXPECT_NE(engine.bitmaps.view(1), nullptr);
  EXPECT_EQ(thread.wait(), nullptr);
  ctrlHeld = false;
  EXPECT_EQ(load(2, nullptr, "a.bg"), kWaitInstalled);
  thread.installWait(nullptr);
}

TEST_F(PictureLoading, MessagesDifferBetweenImmediateAndBackgroundLoads) {
  source.files[{"<none>", "bad.bmp"}] = bmpFile(1, 1, 4, Bytes(4));
  source.files[{"<none>", "bad.bg"}] = bgFile(1, 1, 12, 0, Bytes(2));
  source.files[{"<none>", "big.bmp"}] = bmpFile(1, 1, 24, Bytes(4), 108);
  struct {
    const char* name;
    const char* immediate;
    const char* background;
  } cases[] = {
      {"bad.bmp",
       "指定されたBG/BMPファイル [  : bad.bmp ] はサポート外のビットカウントのデータです",
       "指定されたBMPファイル [  : bad.bmp ] はサポート外のビットカウントのデータです"},
      {"bad.bg", "指定されたBG/BMPファイル [  : bad.bg ] はサポート外のビットカウントのデータです",
       "指定されたファイル [  : bad.bg ] "
       "はBGではない、もしくはサポート外のビットカウントのデータです"},
      {"big.bmp", "指定されたBMPファイル [  : big.bmp ] はWindows用のデータではありません",
       "指定されたBMPファイル [  : big.bmp ] はWindows用のデータではありません"},
  };
  for (const auto& c : cases) {
    // Forcing skipHeld to true takes the immediate path, and clearing it restores the background
    // path. An immediate failure raises (-1), while a background failure raises on poll (99).
    engine.pictures.skipHeld = [] { return true; };
    // Each file must be refused on both paths, and the two message texts differ for the first two
    // files.
    EXPECT_EQ(load(1, nullptr, c.name), -1);
    EXPECT_THAT(lastError(), HasSubstr(c.immediate));
    engine.pictures.skipHeld = nullptr;
    ASSERT_EQ(load(1, nullptr, c.name), kWaitInstalled);
    EXPECT_EQ(finishJob(), 99);
    EXPECT_THAT(lastError(), HasSubstr(c.background));
    thread.installWait(nullptr);
  }
}

TEST_F(PictureLoading, FailedReadsZeroBytesAndBadNames) {
  ASSERT_EQ(load(1, nullptr, "missing.bg"), kWaitInstalled);
  // A missing file ends the job with poll result -1 and no error raised.
  EXPECT_EQ(finishJob(), -1);
  thread.installWait(nullptr);
  // One byte over the read limit: the background poll raises with a memory message, and loading at
  // once raises with a different one.
  source.files[{"<none>", "huge.bg"}] = Bytes(kPictureReadLimit + 1);
  ASSERT_EQ(load(1, nullptr, "huge.bg"), kWaitInstalled);
  EXPECT_EQ(finishJob(), 99);
  EXPECT_THAT(lastError(), HasSubstr("何らかの要因によりメモリが確保できません"));
  thread.installWait(nullptr);
  engine.pictures.skipHeld = [] { return true; };
  EXPECT_EQ(load(1, nullptr, "huge.bg"), -1);
  EXPECT_THAT(
      lastError(),
      HasSubstr("指定されたBG/BMPファイル [  : huge.bg ] はメモリ不足のため読み込めません"));
  engine.pictures.skipHeld = nullptr;
  source.files[{"<none>", "empty.bg"}] = {};
  ASSERT_EQ(load(1, nullptr, "empty.bg"), kWaitInstalled);
  EXPECT_EQ(finishJob(), 1);
  // An empty file ends the job with result 1 but leaves bitmap 1 empty.
  EXPECT_EQ(engine.bitmaps.view(1), nullptr) << "zero bytes load nothing";
  thread.installWait(nullptr);

  EXPECT_EQ(load(1, nullptr, nullptr), -1);
  EXPECT_THAT(lastError(), HasSubstr("ファイル名へのポインタにNULLが指定されています"));
  const std::string longName(260, 'x');
  EXPECT_EQ(load(1, nullptr, longName.c_str()), -1);
  EXPECT_THAT(lastError(), HasSubstr("は259文字を超えています"));
}

TEST_F(PictureLoading, CacheKeepsLowerCasedNamesOfJobs) {
  source.files[{"data.arc", "pic.bg"}] = bgFile(1, 1, 8, 0, {42});
  source.files[{"Data.ARC", "Pic.BG"}] = bgFile(1, 1, 8, 0, {43});
  // 67108865 is refused while 67108864 is accepted as a cache size.
  EXPECT_FALSE(call(0x03, {67108865}));
  EXPECT_THAT(lastError(), HasSubstr("無効なキャッシュサイズ [ 67108865 ] が指定されました"));
  ASSERT_TRUE(call(0x03, {67108864}));
  // The job lower-cases the names, so it reads the {data.arc, pic.bg} file (42) and caches it
  // under those names.
  ASSERT_EQ(load(1, "Data.ARC", "Pic.BG"), kWaitInstalled);
  EXPECT_EQ(finishJob(), 1);
  thread.installWait(nullptr);
  EXPECT_EQ(source.reads, 1);
  // A later job for the same picture is served from the cache without a read.
  ASSERT_EQ(load(2, "DATA.arc", "PIC.bg"), kWaitInstalled);
  // Served from the cache: the very first poll already returns 1, with no read and no serveOne.
  EXPECT_EQ(thread.wait()->poll(), 1);
  thread.installWait(nullptr);
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(pixels(engine.bitmaps, 2), Bytes{42});
  // Loading at once uses the names as given: only the lower-case form hits.
  engine.pictures.skipHeld = [] { return true; };
  EXPECT_EQ(load(3, "data.arc", "pic.bg"), kContinue);
  EXPECT_EQ(source.reads, 1);
  // Mixed-case names miss the lower-case cache entry and read the other file (43), which leaves
  // two cache entries.
  EXPECT_EQ(load(4, "Data.ARC", "Pic.BG"), kContinue);
  EXPECT_EQ(source.reads, 2);
  EXPECT_EQ(pixels(engine.bitmaps, 4), Bytes{43});
  EXPECT_EQ(engine.pictures.cache->entryCount(), 2u);
}

TEST(PictureNames, LowerCasingSkipsTwoByteCharacters) {
  // 0x83 0x41 is a two-byte character whose second byte is an ASCII 'A'.
  EXPECT_EQ(lowerSjisName("AB\x83\x41"
                          "C.BG"),
            "ab\x83\x41"
            "c.bg");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Through the engine's own file look-up: a loose BG file in the data folder, loaded by a
// background job served as the loader would serve it, then read back with $90 15.
class PictureThroughLookup : public test::GfxFixture {};

TEST_F(PictureThroughLookup, LooseBgFileLoadsIntoTheBitmap) {
  const Bytes file = bgFile(3, 2, 8, 1, {0, 64, 64, 127, 2, 255});
  {
    // The file is written under the lower-case name while the script asks for SCENE.BG.
    std::FILE* f = std::fopen((dataFolder / "scene.bg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  std::memcpy(stack(0x900), "SCENE.BG", 9);
  int completion = 0;
  ASSERT_TRUE(call(0x10, {40, 0, kStackBase + 0x900}, &completion));
  ASSERT_EQ(completion, kWaitInstalled);
  EXPECT_EQ(thread.wait()->poll(), 0);
  // Served through the engine's own look-up of the data folder rather than a fake source.
  ASSERT_TRUE(engine.pictures.queue.serveOne(engine.pictures.sourceFor(engine)));
  EXPECT_EQ(thread.wait()->poll(), 1);
  // Wrap-around along the path: 127 added to 128 gives 255, +2 gives 1 and +255 gives 0.
  ASSERT_TRUE(call(0x15, {kStackBase + 0x100, 0, 6, 40}));
  // Running values 0, 64, 128, 255, 1, 0 along the path; row 1 is walked right to left.
  EXPECT_EQ(Bytes(stack(0x100), stack(0x100) + 6), (Bytes{0, 64, 128, 0, 1, 255}));
}

}  // namespace
}  // namespace orv
