/*
 * Implements the three byte sources the decoders read: a fixed-size memory block, a whole file,
 * and one entry inside an archive file. Each source keeps its own position. Reads are clamped to
 * the bytes that remain, so a read at the end returns 0. Seeks accept any position up to and
 * including the size. ArchiveSource::open parses the archive's header and directory once, finds
 * the entry by name and hands the open file to the new source, which then reads at the entry's
 * start plus its own position.
 */
#include "sound/lib/sound_source.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "platform/file_system.h"

namespace orv::sound {

// Only A to Z change; every other byte, including non-ASCII ones, passes through, so name
// comparisons ignore case for ASCII letters only.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int64_t MemorySource::read(void* dest, size_t n) {
  // The guard keeps avail at 0 when pos_ sits at the end, so a read there returns 0 instead of an
  // unsigned wrap.
  const uint64_t avail = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(n, avail));
  if (k) std::memcpy(dest, bytes_.data() + pos_, k);
  pos_ += k;
  return static_cast<int64_t>(k);
}

// Writes use the same clamp as reads: they overwrite existing bytes and never grow the block, so a
// write at the end returns 0.
int64_t MemorySource::write(const void* src, size_t n) {
  const uint64_t room = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(n, room));
  if (k) std::memcpy(bytes_.data() + pos_, src, k);
  pos_ += k;
  return static_cast<int64_t>(k);
}

bool MemorySource::seek(uint64_t position) {
  // Seeking exactly to the size is allowed; the next read then returns 0.
  if (position > bytes_.size()) return false;
  pos_ = position;
  return true;
}

// The size is read once here; a null file gives size 0, so read returns 0 at once and never
// touches it.
FileSource::FileSource(std::unique_ptr<ReadableFile> file)
    : file_(std::move(file)), size_(file_ ? file_->size() : 0) {}
FileSource::~FileSource() = default;

std::unique_ptr<FileSource> FileSource::open(FileSystem& fs, std::string_view path) {
  auto f = fs.openRead(path);
  if (!f) return nullptr;
  return std::make_unique<FileSource>(std::move(f));
}

int64_t FileSource::read(void* dest, size_t n) {
  if (pos_ >= size_) return 0;
  // A short read from the file is passed on as it is, and the position advances only by the bytes
  // that arrived.
  const size_t k =
      file_->read(pos_, dest, static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_)));
  pos_ += k;
  return static_cast<int64_t>(k);
}

bool FileSource::seek(uint64_t position) {
  if (position > size_) return false;
  pos_ = position;
  return true;
}

ArchiveSource::~ArchiveSource() = default;

uint32_t ArchiveSource::open(FileSystem& fs, std::string_view archivePath, std::string_view entry,
                             std::unique_ptr<ArchiveSource>& out) {
  auto file = fs.openRead(archivePath);
  if (!file) return kSrcArchiveOpenFailed;
  const uint64_t fileSize = file->size();
  uint8_t head[16];
  // The 16-byte header is a 12-byte tag followed by a little-endian 32-bit entry count.
  if (file->read(0, head, 16) != 16 || std::memcmp(head, "ZuveRova    ", 12) != 0) {
    return kSrcArchiveBadHeader;
  }
  // Example: count bytes 03 00 00 00 give 3 entries, so the directory spans bytes 16 to 111 and
  // entry offsets count from byte 112.
  const uint64_t count = uint64_t{head[12]} | uint64_t{head[13]} << 8 | uint64_t{head[14]} << 16 |
                         uint64_t{head[15]} << 24;
  const uint64_t headerSize = count * 32 + 16;
  // A count whose directory could not fit in the file is rejected before the directory buffer is
  // allocated.
  if (headerSize > fileSize) return kSrcArchiveBadHeader;
  std::vector<uint8_t> dir(static_cast<size_t>(count * 32));
  if (file->read(16, dir.data(), dir.size()) != dir.size()) return kSrcArchiveBadHeader;
  // Names compare lower-cased, the wanted one cut to the 15 characters an entry can hold.
  std::string wanted = lowerAscii(entry.substr(0, std::min<size_t>(entry.size(), 15)));
  ByteReader r(dir);
  // Each 32-byte entry holds a NUL-padded name of up to 16 bytes, then a little-endian offset at
  // byte 16 and a length at byte 20; the first entry whose name matches wins.
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = r.at(i * 32, 32);
    size_t len = 0;
    while (len < 16 && e[len]) ++len;
    if (lowerAscii(std::string_view(reinterpret_cast<const char*>(e), len)) != wanted) continue;
    uint32_t offset = 0, length = 0;
    r.u32(i * 32 + 16, offset);
    r.u32(i * 32 + 20, length);
    const uint64_t start = headerSize + offset;
    // Comparing length with the room left after start, instead of forming start + length, cannot
    // overflow.
    if (start > fileSize || length > fileSize - start) return kSrcArchiveRangeOutside;
    std::unique_ptr<ArchiveSource> s(new ArchiveSource());
    s->file_ = std::move(file);
    s->start_ = start;
    s->size_ = length;
    out = std::move(s);
    return 0;
  }
  return kSrcArchiveNoEntry;
}

int64_t ArchiveSource::read(void* dest, size_t n) {
  if (pos_ >= size_) return 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
  const size_t k = file_->read(start_ + pos_, dest, want);
  // Archive reads must come back whole: a short read from the file answers -1 and leaves the
  // position unchanged.
  if (k != want) return -1;
  pos_ += k;
  return static_cast<int64_t>(k);
}

bool ArchiveSource::seek(uint64_t position) {
  if (position > size_) return false;
  pos_ = position;
  return true;
}

}  // namespace orv::sound
