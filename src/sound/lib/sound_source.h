#pragma once
// `SoundSource`: the byte streams the decoders read from. A source has a size, a position and
// absolute seeks; reads return the bytes transferred (short at the end) or -1 on failure.
// Sources are used by one thread at a time (the owning decoder's lock serialises them).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
class FileSystem;
class ReadableFile;
}  // namespace orv

namespace orv::sound {

// Archive reading codes of the sound library.
enum : uint32_t {
  kSrcArchiveOpenFailed = 0x80000001,
  kSrcArchiveBadHeader = 0x80000002,
  kSrcArchiveUnavailable = 0x80000010,
  kSrcArchiveNoEntry = 0x80000020,
  kSrcArchiveRangeOutside = 0x80000030,
  kSrcArchiveLengthTooLarge = 0x80000040,
};

class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual int64_t read(void* dest, size_t n) = 0;
  virtual int64_t write(const void* src, size_t n) = 0;
  // False when the position is past the end.
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t size() const = 0;
  virtual uint64_t position() const = 0;
};

// A block of memory of a fixed size; writes past the end are cut short.
class MemorySource final : public SoundSource {
 public:
  explicit MemorySource(size_t size) : bytes_(size) {}
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t read(void* dest, size_t n) override;
  int64_t write(const void* src, size_t n) override;
  bool seek(uint64_t position) override;
  uint64_t size() const override { return bytes_.size(); }
  uint64_t position() const override { return pos_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

// A whole file, read through the platform's file system. Writing is refused.
class FileSource final : public SoundSource {
 public:
  explicit FileSource(std::unique_ptr<ReadableFile> file);
  ~FileSource() override;
  // Null when the file cannot be opened.
  static std::unique_ptr<FileSource> open(FileSystem& fs, std::string_view path);
  int64_t read(void* dest, size_t n) override;
  int64_t write(const void*, size_t) override { return -1; }
  bool seek(uint64_t position) override;
  uint64_t size() const override { return size_; }
  uint64_t position() const override { return pos_; }

 private:
  std::unique_ptr<ReadableFile> file_;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

// One entry of a ZuveRova archive. The archive's directory is read and checked once at open;
// the entry must lie inside the archive file.
class ArchiveSource final : public SoundSource {
 public:
  ~ArchiveSource() override;
  // 0 and the source, or one of the archive codes above.
  static uint32_t open(FileSystem& fs, std::string_view archivePath, std::string_view entry,
                       std::unique_ptr<ArchiveSource>& out);
  int64_t read(void* dest, size_t n) override;
  int64_t write(const void*, size_t) override { return -1; }
  bool seek(uint64_t position) override;
  uint64_t size() const override { return size_; }
  uint64_t position() const override { return pos_; }

 private:
  ArchiveSource() = default;
  std::unique_ptr<ReadableFile> file_;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

// Lower-cases ASCII letters, as the library's archive and effect lookups compare names.
std::string lowerAscii(std::string_view s);

}  // namespace orv::sound
