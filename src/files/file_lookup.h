#pragma once
// Finding the engine's data files: as a loose file in the data folder (or one of its
// registered subfolders), as an entry of the named archive in the data folder, or on the game
// disc, asking the player for the disc when nothing is found. Also keeps the engine's folders.
//
// Folders are engine paths (see platform/file_system.h): absolute, with a trailing backslash.
//
// Threads: every operation may run on any thread. The folder state is guarded by one lock and
// each read works on a copy of it; the archive chain locks itself. Only calls that take
// LookupPrompts (the main thread's) ask the player: the rest answer "not found" instead, which
// is what the loader thread uses. Nothing here raises: failures come back as statuses, with the
// player's notice in the engine's words where the caller is to show one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive.h"

namespace orv {

class Clock;
class Drives;
class FileSystem;
class UserPrompts;

// The player's side of a main-thread lookup: the boxes that ask for the disc, and the clock
// that paces the looks between them.
struct LookupPrompts {
  UserPrompts& boxes;
  Clock& clock;
};

// Codes of a loose-file read.
enum LooseCode : int32_t {
  kLooseOk = 0,
  kLooseNotFound = 1,      // drive not ready, file missing or not openable
  kLooseRangeOutside = 2,  // skip + length runs past the end of the file
  kLooseFileShorter = 3,   // the file is shorter than the requested length
  kLooseShortRead = -1,    // fewer bytes read than requested
  kLooseTooLarge = 4,      // the request is larger than the destination
};

struct LookupResult {
  enum Status : uint8_t {
    kFound,        // bytes holds the file, decoded when it was DSC
    kNotFound,     // nowhere to be found (or a name no archive can hold)
    kTooLarge,     // the file, or its decoded size, exceeds the capacity
    kDamaged,      // a DSC container that does not decode
    kTruncated,    // an archive entry that runs past the end of its archive file
    kNameTooLong,  // a name no archive can hold, asked with prompts
    kGivenUp,      // the player gave up waiting for the disc
  };
  Status status = kNotFound;
  std::vector<uint8_t> bytes;
  std::string error;   // English, for kTooLarge, kDamaged and kTruncated
  std::string notice;  // Shift-JIS, what to tell the player for kNotFound and kNameTooLong
};

// The outcome of a range read, with the byte count apart from the code: a count can equal
// any loose code.
struct RangeResult {
  enum Source : uint8_t { kLoose, kArchive };
  Source source = kLoose;
  // A LooseCode for a loose file; for an archive entry 0 when read, else its result code.
  int64_t code = kLooseNotFound;
  uint32_t count = 0;  // bytes read
  // The request, or the whole file, is larger than the destination.
  bool tooLarge() const {
    return code == (source == kLoose ? int64_t{kLooseTooLarge} : int64_t{kArchiveLengthTooLarge});
  }
  // What the script sees: the loose code, or the bytes read from the entry, or its code.
  uint32_t reported() const {
    return source == kArchive && code == 0 ? count : static_cast<uint32_t>(code);
  }
};

class FileLookup {
 public:
  FileLookup(std::shared_ptr<FileSystem> files, std::shared_ptr<Drives> drives);

  FileSystem& files() { return *files_; }
  Drives& drives() { return *drives_; }
  ArchiveChain& archives() { return archives_; }

  // --- Folders ---
  // The engine program's folder; the data folder falls back to it.
  void setProgramFolder(std::string_view folder);
  std::string programFolder();
  // Sets the data folder (none: the program folder), empties the disc folder and makes the
  // data folder the current folder of the file system.
  void setDataFolder(std::optional<std::string_view> folder);
  // Sets only the data folder, leaving the disc folder and current folder alone; a relative
  // folder is taken from the current folder, as the file system takes it.
  void setDataFolderOnly(std::string_view folder);
  std::string dataFolder();
  std::string discFolder();
  void setSubfolderSearch(bool on);
  void addSubfolder(std::string_view subfolder);  // at the front of the list
  // What a restart of the script machine does: no subfolders, subfolder search on.
  void resetSubfolders();
  // The subfolders searched in order, none while subfolder search is off.
  std::vector<std::string> searchedSubfolders();

  // True when the path starts with a drive letter and a colon and that drive can be read.
  bool driveReady(std::string_view path);

