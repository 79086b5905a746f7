#pragma once
// The host side of engine paths: drive letters mapped to host folders, engine paths (Shift-JIS,
// backslashes) mapped to host paths with ASCII case-insensitive name matching.
//
// Drive C: is the host root "/", a fixed disk. CD-ROM drives are host folders given with
// --disc=DIR, then mounted optical media (iso9660 and udf mounts), lettered from D: on in that
// order. A CD-ROM drive is ready while its folder exists.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/file_system.h"

namespace orv {

class HostDrives : public Drives {
 public:
  struct Drive {
    char letter;
    DriveType type;
    std::filesystem::path root;
  };

  // Drive C: as the host root, then one CD-ROM drive per disc folder.
  explicit HostDrives(const std::vector<std::filesystem::path>& discFolders = {});
  // Adds CD-ROM drives for the optical media mounted on the host.
  void addMountedMedia();
  // Adds a drive under the next free letter from D:; returns the letter, or 0 when all taken.
  char addDrive(DriveType type, const std::filesystem::path& root);

  std::string letters() override;
  DriveType type(char letter) override;
  bool ready(char letter) override;

  std::optional<std::filesystem::path> root(char letter);
  // The engine path of a host path: the drive whose root is the longest prefix, then the
  // components converted to Shift-JIS and joined with backslashes.
  std::optional<std::string> enginePath(const std::filesystem::path& host);

 private:
  const Drive* find(char letter) const;

  std::mutex lock_;
  std::vector<Drive> drives_;
};

// Replaces the host file so that it holds either its old bytes or all the new ones, also across
// a crash or power loss: the bytes go to a temporary file beside it, which is flushed to the
// disk and renamed over the target, and then the folder is flushed. A short or failed write
// leaves the old file and removes the temporary one.
bool replaceFileDurably(const std::filesystem::path& target, std::span<const uint8_t> data);

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(HostDrives& drives);

  std::unique_ptr<ReadableFile> openRead(std::string_view path) override;
  PathKind kind(std::string_view path) override;
  bool writeWhole(std::string_view path, std::span<const uint8_t> data) override;
  bool createFolder(std::string_view path) override;
  bool removeFolder(std::string_view path) override;
  bool removeFile(std::string_view path) override;
  bool copyFile(std::string_view from, std::string_view to) override;
  int64_t attributes(std::string_view path) override;
  bool setAttributes(std::string_view path, uint32_t attributes) override;
  void setCurrentFolder(std::string_view folder) override;
  std::string currentFolder() override;
  std::optional<std::filesystem::path> hostPath(std::string_view path) override;
  std::optional<std::string> enginePath(const std::filesystem::path& host) override {
    return drives_.enginePath(host);
  }

  // An engine path made absolute: drive letter upper case, "." and ".." resolved, single
  // backslashes; null when it names no drive.
  std::optional<std::string> absolute(std::string_view path);

 private:
  HostDrives& drives_;
  std::mutex lock_;
  std::string current_ = "C:\\";
};

}  // namespace orv
