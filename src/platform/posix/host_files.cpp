/*
 * Maps the engine's drive-lettered, backslash-separated Shift-JIS paths onto host paths and
 * carries out the engine's file operations there. HostDrives keeps the letter-to-folder table
 * behind its own mutex. HostFileSystem makes each path absolute against its current folder, which
 * has a separate lock, then walks it from the drive's root, matching names against the host
 * folders while ignoring ASCII case. Whole-file writes go through replaceFileDurably.
 */
#include "platform/posix/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "base/names.h"
#include "base/text_encoding.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Byte comparison that folds only ASCII A-Z, so "Save.DAT" matches "save.dat", but multi-byte
// UTF-8 names must match exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

class HostReadableFile : public ReadableFile {
 public:
  HostReadableFile(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~HostReadableFile() override { std::fclose(f_); }
  uint64_t size() const override { return size_; }
  // Seeks before each read. An offset at or past the size taken at opening, or a failed seek,
  // gives 0 bytes. A short read returns what fread got.
  size_t read(uint64_t offset, void* dest, size_t n) override {
    if (offset >= size_ || n == 0) return 0;
    if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(dest, 1, n, f_);
  }

 private:
  std::FILE* f_;
  uint64_t size_;
};

}  // namespace

HostDrives::HostDrives(const std::vector<fs::path>& discFolders) {
  drives_.push_back({'C', DriveType::Fixed, fs::path("/")});
  for (const fs::path& d : discFolders) addDrive(DriveType::CdRom, d);
}

char HostDrives::addDrive(DriveType type, const fs::path& root) {
  std::lock_guard<std::mutex> guard(lock_);
  // addDrive never hands out A: or B:, and C: is taken from construction on. A root that cannot be
  // made absolute is stored as given.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (find(letter)) continue;
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    drives_.push_back({letter, type, ec ? root : abs.lexically_normal()});
    return letter;
  }
  return 0;
}

void HostDrives::addMountedMedia() {
  std::ifstream mounts("/proc/mounts");
  std::string device, point, type;
  std::string rest;
  // The device, mount point and type are read from each line and the rest of the line is
  // discarded. Only iso9660 and udf mounts become drives.
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    if (type != "iso9660" && type != "udf") continue;
    // Mount points escape blanks as \040.
    std::string unescaped;
    for (size_t i = 0; i < point.size(); ++i) {
      // A backslash with three octal digits becomes one byte, so "/media/My\040Disc" becomes
      // "/media/My Disc".
      if (point[i] == '\\' && i + 3 < point.size()) {
        unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        unescaped += point[i];
      }
    }
    addDrive(DriveType::CdRom, unescaped);
  }
}

