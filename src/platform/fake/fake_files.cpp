/*
 * Keeps an in-memory tree of files and folders in a map keyed by normalised absolute engine paths,
 * starting with only the C: root. Every public call takes the mutex, turns its path into a key
 * with key(), and looks it up with find(). Folders exist only as explicit nodes, so writes and
 * folder creation need an existing parent folder, while addFile makes any missing ones. File
 * contents are shared vectors, so an open MemoryFile keeps its bytes even after the file is
 * replaced or removed. FakeDrives is a fixed 26-entry table indexed by letter.
 */
#include "platform/fake/fake_files.h"

#include <cstring>

#include "base/names.h"

namespace orv {

namespace {

// Holding the shared_ptr keeps the data alive after its node is replaced or erased.
class MemoryFile : public ReadableFile {
 public:
  explicit MemoryFile(std::shared_ptr<std::vector<uint8_t>> data) : data_(std::move(data)) {}
  uint64_t size() const override { return data_->size(); }
  size_t read(uint64_t offset, void* dest, size_t n) override {
    // An offset at or past the end, or n of zero, reads nothing. Example: with 10 bytes, offset 8
    // and n 5 copies 2 bytes.
    if (offset >= data_->size() || n == 0) return 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>(n, data_->size() - offset));
    std::memcpy(dest, data_->data() + offset, count);
    return count;
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> data_;
};

// Maps a or A to 0, through z or Z to 25, and anything else to -1.
int driveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

}  // namespace

// Only the C: root exists at first, so writeWhole and createFolder fail elsewhere until their
// parent folders exist.
FakeFileSystem::FakeFileSystem() { nodes_["c:\\"] = Node{true, kAttributeFolder, nullptr}; }

std::string FakeFileSystem::key(std::string_view path) {
  // Resolves the path against the current folder and then normalises it, so different spellings of
  // one path reach the same node. Callers hold lock_.
  return normaliseName(absoluteEnginePath(path, current_));
}

FakeFileSystem::Node* FakeFileSystem::find(const std::string& k) {
  auto it = nodes_.find(k);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Creates each missing ancestor folder, recursing upward and stopping at the first parent that
// exists. A folder part shorter than two characters has no drive and stops it. A two-character
// part is a drive such as C:, and gets its backslash to match the root key. The parent == k check
// ends the recursion once k is itself the drive root.
void FakeFileSystem::makeParents(const std::string& k) {
  std::string_view folder = folderPart(k);
  if (folder.size() < 2) return;
  std::string parent(folder);
  if (parent.size() == 2) parent += '\\';  // a drive root
  if (parent == k) return;
  if (!find(parent)) {
    nodes_[parent] = Node{true, kAttributeFolder, nullptr};
    makeParents(parent);
  }
}

void FakeFileSystem::addFile(std::string_view path, std::vector<uint8_t> data) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string k = key(path);
  makeParents(k);
  // Replaces any earlier node at that key, folder or file, and resets its attributes to archive.
  nodes_[k] =
      Node{false, kAttributeArchive, std::make_shared<std::vector<uint8_t>>(std::move(data))};
}

void FakeFileSystem::addFile(std::string_view path, std::string_view text) {
  addFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

const std::vector<uint8_t>* FakeFileSystem::file(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* n = find(key(path));
  // Null for folders and missing paths. The pointer refers into the node's vector, so it is only
  // good until the file is replaced or removed.
  return n && !n->folder ? n->data.get() : nullptr;
}

std::unique_ptr<ReadableFile> FakeFileSystem::openRead(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Counted before any check, so failed opens and opens while broken also count.
  ++opens_;
  Node* n = find(key(path));
  if (broken_ || !n || n->folder) return nullptr;
  return std::make_unique<MemoryFile>(n->data);
}

PathKind FakeFileSystem::kind(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* n = find(key(path));
  return !n ? PathKind::Missing : n->folder ? PathKind::Folder : PathKind::File;
}

bool FakeFileSystem::writeWhole(std::string_view path, std::span<const uint8_t> data) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string k = key(path);
  Node* n = find(k);
  // An existing folder or read-only file is never overwritten. Unlike addFile, no parent folders
  // are created, and the parent must already exist as a folder.
  if (broken_ || (n && (n->folder || (n->attributes & kAttributeReadOnly)))) return false;
  std::string parent(folderPart(k));
  if (parent.size() == 2) parent += '\\';
  Node* p = find(parent);
  if (!p || !p->folder) return false;
  nodes_[k] = Node{false, kAttributeArchive,
                   std::make_shared<std::vector<uint8_t>>(data.begin(), data.end())};
  return true;
}

bool FakeFileSystem::createFolder(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string k = key(path);
  std::string parent(folderPart(k));
  if (parent.size() == 2) parent += '\\';
  Node* p = find(parent);
  if (broken_ || find(k) || !p || !p->folder) return false;
  nodes_[k] = Node{true, kAttributeFolder, nullptr};
  return true;
}

bool FakeFileSystem::removeFolder(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string k = key(path);
  Node* n = find(k);
  if (!n || !n->folder) return false;
  // The first key after k plus a backslash, in map order, is a child exactly when the folder has
  // any; if it carries that prefix, the folder is not empty and stays.
  auto it = nodes_.upper_bound(k + "\\");
  if (it != nodes_.end() && it->first.compare(0, k.size() + 1, k + "\\") == 0) return false;
  nodes_.erase(k);
  return true;
}

bool FakeFileSystem::removeFile(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string k = key(path);
  Node* n = find(k);
  if (!n || n->folder) return false;
  nodes_.erase(k);
  return true;
}

bool FakeFileSystem::copyFile(std::string_view from, std::string_view to) {
  std::shared_ptr<std::vector<uint8_t>> data;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Node* n = find(key(from));
    if (!n || n->folder) return false;
    Node* d = find(key(to));
    if (d && d->folder) return false;
    // Clearing read-only on the destination lets writeWhole replace it, so copying onto a
    // read-only file can succeed.
    if (d) d->attributes &= ~kAttributeReadOnly;
    // The shared data is taken under the lock, and the lock is released before writeWhole takes it
    // again, since std::mutex is not recursive.
    data = n->data;
  }
  return writeWhole(to, *data);
}

