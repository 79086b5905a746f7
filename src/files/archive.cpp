/*
 * Reads and writes a flat archive. It holds a 16-byte header (a 12-byte signature and a
 * little-endian entry count), one 32-byte directory record per entry (a 16-byte name, an offset, a
 * length and 8 further bytes), then the entry data, with offsets counted from the end of the
 * directory. ArchiveChain answers requests by archive path through a linked chain of nodes. Plain
 * nodes each load one archive's directory the first time its path is asked for. Alias nodes map
 * one file name to a list of archives in the requesting folder. Every chain walk holds the chain's
 * mutex; entry bytes are read after it is released.
 */
#include "files/archive.h"

#include <cstring>

#include "base/byte_reader.h"
#include "base/names.h"
#include "platform/file_system.h"

namespace orv {

// A linear scan; when names are duplicated, the first entry wins.
const ArchiveEntry* ArchiveDirectory::find(std::string_view normalisedName) const {
  for (const ArchiveEntry& e : entries)
    if (e.name == normalisedName) return &e;
  return nullptr;
}

// Returns 0 or kArchiveBadHeader, and changes the directory only after the header and all records
// were read. Example: a count of 3 puts the data at 16 + 32 × 3 = 112, which must not exceed the
// file size. The count is widened to 64 bits so 32 × count cannot wrap.
uint32_t readArchiveDirectory(ReadableFile& file, ArchiveDirectory& directory) {
  uint8_t header[16];
  if (file.read(0, header, 16) != 16 || std::memcmp(header, kArchiveSignature, 12) != 0)
    return kArchiveBadHeader;
  const uint64_t count = loadU32le(header + 12);
  const uint64_t dataStart = 16 + 32 * count;
  if (dataStart > file.size()) return kArchiveBadHeader;
  std::vector<uint8_t> raw(static_cast<size_t>(32 * count));
  if (file.read(16, raw.data(), raw.size()) != raw.size()) return kArchiveBadHeader;

  ByteReader r(raw);
  directory.dataStart = dataStart;
  directory.entries.clear();
  directory.entries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    std::span<const uint8_t> name;
    ArchiveEntry e;
    r.bytes(16, name);
    r.u32le(e.offset);
    r.u32le(e.length);
    r.skip(8);
    // A name without a terminator ends with its field.
    size_t len = 0;
    while (len < 16 && name[len] != 0) ++len;
    e.storedName.assign(reinterpret_cast<const char*>(name.data()), len);
    e.name = normaliseName(e.storedName);
    directory.entries.push_back(std::move(e));
  }
  return 0;
}

// Names longer than 15 bytes are cut to 15, so the zero-filled field keeps a terminator. Example:
// files of 5 and 7 bytes give a 16 + 64 = 80-byte head, offsets 0 and 5, and data starting at byte
// 80.
std::vector<uint8_t> buildArchive(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<uint8_t> out(16 + 32 * files.size(), 0);
  std::memcpy(out.data(), kArchiveSignature, 12);
  storeU32le(out.data() + 12, static_cast<uint32_t>(files.size()));
  uint64_t offset = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    uint8_t* e = out.data() + 16 + 32 * i;
    std::memcpy(e, files[i].first.data(), std::min<size_t>(files[i].first.size(), 15));
    storeU32le(e + 16, static_cast<uint32_t>(offset));
    storeU32le(e + 20, static_cast<uint32_t>(files[i].second.size()));
    offset += files[i].second.size();
  }
  for (const auto& f : files) out.insert(out.end(), f.second.begin(), f.second.end());
  return out;
}

namespace {

// A read of an entry as prepared under the chain lock: the open archive and where the bytes
// lie, or the result code that answers the request. The bytes are read after the lock is let go.
struct PendingRead {
  PendingRead() = default;
  explicit PendingRead(uint32_t code) : result(code) {}

  uint32_t result = 0;
  // Opened under the lock and owned by the read, so the bytes can be read after the lock is
  // released.
  std::unique_ptr<ReadableFile> file;
  uint64_t at = 0;
  uint32_t length = 0;
};

}  // namespace