  // --- Reads that never prompt ---
  // Reads `length` bytes (length 0 and skip 0: the whole file) of a loose file into dest;
  // names starting with a backslash or with a drive ("X:") are absolute, others are taken
  // from folder (then its subfolders, when subfolder search is on). *bytesRead gets the count.
  int32_t readLoose(std::span<uint8_t> dest, std::string_view folder, std::string_view name,
                    uint32_t skip, uint32_t length, size_t* bytesRead = nullptr);
  // The search of readWithLookup without any prompt: for the loader thread.
  LookupResult readBackground(std::optional<std::string_view> archive, std::string_view name,
                              size_t capacity);
  // Loose file, then archive entry, then the disc folder, with skip and length; no prompt
  // and no decoding. Answers for the last place tried (a disc folder that is not ready
  // counts as a missing loose file). A name of 16 bytes or more with an archive is not found
  // once no loose file has it (the caller tells the player, see nameTooLongNotice).
  RangeResult readRange(std::span<uint8_t> dest, std::optional<std::string_view> archive,
                        std::string_view name, uint32_t skip, uint32_t length);
  bool exists(std::optional<std::string_view> archive, std::string_view name);
  // The file's length, or its decoded size when it is DSC; 0 when absent.
  uint32_t size(std::optional<std::string_view> archive, std::string_view name);
  // The absolute path of a loose file in the data folder, else in a ready disc folder.
  std::optional<std::string> fullPath(std::string_view name);
  // Creates or replaces data folder + name; returns the bytes written (0 on failure).
  size_t writeWhole(std::string_view name, std::span<const uint8_t> data);

  // --- Reads on the main thread, which may ask the player ---
  // The full search with the disc prompt: returns kFound with the (decoded) bytes, or
  // kTooLarge / kDamaged / kNameTooLong / kGivenUp, or kNotFound with its notice when no disc
  // folder is set to ask for.
  LookupResult readWithLookup(LookupPrompts prompts, std::optional<std::string_view> archive,
                              std::string_view name, size_t capacity);
  // Looks for the marker on every ready CD-ROM drive; 1 and the disc folder set when found.
  int findDisc(LookupPrompts prompts, std::string_view marker, std::string_view title,
               std::string_view text, bool ask);
  // Waits, asking with the given texts, until data folder + name is a file; 0 when given up.
  int waitForFile(LookupPrompts prompts, std::string_view name, std::string_view title,
                  std::string_view text);
  // The disc prompt for a search the caller runs itself (music): kNoDisc when no disc folder
  // is set (the caller reports the file missing), kGivenUp when the player gave up, else
  // kLookAgain after the pause between looks.
  enum class DiscAnswer : uint8_t { kNoDisc, kLookAgain, kGivenUp };
  DiscAnswer promptForDisc(LookupPrompts prompts);

 private:
  struct Folders {
    std::string data, disc;
    std::vector<std::string> subfolders;
    bool subfolderSearch = true;
  };
  Folders snapshot();
  std::unique_ptr<ReadableFile> openLoose(const Folders& f, std::string_view folder,
                                          std::string_view name, bool* driveOk = nullptr);
  bool looseExists(const Folders& f, std::string_view folder, std::string_view name);
  // Whole loose file: kFound, kNotFound (also for an empty file) or kTooLarge.
  LookupResult readWholeLoose(const Folders& f, std::string_view folder, std::string_view name,
                              size_t capacity);
  // Whole archive entry: the archive result code in *code when not found.
  LookupResult readWholeEntry(const std::string& archivePath, std::string_view name,
                              size_t capacity, uint32_t* code);
  LookupResult search(LookupPrompts* prompts, std::optional<std::string_view> archive,
                      std::string_view name, size_t capacity);
  // Asks for the disc with the remembered prompt; true when the caller should look again.
  // False when no disc folder is set (result unchanged) or the player gave up (kGivenUp).
  bool discPrompt(LookupPrompts& prompts, LookupResult& result);
  static void decodeIfDsc(LookupResult& result, size_t capacity);

  std::shared_ptr<FileSystem> files_;
  std::shared_ptr<Drives> drives_;
  ArchiveChain archives_;

  std::mutex lock_;
  std::string programFolder_ = "C:\\";
  Folders folders_;
  std::string promptTitle_, promptText_, promptMarker_;
};

// What the player is told of a name no archive can hold (Shift-JIS).
std::string nameTooLongNotice(std::string_view name);

}  // namespace orv
