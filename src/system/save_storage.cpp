/*
 * Finds, reads and writes the save files and the global database file through the file system of a
 * FileLookup. Reads search a folder list: the save folder when one is set, then the data and disc
 * folders. Writes go to the save folder, or else the data folder. readLimited caps every read, so
 * an oversized file is refused before it is loaded. The database is written as a container made by
 * the encoder member, keeping the previous sound file as a backup, and loading falls back to that
 * backup when the main file does not decode.
 */
#include "system/save_storage.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "files/file_lookup.h"
#include "files/sdc.h"
#include "platform/file_system.h"

namespace orv {

namespace {

// The largest database file the engine writes: the container of the largest image.
constexpr uint64_t kMaxDatabaseFile = sdcContainerBound(GlobalDatabase::kMaxImageSize);

}  // namespace

// By default, note prints to standard error with an "orv: note:" prefix, and encoder calls
// sdcEncode.
SaveStorage::SaveStorage()
    : note([](const std::string& text) { std::fprintf(stderr, "orv: note: %s\n", text.c_str()); }),
      encoder([](std::span<const uint8_t> data, uint32_t seed) { return sdcEncode(data, seed); }) {}

std::string SaveStorage::writeFolder(FileLookup& lookup) const {
  // When no save folder is set, writes go to the data folder.
  return saveFolder_ ? *saveFolder_ : lookup.dataFolder();
}

std::vector<std::string> SaveStorage::readFolders(FileLookup& lookup) const {
  std::vector<std::string> folders;
  if (saveFolder_) folders.push_back(*saveFolder_);
  // Empty folders are skipped and duplicates dropped, so a save folder equal to the data folder is
  // searched once.
  for (std::string f : {lookup.dataFolder(), lookup.discFolder()})
    if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end())
      folders.push_back(std::move(f));
  return folders;
}

std::optional<std::string> SaveStorage::findFile(FileLookup& lookup, std::string_view name) const {
  // Returns the first folder, in readFolders order, holding a regular file by that name; the name
  // is appended directly to the folder text.
  for (const std::string& folder : readFolders(lookup))
    if (lookup.files().kind(folder + std::string(name)) == PathKind::File) return folder;
  return std::nullopt;
}

// Gives none when the file cannot be opened or is larger than limit; tooLarge tells the two cases
// apart.
std::optional<std::vector<uint8_t>> SaveStorage::readLimited(FileSystem& files,
                                                             const std::string& path,
                                                             uint64_t limit, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  std::unique_ptr<ReadableFile> f = files.openRead(path);
  if (!f) return std::nullopt;
  const uint64_t size = f->size();
  if (size > limit) {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  }
  // Allocation happens only after the limit check, so it never exceeds limit bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A file that shrank meanwhile gives what it still holds, which fails the size checks.
  bytes.resize(f->read(0, bytes.data(), bytes.size()));
  return bytes;
}

// Checks only presence and exact size; the sums and the descrambling are left to checkSaveFile on
// the returned bytes.
SaveCheck SaveStorage::readSave(FileLookup& lookup, int32_t slot, size_t areaSize,
                                std::vector<uint8_t>* file) {
  const std::string name = saveFileName(slot);
  std::optional<std::string> folder = findFile(lookup, name);
  if (!folder) return kSaveAbsent;
  bool tooLarge = false;
  std::optional<std::vector<uint8_t>> bytes =
      readLimited(lookup.files(), *folder + name, kSaveHeaderSize + areaSize, &tooLarge);
  // A file larger than header plus area is refused unread and reported as wrong size.
  if (tooLarge) return kSaveWrongSize;
  // An unopenable or empty file counts as absent, as in checkSaveFile.
  if (!bytes || bytes->empty()) return kSaveAbsent;
  if (bytes->size() != kSaveHeaderSize + areaSize) return kSaveWrongSize;
  if (file) *file = std::move(*bytes);
  return kSaveUsable;
}

bool SaveStorage::writeSave(FileLookup& lookup, int32_t slot, std::span<const uint8_t> file) {
  return lookup.files().writeWhole(writeFolder(lookup) + saveFileName(slot), file);
}

std::optional<GlobalDatabase::Image> decodeDatabaseFile(std::span<const uint8_t> file,
                                                        std::string* error) {
  // Decoding is capped at kMaxImageSize before parsing, and either step may set error.
  std::optional<std::vector<uint8_t>> image = sdcDecode(file, GlobalDatabase::kMaxImageSize, error);
  if (!image) return std::nullopt;
  return GlobalDatabase::parseImage(*image, error);
}

