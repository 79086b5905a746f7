#pragma once
// Where save files and the global database live, and how they are read and replaced.
//
// Files are written to the save folder: the data folder, unless the program chose another
// (--save-dir, or a per-user folder when the data folder cannot be written). They are read
// from the save folder, then the data folder, then the disc folder. Every write goes through
// FileSystem::writeWhole, which leaves either the old file or the whole new one, flushed.
//
// "Orv.gdb" keeps one backup, "Orv.gdb.bak": before the database is replaced, the file it
// replaces is copied there when it is sound. A main file that fails its size or check is
// passed over for the backup with a note. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/database.h"
#include "system/save_files.h"

namespace orv {

class FileLookup;
class FileSystem;

constexpr const char* kDatabaseFileName = "Orv.gdb";
constexpr const char* kDatabaseBackupName = "Orv.gdb.bak";

class SaveStorage {
 public:
  // The encoder of the database file: the engine's SDC encoder unless a test replaces it.
  using Encoder =
      std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>, uint32_t)>;

  SaveStorage();

  // The save protection switch; on after every start and restart.
  bool protection = true;
  void resetProtection() { protection = true; }

  // An engine folder with a trailing backslash; none: the data folder at the time of each
  // read or write.
  void setSaveFolder(std::optional<std::string> folder) { saveFolder_ = std::move(folder); }
  const std::optional<std::string>& saveFolder() const { return saveFolder_; }
  std::string writeFolder(FileLookup& lookup) const;

  // Notes for the player's log (English): a damaged database passed over. Default: stderr.
  std::function<void(const std::string&)> note;
  Encoder encoder;

  // --- Save files ---
  // Reads the slot's file and checks it as the script sees it (see checkSaveFile). A file
  // larger than the area needs is never read.
  SaveCheck readSave(FileLookup& lookup, int32_t slot, size_t areaSize, std::vector<uint8_t>* file);
  bool writeSave(FileLookup& lookup, int32_t slot, std::span<const uint8_t> file);

  // --- The database file ---
  struct DatabaseLoad {
    enum Status : uint8_t { kLoaded, kNoFile, kDamaged } status = kNoFile;
    std::optional<GlobalDatabase::Image> image;
    std::string error;  // English, for kDamaged
  };
  DatabaseLoad loadDatabase(FileLookup& lookup);
  // Only the window position: what start-up takes from the file (none when it is unusable).
  std::optional<std::pair<int32_t, int32_t>> databaseWindowPosition(FileLookup& lookup);

  enum class DatabaseSave : uint8_t { kWritten, kEncodeFailed, kWriteFailed };
  DatabaseSave saveDatabase(FileLookup& lookup, std::span<const uint8_t> image, uint32_t seed,
                            std::vector<uint8_t>* encoded = nullptr);

  // Reads folder + name when it is a file of at most `limit` bytes. *tooLarge is set for a
  // larger file, which is not read.
  static std::optional<std::vector<uint8_t>> readLimited(FileSystem& files, const std::string& path,
                                                         uint64_t limit, bool* tooLarge);
  // The folders reads look in, in order, each with a trailing backslash.
  std::vector<std::string> readFolders(FileLookup& lookup) const;

 private:
  // The folder the file is found in first, or none.
  std::optional<std::string> findFile(FileLookup& lookup, std::string_view name) const;

  std::optional<std::string> saveFolder_;
};

// Decodes and checks a database file as written to disk.
std::optional<GlobalDatabase::Image> decodeDatabaseFile(std::span<const uint8_t> file,
                                                        std::string* error);
// True when the engine can create and remove a file in the folder.
bool folderWritable(FileSystem& files, const std::string& folder);
// The per-user folder for the saves of a game whose data folder cannot be written:
// $XDG_DATA_HOME/orv/<game>/, with ~/.local/share when XDG_DATA_HOME is unset, empty or not
// absolute. Empty when neither gives an absolute folder. `game` is the data folder's name.
std::filesystem::path userSaveFolder(const char* xdgDataHome, const char* home,
                                     const std::string& game);

}  // namespace orv