// A node of the chain. Its virtual operations are, in order: destroy, has entry, prepare read,
// entry length, accepts path. A plain node serves one archive file; an alias node stands for
// a list of archives in the folder of the request.
class ArchiveNode {
 public:
  virtual ~ArchiveNode() = default;
  virtual bool hasEntry(std::string_view name) = 0;
  // `capacity` is the size of the destination.
  virtual PendingRead prepareRead(std::string_view name, uint32_t skip, uint32_t length,
                                  size_t capacity) = 0;
  virtual uint32_t entryLength(std::string_view name) = 0;
  // `path` is normalised.
  virtual bool acceptsPath(const std::string& path) = 0;

  bool loaded() const { return loaded_; }
  // The stored path of a plain node, or the alias name.
  const std::string& key() const { return key_; }

  std::unique_ptr<ArchiveNode> next;

 protected:
  bool loaded_ = false;
  std::string key_;
};

namespace {

class PlainNode : public ArchiveNode {
 public:
  explicit PlainNode(FileSystem& files) : files_(files) {}

  // An empty node tries to open and parse the path, and claims it only if both succeed. A failed
  // attempt leaves the node empty for the next path. Once loaded, the node matches only its own
  // path exactly.
  bool acceptsPath(const std::string& path) override {
    if (loaded_) return path == key_;
    std::unique_ptr<ReadableFile> file = files_.openRead(path);
    if (!file) return false;
    if (readArchiveDirectory(*file, directory_) != 0) return false;
    key_ = path;
    loaded_ = true;
    return true;
  }

  bool hasEntry(std::string_view name) override {
    return directory_.find(normaliseName(name)) != nullptr;
  }

  uint32_t entryLength(std::string_view name) override {
    const ArchiveEntry* e = directory_.find(normaliseName(name));
    return e ? e->length : kArchiveNoEntry;
  }

  // Checks run in this order: entry, file, length, range, capacity. A length of 0 means the whole
  // entry. Example: for a 100-byte entry, skip 30 with length 0 becomes length 100, and 130
  // exceeds 100, giving kArchiveRangeOutside. Skip 30 with length 70 reads from dataStart + offset
  // + 30. The sum is taken in 64 bits.
  PendingRead prepareRead(std::string_view name, uint32_t skip, uint32_t length,
                          size_t capacity) override {
    PendingRead read;
    const ArchiveEntry* e = directory_.find(normaliseName(name));
    if (!e) return PendingRead{kArchiveNoEntry};
    // Each read opens its own handle on the archive, so reads running outside the lock never share
    // a handle.
    read.file = files_.openRead(key_);
    if (!read.file) return PendingRead{kArchiveUnavailable};
    if (length == 0) length = e->length;
    if (length > e->length) return PendingRead{kArchiveLengthTooLarge};
    if (uint64_t{skip} + length > e->length) return PendingRead{kArchiveRangeOutside};
    if (length > capacity) return PendingRead{kArchiveLengthTooLarge};
    read.at = directory_.dataStart + e->offset + skip;
    read.length = length;
    return read;
  }

 private:
  FileSystem& files_;
  ArchiveDirectory directory_;
};

// Walks a chain from `node` for a normalised path: the first node that accepts it, appending
// an empty node after the last loaded one; null when no node can take the path.
ArchiveNode* findNode(std::unique_ptr<ArchiveNode>& root, FileSystem& files,
                      const std::string& path) {
  // A new empty node is appended only when the last node is loaded. When the last node is empty
  // and cannot load the path, the walk returns null and leaves that node for a later request.
  if (!root) root = std::make_unique<PlainNode>(files);
  ArchiveNode* node = root.get();
  for (;;) {
    if (node->acceptsPath(path)) return node;
    if (!node->next) {
      if (!node->loaded()) return nullptr;
      node->next = std::make_unique<PlainNode>(files);
    }
    node = node->next.get();
  }
}

class AliasNode : public ArchiveNode {
 public:
  AliasNode(FileSystem& files, std::string name, std::vector<std::string> archives)
      : files_(files), archives_(std::move(archives)) {
    key_ = std::move(name);
    loaded_ = true;
  }

  // Matches any path whose last component is the alias name, and remembers that path's folder. The
  // call that follows under the same lock resolves the listed archives in that folder.
  bool acceptsPath(const std::string& path) override {
    size_t sep = lastSeparator(path);
    if (sep == std::string::npos || path.compare(sep + 1, std::string::npos, key_) != 0)
      return false;
    folder_ = path.substr(0, sep);
    return true;
  }

