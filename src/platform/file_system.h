#pragma once
// Files and folders as the engine names them.
//
// Engine paths are Shift-JIS bytes with backslash separators and drive letters, such as
// "C:\game\system.arc". A path without a drive letter is taken relative to the current folder; one
// starting with a backslash from the root of the current folder's drive. A backend maps
// paths to its own storage and matches names without regard to ASCII case, since game data
// comes in any case. All operations are safe to call from several threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// An open file. Reads at an offset, so one handle serves any order of reads.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual uint64_t size() const = 0;
  // Reads up to n bytes at offset; returns the number read (short at the end of the file).
  virtual size_t read(uint64_t offset, void* dest, size_t n) = 0;
};

enum class PathKind : uint8_t { Missing, File, Folder };

// Attribute bits as the script sees them.
enum : uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeFolder = 0x10,
  kAttributeArchive = 0x20,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Null when the path is not an existing file or cannot be opened.
  virtual std::unique_ptr<ReadableFile> openRead(std::string_view path) = 0;
  virtual PathKind kind(std::string_view path) = 0;
  // Creates or replaces the file so that it holds either its old bytes or all the new ones.
  virtual bool writeWhole(std::string_view path, std::span<const uint8_t> data) = 0;
  virtual bool createFolder(std::string_view path) = 0;
  // Removes an empty folder only.
  virtual bool removeFolder(std::string_view path) = 0;
  virtual bool removeFile(std::string_view path) = 0;
  // Copies a file, replacing the destination even when it is read-only.
  virtual bool copyFile(std::string_view from, std::string_view to) = 0;
  // Attribute bits, or -1 when the path does not exist.
  virtual int64_t attributes(std::string_view path) = 0;
  virtual bool setAttributes(std::string_view path, uint32_t attributes) = 0;

  // The folder relative paths start from: an absolute engine path with a trailing backslash.
  virtual void setCurrentFolder(std::string_view folder) = 0;
  virtual std::string currentFolder() = 0;

  // Where the path lives on the host, when the backend stores files on the host.
  virtual std::optional<std::filesystem::path> hostPath(std::string_view path) = 0;
  // The engine path of a host path, when a drive holds it; none for files that live nowhere
  // on the host.
  virtual std::optional<std::string> enginePath(const std::filesystem::path& /*host*/) {
    return std::nullopt;
  }
};

}  // namespace orv
