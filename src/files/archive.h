#pragma once
// ZuveRova archives: a 12-byte signature "ZuveRova    ", a u32 entry count N, N directory
// entries of 32 bytes (16-byte zero-terminated name, u32 offset from the data area, u32
// length, 8 reserved bytes), then the data area at 16 + 32 * N.
//
// ArchiveChain keeps the directory of every archive opened during the run, plus aliases that
// stand for a list of real archives tried in order. Directories are read once and reused until
// the chain is destroyed; entry bytes are read from the file anew for every request. The
// chain locks itself, so the main thread and the loader thread may share it; the lock covers
// finding the archive and entry only, and entry bytes are read outside it, so a long read on
// one thread does not hold up the other's requests.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class FileSystem;
class ReadableFile;

// Result codes. Reads answer a byte count or one of these (negative as signed 32-bit values).
enum : uint32_t {
  kArchiveOpenFailed = 0x80000001,
  kArchiveBadHeader = 0x80000002,
  kArchiveUnavailable = 0x80000010,
  kArchiveNoEntry = 0x80000020,
  kArchiveRangeOutside = 0x80000030,
  kArchiveLengthTooLarge = 0x80000040,
  kArchiveTruncated = 0x80000050,  // the entry runs past the end of its archive file
};
inline bool isArchiveFailure(uint32_t result) { return static_cast<int32_t>(result) < 0; }

constexpr char kArchiveSignature[12] = {'Z', 'u', 'v', 'e', 'R', 'o', 'v', 'a', ' ', ' ', ' ', ' '};

struct ArchiveEntry {
  std::string storedName;  // as in the directory, up to its terminator
  std::string name;        // normalised, for matching
  uint32_t offset = 0;     // from the start of the data area
  uint32_t length = 0;
};

struct ArchiveDirectory {
  uint64_t dataStart = 0;  // 16 + 32 * N
  std::vector<ArchiveEntry> entries;
  // The first entry of that normalised name, or null.
  const ArchiveEntry* find(std::string_view normalisedName) const;
};

// Reads header and directory. 0 on success; kArchiveBadHeader when the header is short, the
// signature wrong, or the directory does not fit inside the file.
uint32_t readArchiveDirectory(ReadableFile& file, ArchiveDirectory& directory);

// Lays out an archive of the given entries (names at most 15 bytes) in order.
std::vector<uint8_t> buildArchive(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

class ArchiveNode;

class ArchiveChain {
 public:
  explicit ArchiveChain(FileSystem& files);
  ~ArchiveChain();
  ArchiveChain(const ArchiveChain&) = delete;
  ArchiveChain& operator=(const ArchiveChain&) = delete;

  // False also when the archive is unavailable.
  bool hasEntry(std::string_view archivePath, std::string_view name);
  // Reads `length` bytes (0: the whole entry) from `skip` into dest, which must hold that
  // many; dest.size() bounds the read: a longer request answers kArchiveLengthTooLarge
  // without reading. Returns the bytes read or a result code; an entry the archive file
  // cannot supply in full answers kArchiveTruncated.
  uint32_t readEntry(std::span<uint8_t> dest, std::string_view archivePath, std::string_view name,
                     uint32_t skip, uint32_t length);
  // The entry's length, or a result code.
  uint32_t entryLength(std::string_view archivePath, std::string_view name);
  // 1 when added; 0 for an empty list or a name already in the chain.
  int addAlias(std::string_view aliasName, const std::vector<std::string>& archiveNames);

 private:
  FileSystem& files_;
  std::mutex lock_;
  std::unique_ptr<ArchiveNode> root_;
};

}  // namespace orv