SaveStorage::DatabaseLoad SaveStorage::loadDatabase(FileLookup& lookup) {
  DatabaseLoad result;
  std::optional<std::string> folder = findFile(lookup, kDatabaseFileName);
  // With no file in any folder, or an empty one, result is returned as default-constructed rather
  // than marked kDamaged.
  if (!folder) return result;
  bool tooLarge = false;
  std::optional<std::vector<uint8_t>> bytes =
      readLimited(lookup.files(), *folder + kDatabaseFileName, kMaxDatabaseFile, &tooLarge);
  // An oversized file is not treated as absent: it goes on to be reported as damaged, and the
  // backup is tried.
  if (!tooLarge && (!bytes || bytes->empty())) return result;  // an empty file is no file

  std::string why = tooLarge ? "larger than any database file" : "";
  if (bytes) result.image = decodeDatabaseFile(*bytes, &why);
  if (result.image) {
    result.status = DatabaseLoad::kLoaded;
    return result;
  }
  // The backup is looked for in the folder where the main file was found, which need not be the
  // write folder.
  const std::string backup = *folder + kDatabaseBackupName;
  std::string backupWhy = "missing";
  // readLimited gets no tooLarge flag here, so an unreadable or oversized backup keeps the reason
  // "missing".
  if (std::optional<std::vector<uint8_t>> b =
          readLimited(lookup.files(), backup, kMaxDatabaseFile, nullptr)) {
    result.image = decodeDatabaseFile(*b, &backupWhy);
  }
  if (result.image) {
    note(std::string(kDatabaseFileName) + " in " + *folder + " is damaged (" + why +
         "); loaded its backup " + kDatabaseBackupName);
    result.status = DatabaseLoad::kLoaded;
    return result;
  }
  note(std::string(kDatabaseFileName) + " in " + *folder + " is damaged (" + why +
       "), and so is its backup (" + backupWhy + ")");
  result.status = DatabaseLoad::kDamaged;
  // error carries the main file's reason, not the backup's.
  result.error = why;
  return result;
}

// Reads the int32 values at offsets 0 and 4 of the decoded image, little-endian, without parsing
// the rest of it.
std::optional<std::pair<int32_t, int32_t>> SaveStorage::databaseWindowPosition(FileLookup& lookup) {
  std::optional<std::string> folder = findFile(lookup, kDatabaseFileName);
  if (!folder) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes =
      readLimited(lookup.files(), *folder + kDatabaseFileName, kMaxDatabaseFile, nullptr);
  if (!bytes) return std::nullopt;
  // Only the length counts here, not the flag groups: damaged groups are the load's concern.
  std::optional<std::vector<uint8_t>> image =
      sdcDecode(*bytes, GlobalDatabase::kMaxImageSize, nullptr);
  // An image shorter than kFixedImageSize gives none.
  if (!image || image->size() < GlobalDatabase::kFixedImageSize) return std::nullopt;
  auto i32At = [&](size_t at) {
    const uint8_t* b = image->data() + at;
    return static_cast<int32_t>(b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  };
  return std::make_pair(i32At(0), i32At(4));
}

SaveStorage::DatabaseSave SaveStorage::saveDatabase(FileLookup& lookup,
                                                    std::span<const uint8_t> image, uint32_t seed,
                                                    std::vector<uint8_t>* encoded) {
  // Encoding comes before any file is touched, so a failed encode leaves both the file and its
  // backup as they were.
  std::optional<std::vector<uint8_t>> container = encoder(image, seed);
  if (!container || container->empty()) return DatabaseSave::kEncodeFailed;
  FileSystem& files = lookup.files();
  const std::string folder = writeFolder(lookup);
  // The file about to be replaced becomes the backup, when it is sound; a damaged one never
  // replaces a good backup.
  if (std::optional<std::vector<uint8_t>> old =
          readLimited(files, folder + kDatabaseFileName, kMaxDatabaseFile, nullptr);
      old && !old->empty() && decodeDatabaseFile(*old, nullptr)) {
    // A failed backup write is only noted; the new file is still written.
    if (!files.writeWhole(folder + kDatabaseBackupName, *old))
      note(std::string("could not write the backup ") + kDatabaseBackupName + " in " + folder);
  }
  const bool ok = files.writeWhole(folder + kDatabaseFileName, *container);
  // encoded receives the container even when the write failed.
  if (encoded) *encoded = std::move(*container);
  return ok ? DatabaseSave::kWritten : DatabaseSave::kWriteFailed;
}

// Probes by writing a one-byte file and removing it. A failed removal is ignored, so true means
// only that the write succeeded.
bool folderWritable(FileSystem& files, const std::string& folder) {
  const std::string probe = folder + "orv-write-probe.tmp";
  const uint8_t byte = 0;
  if (!files.writeWhole(probe, std::span<const uint8_t>(&byte, 1))) return false;
  files.removeFile(probe);
  return true;
}

// The base is the XDG data home when it is set, non-empty and absolute; otherwise it is
// HOME/.local/share under the same conditions; otherwise the result is an empty path. The result
// is base/orv/game.
std::filesystem::path userSaveFolder(const char* xdgDataHome, const char* home,
                                     const std::string& game) {
  std::filesystem::path base;
  if (xdgDataHome && *xdgDataHome && std::filesystem::path(xdgDataHome).is_absolute())
    base = xdgDataHome;
  else if (home && *home && std::filesystem::path(home).is_absolute())
    base = std::filesystem::path(home) / ".local" / "share";
  else
    return {};
  // A game folder named "." or ".." or nothing at all must not climb out of the orv folder.
  const std::string name = game.empty() || game == "." || game == ".." ? "game" : game;
  return base / "orv" / name;
}

}  // namespace orv
