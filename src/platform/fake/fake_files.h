#pragma once
// An in-memory file system and drive table for tests: engine paths only, names compared after
// ASCII case folding, nothing touches the host.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/file_system.h"

namespace orv {

class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem();

  // Test set-up: creates the file (and its folders), replacing an older one.
  void addFile(std::string_view path, std::vector<uint8_t> data);
  void addFile(std::string_view path, std::string_view text);
  // The bytes of a file, or null.
  const std::vector<uint8_t>* file(std::string_view path);
  // Every open and every write fails while set; for damaged or vanishing media.
  void setBroken(bool broken) { broken_ = broken; }
  int openCount() const { return opens_; }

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
  std::optional<std::filesystem::path> hostPath(std::string_view) override { return {}; }

 private:
  struct Node {
    bool folder = false;
    uint32_t attributes = 0;
    std::shared_ptr<std::vector<uint8_t>> data;
  };
  std::string key(std::string_view path);  // normalised absolute path; lock held
  Node* find(const std::string& key);
  void makeParents(const std::string& key);

  std::mutex lock_;
  std::map<std::string, Node> nodes_;
  std::string current_ = "C:\\";
  bool broken_ = false;
  int opens_ = 0;
};

class FakeDrives : public Drives {
 public:
  FakeDrives();  // drive C:, fixed and ready

  void setDrive(char letter, DriveType type, bool ready = true);
  void setReady(char letter, bool ready);
  void removeDrive(char letter);

  std::string letters() override;
  DriveType type(char letter) override;
  bool ready(char letter) override;

 private:
  struct Drive {
    DriveType type = DriveType::NoRoot;
    bool ready = false;
  };
  std::mutex lock_;
  Drive drives_[26];
};

}  // namespace orv