// Each caller already holds lock_. The letter is upper-cased, so 'd' finds D:.
const HostDrives::Drive* HostDrives::find(char letter) const {
  letter = upper(letter);
  for (const Drive& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

std::string HostDrives::letters() {
  std::lock_guard<std::mutex> guard(lock_);
  std::string out;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (find(letter)) out += letter;
  return out;
}

DriveType HostDrives::type(char letter) {
  std::lock_guard<std::mutex> guard(lock_);
  const Drive* d = find(letter);
  return d ? d->type : DriveType::NoRoot;
}

// A drive is ready only while its root is a directory, so a disc folder that disappears makes its
// drive not ready.
bool HostDrives::ready(char letter) {
  std::optional<fs::path> r = root(letter);
  std::error_code ec;
  return r && fs::is_directory(*r, ec);
}

std::optional<fs::path> HostDrives::root(char letter) {
  std::lock_guard<std::mutex> guard(lock_);
  const Drive* d = find(letter);
  if (!d) return std::nullopt;
  return d->root;
}

// Among the drives whose root contains the path, the longest root wins. With C: at "/" and D: at
// "/media/disc", "/media/disc/a/b.txt" gives "D:\a\b.txt", not "C:\media\disc\a\b.txt".
std::optional<std::string> HostDrives::enginePath(const fs::path& host) {
  std::error_code ec;
  fs::path abs = fs::absolute(host, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::lock_guard<std::mutex> guard(lock_);
  const Drive* best = nullptr;
  size_t bestLength = 0;
  fs::path bestRest;
  for (const Drive& d : drives_) {
    fs::path rel = abs.lexically_relative(d.root);
    if (rel.empty() || *rel.begin() == "..") continue;
    size_t length = d.root.native().size();
    if (!best || length > bestLength) {
      best = &d;
      bestLength = length;
      bestRest = rel;
    }
  }
  if (!best) return std::nullopt;
  std::string out{best->letter, ':', '\\'};
  for (const fs::path& part : bestRest) {
    if (part == "." || part.empty()) continue;
    out += utf8ToCp932(part.native());
    out += '\\';
  }
  // Drops the trailing backslash unless only "X:\" is left, so a drive root itself maps to "D:\".
  if (out.size() > 3) out.pop_back();
  return out;
}

HostFileSystem::HostFileSystem(HostDrives& drives) : drives_(drives) {}

// The current folder is copied under the lock, and resolution runs after the lock is released.
std::optional<std::string> HostFileSystem::absolute(std::string_view path) {
  std::string base;
  {
    std::lock_guard<std::mutex> guard(lock_);
    base = current_;
  }
  return absoluteEnginePath(path, base);
}

// Each component is taken as spelled if that host name exists, else as the first entry of the
// folder equal to it ignoring ASCII case. Once one has no match, it and every later one are joined
// as given, so a file still to be created resolves under the engine's spelling.
std::optional<fs::path> HostFileSystem::hostPath(std::string_view path) {
  std::optional<std::string> abs = absolute(path);
  if (!abs) return std::nullopt;
  std::optional<fs::path> root = drives_.root((*abs)[0]);
  if (!root) return std::nullopt;
  fs::path host = *root;
  bool matching = true;  // once a component is missing, the rest are taken as given
  // substr(2) skips the "X:" drive prefix.
  for (const std::string& part : splitPathComponents(std::string_view(*abs).substr(2))) {
    std::string name = cp932ToUtf8(part);
    fs::path exact = host / name;
    std::error_code ec;
    if (matching && !fs::exists(exact, ec)) {
      matching = false;
      for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameNameIgnoringCase(it->path().filename().native(), name)) {
          exact = it->path();
          matching = true;
          break;
        }
      }
    }
    host = exact;
  }
  return host;
}

// The temporary file sits beside the target, so the rename stays within one folder.
bool replaceFileDurably(const fs::path& target, std::span<const uint8_t> data) {
  fs::path temp = target;
  temp += ".orvtmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // Interrupted writes are retried and short writes resumed. A write that returns 0 or fails in
    // any other way ends in failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ok = ok && ::fdatasync(fd) == 0;
  // The close runs even after a failed write or flush, so the descriptor is always closed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is only durable once the folder is; a folder that cannot be flushed (some file
  // systems refuse) still holds the whole new file.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::unique_ptr<ReadableFile> HostFileSystem::openRead(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  if (!host) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(*host, ec)) return nullptr;
  std::FILE* f = std::fopen(host->c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0) {
    std::fclose(f);
    return nullptr;
  }
  // The size is fixed at opening; reads never go past it, even if the file grows.
  return std::make_unique<HostReadableFile>(f, static_cast<uint64_t>(st.st_size));
}

PathKind HostFileSystem::kind(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  if (!host) return PathKind::Missing;
  fs::file_status st = fs::status(*host, ec);
  if (ec) return PathKind::Missing;
  if (fs::is_directory(st)) return PathKind::Folder;
  if (fs::exists(st)) return PathKind::File;
  return PathKind::Missing;
}

bool HostFileSystem::writeWhole(std::string_view path, std::span<const uint8_t> data) {
  std::optional<fs::path> host = hostPath(path);
  return host && replaceFileDurably(*host, data);
}

bool HostFileSystem::createFolder(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  return host && fs::create_directory(*host, ec);
}

bool HostFileSystem::removeFolder(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  // Only an empty folder is removed; one with contents makes the call fail.
  return host && fs::is_directory(*host, ec) && fs::is_empty(*host, ec) && fs::remove(*host, ec);
}

bool HostFileSystem::removeFile(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  return host && !fs::is_directory(*host, ec) && fs::remove(*host, ec);
}

bool HostFileSystem::copyFile(std::string_view from, std::string_view to) {
  std::optional<fs::path> src = hostPath(from), dst = hostPath(to);
  std::error_code ec;
  if (!src || !dst || !fs::is_regular_file(*src, ec)) return false;
  // An existing target gets its owner write bit before the copy, so a read-only target can still
  // be overwritten.
  if (fs::exists(*dst, ec))
    fs::permissions(*dst, fs::perms::owner_write, fs::perm_options::add, ec);
  return fs::copy_file(*src, *dst, fs::copy_options::overwrite_existing, ec);
}

int64_t HostFileSystem::attributes(std::string_view path) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  if (!host) return -1;
  fs::file_status st = fs::status(*host, ec);
  if (ec || !fs::exists(st)) return -1;
  // Attributes are built from host facts. Folders get kAttributeFolder and everything else
  // kAttributeArchive. Read-only follows the owner write bit. Hidden follows a leading dot, so
  // ".config" is hidden but "." is not.
  uint32_t bits = fs::is_directory(st) ? kAttributeFolder : kAttributeArchive;
  if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) bits |= kAttributeReadOnly;
  std::string name = host->filename().native();
  if (name.size() > 1 && name[0] == '.') bits |= kAttributeHidden;
  return bits;
}

bool HostFileSystem::setAttributes(std::string_view path, uint32_t attributes) {
  std::optional<fs::path> host = hostPath(path);
  std::error_code ec;
  if (!host || !fs::exists(*host, ec)) return false;
  // Only the read-only bit has a host counterpart.
  fs::perms write = fs::perms::owner_write;
  // Setting read-only removes the owner write bit and clearing it adds the bit back; group and
  // other bits stay as they are.
  fs::permissions(
      *host, write,
      (attributes & kAttributeReadOnly) ? fs::perm_options::remove : fs::perm_options::add, ec);
  return !ec;
}

void HostFileSystem::setCurrentFolder(std::string_view folder) {
  std::optional<std::string> abs = absolute(folder);
  if (!abs) return;
  // The folder is kept with a trailing backslash, so "C:\GAME" is stored as "C:\GAME\". A path
  // naming no drive leaves the current folder unchanged.
  if (abs->back() != '\\') *abs += '\\';
  std::lock_guard<std::mutex> guard(lock_);
  current_ = *abs;
}

std::string HostFileSystem::currentFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return current_;
}

}  // namespace orv