int64_t FakeFileSystem::attributes(std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* n = find(key(path));
  // -1 marks a missing path; attribute bits are uint32_t, so they never collide with it.
  if (!n) return -1;
  return n->attributes;
}

bool FakeFileSystem::setAttributes(std::string_view path, uint32_t attributes) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* n = find(key(path));
  if (!n) return false;
  // The folder bit always follows the node's kind: it is dropped from the request, then set only
  // for folders. Example: setting folder|read-only on a file stores read-only alone.
  n->attributes = (attributes & ~kAttributeFolder) | (n->folder ? uint32_t{kAttributeFolder} : 0u);
  return true;
}

void FakeFileSystem::setCurrentFolder(std::string_view folder) {
  std::lock_guard<std::mutex> guard(lock_);
  current_ = absoluteEnginePath(folder, current_);
  // The stored current folder always ends with a backslash.
  if (current_.back() != '\\') current_ += '\\';
}

std::string FakeFileSystem::currentFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return current_;
}

// Index 2 is drive C:; every other letter starts as NoRoot and not ready.
FakeDrives::FakeDrives() { drives_[2] = Drive{DriveType::Fixed, true}; }

void FakeDrives::setDrive(char letter, DriveType type, bool ready) {
  std::lock_guard<std::mutex> guard(lock_);
  if (int i = driveIndex(letter); i >= 0) drives_[i] = Drive{type, ready};
}

void FakeDrives::setReady(char letter, bool ready) {
  std::lock_guard<std::mutex> guard(lock_);
  if (int i = driveIndex(letter); i >= 0) drives_[i].ready = ready;
}

// A removed drive is NoRoot, which letters() skips and ready() reports as false.
void FakeDrives::removeDrive(char letter) { setDrive(letter, DriveType::NoRoot, false); }

std::string FakeDrives::letters() {
  std::lock_guard<std::mutex> guard(lock_);
  std::string out;
  for (int i = 0; i < 26; ++i)
    if (drives_[i].type != DriveType::NoRoot) out += static_cast<char>('A' + i);
  return out;
}

DriveType FakeDrives::type(char letter) {
  std::lock_guard<std::mutex> guard(lock_);
  int i = driveIndex(letter);
  return i < 0 ? DriveType::NoRoot : drives_[i].type;
}

bool FakeDrives::ready(char letter) {
  std::lock_guard<std::mutex> guard(lock_);
  int i = driveIndex(letter);
  // A drive counts as ready only if it exists and is marked ready, so setReady on a NoRoot letter
  // has no visible effect.
  return i >= 0 && drives_[i].type != DriveType::NoRoot && drives_[i].ready;
}

}  // namespace orv