  bool hasEntry(std::string_view name) override {
    for (const std::string& archive : archives_) {
      ArchiveNode* node = findNode(chain_, files_, folder_ + "\\" + archive);
      if (node && node->hasEntry(name)) return true;
    }
    return false;
  }

  // Stops at the first archive that gives a ready read, or a range or length failure, since those
  // mean the entry was found. A missing entry or an unreadable archive moves on to the next
  // archive. When every archive fails, the last one's result is returned.
  PendingRead prepareRead(std::string_view name, uint32_t skip, uint32_t length,
                          size_t capacity) override {
    PendingRead read{kArchiveUnavailable};
    for (const std::string& archive : archives_) {
      ArchiveNode* node = findNode(chain_, files_, folder_ + "\\" + archive);
      read =
          node ? node->prepareRead(name, skip, length, capacity) : PendingRead{kArchiveUnavailable};
      if (!isArchiveFailure(read.result) || read.result == kArchiveRangeOutside ||
          read.result == kArchiveLengthTooLarge)
        return read;
    }
    return read;
  }

  uint32_t entryLength(std::string_view name) override {
    uint32_t result = kArchiveUnavailable;
    for (const std::string& archive : archives_) {
      ArchiveNode* node = findNode(chain_, files_, folder_ + "\\" + archive);
      result = node ? node->entryLength(name) : kArchiveUnavailable;
      if (!isArchiveFailure(result)) return result;
    }
    return result;
  }

 private:
  FileSystem& files_;
  std::vector<std::string> archives_;
  std::string folder_;
  std::unique_ptr<ArchiveNode> chain_;
};

}  // namespace

ArchiveChain::ArchiveChain(FileSystem& files) : files_(files) {}

ArchiveChain::~ArchiveChain() {
  // Unlink iteratively: a long chain must not recurse through its destructors.
  std::unique_ptr<ArchiveNode> node = std::move(root_);
  while (node) node = std::move(node->next);
}

bool ArchiveChain::hasEntry(std::string_view archivePath, std::string_view name) {
  std::lock_guard<std::mutex> guard(lock_);
  ArchiveNode* node = findNode(root_, files_, normaliseName(archivePath));
  return node && node->hasEntry(name);
}

// Returns the number of bytes read, or a failure code. The lock covers only finding the node and
// preparing the read; the file read happens after the lock is released.
uint32_t ArchiveChain::readEntry(std::span<uint8_t> dest, std::string_view archivePath,
                                 std::string_view name, uint32_t skip, uint32_t length) {
  PendingRead read;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ArchiveNode* node = findNode(root_, files_, normaliseName(archivePath));
    if (!node) return kArchiveUnavailable;
    read = node->prepareRead(name, skip, length, dest.size());
  }
  if (read.result != 0) return read.result;
  // The directory promised these bytes: fewer means the archive is cut short or damaged.
  if (read.file->read(read.at, dest.data(), read.length) != read.length) return kArchiveTruncated;
  return read.length;
}

uint32_t ArchiveChain::entryLength(std::string_view archivePath, std::string_view name) {
  std::lock_guard<std::mutex> guard(lock_);
  ArchiveNode* node = findNode(root_, files_, normaliseName(archivePath));
  return node ? node->entryLength(name) : kArchiveUnavailable;
}

// Returns 0 for an empty list, or when a node with the same normalised key (alias name or plain
// archive path) is already in the chain. Otherwise it appends the alias at the end of the chain
// and returns 1.
int ArchiveChain::addAlias(std::string_view aliasName,
                           const std::vector<std::string>& archiveNames) {
  if (archiveNames.empty()) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  std::string name = normaliseName(aliasName);
  std::vector<std::string> archives;
  for (const std::string& a : archiveNames) archives.push_back(normaliseName(a));
  if (!root_) root_ = std::make_unique<PlainNode>(files_);
  ArchiveNode* last = root_.get();
  for (ArchiveNode* n = root_.get(); n; n = n->next.get()) {
    if (n->key() == name) return 0;
    last = n;
  }
  last->next = std::make_unique<AliasNode>(files_, std::move(name), std::move(archives));
  return 1;
}

}  // namespace orv
