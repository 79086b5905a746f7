/*
 * Finds engine data files in a fixed order: a loose file in the data folder or its subfolders,
 * then an entry of the named archive in the data folder, then the disc folder (as archive entry or
 * loose file). Each public read copies the folder state under lock_ and works on the copy, so
 * folder changes from other threads apply at the next snapshot. search drives the whole-file
 * reads: readWholeLoose and readWholeEntry fetch stored bytes within a widened capacity, then
 * decodeIfDsc decodes or rechecks them. discPrompt sits between retries when prompts are given. It
 * only asks once findDisc has set a disc folder and the prompt texts.
 */
#include "files/file_lookup.h"

#include <cstdint>

#include "base/byte_reader.h"
#include "base/names.h"
#include "base/text_encoding.h"
#include "files/dsc.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/user_prompts.h"

namespace orv {

namespace {

// Appends a backslash unless the last separator is already the final byte; lastSeparator skips
// second bytes of Shift-JIS pairs, so a trailing 0x5C inside such a character still gets one
// added. "data" becomes "data\" and "" becomes "\".
std::string withSeparator(std::string folder) {
  if (folder.empty() || lastSeparator(folder) != folder.size() - 1) folder += '\\';
  return folder;
}

// "\a.bin" and "C:a.bin" both count as absolute and bypass the folder and its subfolders.
bool isAbsoluteName(std::string_view name) {
  return (!name.empty() && name[0] == '\\') || (name.size() >= 2 && name[1] == ':');
}

// Only these two codes let a search move on to the disc folder; any other archive failure ends it.
bool isNotThere(uint32_t code) { return code == kArchiveUnavailable || code == kArchiveNoEntry; }

constexpr const char* kAbortQuestion = "中止しますか？";

// The OK/Cancel box with the disc texts, then "abort?" on Cancel. True when the player gives
// up (Yes to the second box).
bool askForDisc(UserPrompts& prompts, std::string_view title, std::string_view text) {
  BoxRequest box;
  box.title = std::string(title);
  box.text = std::string(text);
  box.buttons = BoxButtons::OkCancel;
  box.icon = BoxIcon::Information;
  // Ok, or Cancel then No, both return false and the caller looks again; only Cancel then Yes
  // gives up.
  if (prompts.messageBox(box) == BoxAnswer::Ok) return false;
  BoxRequest confirm;
  confirm.title = std::string(title);
  confirm.text = utf8ToCp932(kAbortQuestion);
  confirm.buttons = BoxButtons::YesNo;
  confirm.icon = BoxIcon::Question;
  confirm.defaultButton = 1;
  return prompts.messageBox(confirm) == BoxAnswer::Yes;
}

}  // namespace

// archives_ is built from *files_, which is already moved in because files_ is declared before
// archives_.
FileLookup::FileLookup(std::shared_ptr<FileSystem> files, std::shared_ptr<Drives> drives)
    : files_(std::move(files)), drives_(std::move(drives)), archives_(*files_) {
  // programFolder_ still holds its default here, so the data folder starts as "C:\".
  folders_.data = programFolder_;
}

void FileLookup::setProgramFolder(std::string_view folder) {
  std::string abs = withSeparator(absoluteEnginePath(folder, files_->currentFolder()));
  std::lock_guard<std::mutex> guard(lock_);
  programFolder_ = abs;
}

std::string FileLookup::programFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return programFolder_;
}

void FileLookup::setDataFolder(std::optional<std::string_view> folder) {
  // The fallback calls programFolder(), which takes lock_ itself, so it runs before the guard
  // below; std::mutex is not recursive and a second lock would deadlock.
  std::string data = folder ? withSeparator(absoluteEnginePath(*folder, files_->currentFolder()))
                            : programFolder();
  {
    std::lock_guard<std::mutex> guard(lock_);
    folders_.data = data;
    // With the disc folder empty, discPrompt stops asking until findDisc sets it again.
    folders_.disc.clear();
  }
  files_->setCurrentFolder(data);
}

void FileLookup::setDataFolderOnly(std::string_view folder) {
  std::string data = withSeparator(absoluteEnginePath(folder, files_->currentFolder()));
  std::lock_guard<std::mutex> guard(lock_);
  folders_.data = data;
}

std::string FileLookup::dataFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return folders_.data;
}

std::string FileLookup::discFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return folders_.disc;
}

void FileLookup::setSubfolderSearch(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  folders_.subfolderSearch = on;
}

void FileLookup::addSubfolder(std::string_view subfolder) {
  std::lock_guard<std::mutex> guard(lock_);
  // Inserting at the front makes the newest subfolder the first one searched.
  folders_.subfolders.insert(folders_.subfolders.begin(), std::string(subfolder));
}

void FileLookup::resetSubfolders() {
  std::lock_guard<std::mutex> guard(lock_);
  folders_.subfolders.clear();
  folders_.subfolderSearch = true;
}

FileLookup::Folders FileLookup::snapshot() {
  std::lock_guard<std::mutex> guard(lock_);
  return folders_;
}

std::vector<std::string> FileLookup::searchedSubfolders() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!folders_.subfolderSearch) return {};
  return folders_.subfolders;
}

bool FileLookup::driveReady(std::string_view path) {
  char letter = driveLetterOf(path);
  if (!letter) return false;
  DriveType type = drives_->type(letter);
  // Fixed drives count as ready without asking; a drive with no root never does, and any other
  // type is asked through ready().
  if (type == DriveType::Fixed) return true;
  return type != DriveType::NoRoot && drives_->ready(letter);
}

std::unique_ptr<ReadableFile> FileLookup::openLoose(const Folders& f, std::string_view folder,
                                                    std::string_view name, bool* driveOk) {
  auto tryPath = [&](const std::string& path) -> std::unique_ptr<ReadableFile> {
    if (!driveReady(path)) return nullptr;
    // Set once any tried path's drive is ready, even if that file then fails to open.
    if (driveOk) *driveOk = true;
    return files_->openRead(path);
  };
  if (isAbsoluteName(name)) return tryPath(std::string(name));
  std::string base(folder);
  if (std::unique_ptr<ReadableFile> file = tryPath(base + std::string(name))) return file;
  if (f.subfolderSearch) {
    // Subfolders are tried in list order only after the folder itself; the first file that opens
    // wins.
    for (const std::string& sub : f.subfolders)
      if (std::unique_ptr<ReadableFile> file = tryPath(base + sub + "\\" + std::string(name)))
        return file;
  }
  return nullptr;
}

bool FileLookup::looseExists(const Folders& f, std::string_view folder, std::string_view name) {
  auto isFile = [&](const std::string& path) {
    return driveReady(path) && files_->kind(path) == PathKind::File;
  };
  // Same order as openLoose, but asks for the path kind instead of opening, so a folder of that
  // name does not count.
  if (isAbsoluteName(name)) return isFile(std::string(name));
  std::string base(folder);
  if (isFile(base + std::string(name))) return true;
  if (f.subfolderSearch)
    for (const std::string& sub : f.subfolders)
      if (isFile(base + sub + "\\" + std::string(name))) return true;
  return false;
}

int32_t FileLookup::readLoose(std::span<uint8_t> dest, std::string_view folder,
                              std::string_view name, uint32_t skip, uint32_t length,
                              size_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  Folders f = snapshot();
  std::unique_ptr<ReadableFile> file = openLoose(f, folder, name);
  if (!file) return kLooseNotFound;
  uint64_t size = file->size();
  // Length 0 with skip 0 means the whole file. For a 100-byte file, skip 90 and length 20 give
  // want 20, which passes the next test but fails 90 + 20 > 100 with kLooseRangeOutside.
  uint64_t want = length == 0 && skip == 0 ? size : length;
  if (want > size) return kLooseFileShorter;
  if (skip + want > size) return kLooseRangeOutside;
  if (want > dest.size()) return kLooseTooLarge;
  size_t got = file->read(skip, dest.data(), static_cast<size_t>(want));
  if (bytesRead) *bytesRead = got;
  return got < want ? kLooseShortRead : kLooseOk;
}

LookupResult FileLookup::readWholeLoose(const Folders& f, std::string_view folder,
                                        std::string_view name, size_t capacity) {
  LookupResult result;
  std::unique_ptr<ReadableFile> file = openLoose(f, folder, name);
  if (!file) return result;
  uint64_t size = file->size();
  // Checked before allocating, so an oversized file costs no memory and the result carries only
  // status and error.
  if (size > capacity) {
    result.status = LookupResult::kTooLarge;
    result.error = "file of " + std::to_string(size) + " bytes exceeds the limit of " +
                   std::to_string(capacity) + " bytes";
    return result;
  }
  result.bytes.resize(static_cast<size_t>(size));
  size_t got = file->read(0, result.bytes.data(), result.bytes.size());
  // A file that reads as nothing counts as missing: a found file never gives 0 bytes.
  if (got == 0) return LookupResult{};
  result.bytes.resize(got);
  result.status = LookupResult::kFound;
  return result;
}

LookupResult FileLookup::readWholeEntry(const std::string& archivePath, std::string_view name,
                                        size_t capacity, uint32_t* code) {
  LookupResult result;
  // entryLength returns a length or a failure code in the same uint32_t; isArchiveFailure tells
  // them apart.
  uint32_t length = archives_.entryLength(archivePath, name);
  if (isArchiveFailure(length)) {
    *code = length;
    return result;
  }
  if (length > capacity) {
    result.status = LookupResult::kTooLarge;
    result.error = "archive entry of " + std::to_string(length) + " bytes exceeds the limit of " +
                   std::to_string(capacity) + " bytes";
    return result;
  }
  result.bytes.resize(length);
  uint32_t got = archives_.readEntry(result.bytes, archivePath, name, 0, length);
  *code = got;
  if (got == kArchiveTruncated) {
    result.status = LookupResult::kTruncated;
    result.error =
        "archive entry of " + std::to_string(length) + " bytes runs past the end of its archive";
    result.bytes.clear();
    return result;
  }
  // Other failures give a plain not-found result while *code keeps the failure for the caller.
  if (isArchiveFailure(got)) return LookupResult{};
  result.bytes.resize(got);
  result.status = LookupResult::kFound;
  return result;
}

void FileLookup::decodeIfDsc(LookupResult& result, size_t capacity) {
  if (result.status != LookupResult::kFound) return;
  if (!looksLikeDsc(result.bytes)) {
    // Plain bytes were read against the widened stored capacity, so they are rechecked against the
    // real one: with capacity 1000, a 1500-byte plain file passes the stored limit but ends as
    // kTooLarge.
    if (result.bytes.size() > capacity) {
      result.status = LookupResult::kTooLarge;
      result.error = "file of " + std::to_string(result.bytes.size()) +
                     " bytes exceeds the limit of " + std::to_string(capacity) + " bytes";
      result.bytes.clear();
    }
    return;
  }
  std::string error;
  std::optional<std::vector<uint8_t>> decoded = dscDecode(result.bytes, capacity, &error);
  if (!decoded) {
    DscHeader header;
    // A readable header whose decoded size exceeds capacity makes the failure kTooLarge; any other
    // failure, an unreadable header included, is kDamaged.
    bool tooLarge = readDscHeader(result.bytes, header) && header.decodedSize > capacity;
    result.status = tooLarge ? LookupResult::kTooLarge : LookupResult::kDamaged;
    result.error = error;
    result.bytes.clear();
    return;
  }
  result.bytes = std::move(*decoded);
}

LookupResult FileLookup::search(LookupPrompts* prompts, std::optional<std::string_view> archive,
                                std::string_view name, size_t capacity) {
  Folders f = snapshot();
  // A container may be larger than its decoded bytes (codes of up to 16 bits a byte are
  // usual), so the stored form may take twice the capacity; anything beyond that is refused
  // before it is read.
  const size_t storedCapacity =
      capacity > (SIZE_MAX - kDscHeaderSize) / 2 ? SIZE_MAX : 2 * capacity + kDscHeaderSize;
  LookupResult result = readWholeLoose(f, f.data, name, storedCapacity);
  // Anything but not found, kTooLarge included, ends the search: a loose file in the data folder
  // hides any archive entry or disc copy of that name.
  if (result.status != LookupResult::kNotFound) {
    decodeIfDsc(result, capacity);
    return result;
  }

  if (archive) {
    if (name.size() >= kArchiveNameLimit) {
      // Without prompts the result stays plain kNotFound with no notice.
      if (prompts) {
        result.status = LookupResult::kNameTooLong;
        result.notice = nameTooLongNotice(name);
      }
      return result;
    }
    uint32_t code = 0;
    result = readWholeEntry(f.data + std::string(*archive), name, storedCapacity, &code);
    // Loops only while the entry is missing or its archive unavailable; a truncated, oversized or
    // otherwise failed entry leaves at once.
    while (result.status == LookupResult::kNotFound && isNotThere(code)) {
      // A fresh snapshot picks up a disc folder set by findDisc since the last look.
      f = snapshot();
      // An unready disc folder skips the read, leaving status and code as they were so the player
      // is asked again.
      if (driveReady(f.disc))
        result = readWholeEntry(f.disc + std::string(*archive), name, storedCapacity, &code);
      if (result.status != LookupResult::kNotFound || !isNotThere(code)) break;
      if (!prompts) return result;
      if (!discPrompt(*prompts, result)) {
        // Only the no-disc-folder case gets a notice; kGivenUp is returned as it is.
        if (result.status == LookupResult::kNotFound)
          result.notice = sjisf("指定されたファイル [ %s : %s ] は存在しません",
                                std::string(*archive).c_str(), std::string(name).c_str());
        return result;
      }
    }
  } else {
    for (;;) {
      f = snapshot();
      // Without an archive the disc folder is searched as loose files, subfolders included when
      // search is on.
      result = readWholeLoose(f, f.disc, name, storedCapacity);
      if (result.status != LookupResult::kNotFound || !prompts) break;
      if (!discPrompt(*prompts, result)) {
        if (result.status == LookupResult::kNotFound)
          result.notice =
              sjisf("指定されたファイル [ %s ] は存在しません", std::string(name).c_str());
        return result;
      }
    }
  }
  decodeIfDsc(result, capacity);
  return result;
}

LookupResult FileLookup::readBackground(std::optional<std::string_view> archive,
                                        std::string_view name, size_t capacity) {
  return search(nullptr, archive, name, capacity);
}

LookupResult FileLookup::readWithLookup(LookupPrompts prompts,
                                        std::optional<std::string_view> archive,
                                        std::string_view name, size_t capacity) {
  return search(&prompts, archive, name, capacity);
}

RangeResult FileLookup::readRange(std::span<uint8_t> dest, std::optional<std::string_view> archive,
                                  std::string_view name, uint32_t skip, uint32_t length) {
  Folders f = snapshot();
  auto loose = [&](const std::string& folder) {
    RangeResult r;
    size_t got = 0;
    r.code = readLoose(dest, folder, name, skip, length, &got);
    r.count = static_cast<uint32_t>(got);
    return r;
  };
  auto entry = [&](const std::string& folder) {
    RangeResult r;
    r.source = RangeResult::kArchive;
    // readEntry returns the bytes read or a failure code; code 0 marks success so reported() hands
    // the count to the script.
    uint32_t got = archives_.readEntry(dest, folder + std::string(*archive), name, skip, length);
    if (isArchiveFailure(got)) {
      r.code = got;
    } else {
      r.code = 0;
      r.count = got;
    }
    return r;
  };
  RangeResult result = loose(f.data);
  // Any loose result other than not found, such as kLooseRangeOutside, is final.
  if (result.code != kLooseNotFound) return result;
  if (!archive) return loose(f.disc);
  if (name.size() >= kArchiveNameLimit) return RangeResult{};  // the caller reports the name
  result = entry(f.data);
  // Only a missing entry or unavailable archive falls through to the disc; any other code, success
  // included, is returned.
  if (!isNotThere(static_cast<uint32_t>(result.code))) return result;
  // A default RangeResult reads as a loose not-found.
  if (!driveReady(f.disc)) return RangeResult{};
  return entry(f.disc);
}

bool FileLookup::exists(std::optional<std::string_view> archive, std::string_view name) {
  Folders f = snapshot();
  if (looseExists(f, f.data, name)) return true;
  if (!archive) return looseExists(f, f.disc, name);
  if (archives_.hasEntry(f.data + std::string(*archive), name)) return true;
  return driveReady(f.disc) && archives_.hasEntry(f.disc + std::string(*archive), name);
}

uint32_t FileLookup::size(std::optional<std::string_view> archive, std::string_view name) {
  Folders f = snapshot();
  // The first 0x18 bytes tell a container and its decoded size.
  auto sizeOf = [](uint64_t stored, std::span<const uint8_t> head) -> uint32_t {
    if (head.size() >= 0x18 && looksLikeDsc(head)) return loadU32le(head.data() + 0x14);
    return static_cast<uint32_t>(std::min<uint64_t>(stored, 0xFFFFFFFF));
  };
  auto looseSize = [&](std::string_view folder) -> std::optional<uint32_t> {
    std::unique_ptr<ReadableFile> file = openLoose(f, folder, name);
    if (!file) return std::nullopt;
    // A file shorter than 0x18 bytes gives a short head, which sizeOf treats as not DSC.
    uint8_t head[0x18];
    size_t got = file->read(0, head, sizeof head);
    return sizeOf(file->size(), std::span<const uint8_t>(head, got));
  };
  auto entrySize = [&](const std::string& folder) -> std::optional<uint32_t> {
    std::string path = folder + std::string(*archive);
    uint32_t length = archives_.entryLength(path, name);
    if (isArchiveFailure(length)) return std::nullopt;
    uint8_t head[0x18];
    // Never asks for more than the entry holds; a failed read counts as an empty head, so the
    // stored length is reported.
    uint32_t got = archives_.readEntry(head, path, name, 0, std::min<uint32_t>(length, 0x18));
    if (isArchiveFailure(got)) got = 0;
    return sizeOf(length, std::span<const uint8_t>(head, got));
  };
  if (std::optional<uint32_t> s = looseSize(f.data)) return *s;
  if (archive) {
    if (std::optional<uint32_t> s = entrySize(f.data)) return *s;
    if (driveReady(f.disc))
      if (std::optional<uint32_t> s = entrySize(f.disc)) return *s;
    return 0;
  }
  if (std::optional<uint32_t> s = looseSize(f.disc)) return *s;
  return 0;
}

std::optional<std::string> FileLookup::fullPath(std::string_view name) {
  Folders f = snapshot();
  // Plain concatenation: no subfolder search and no absolute-name handling.
  for (const std::string& folder : {f.data, f.disc}) {
    std::string path = folder + std::string(name);
    if (driveReady(path) && files_->kind(path) == PathKind::File) return path;
  }
  return std::nullopt;
}

size_t FileLookup::writeWhole(std::string_view name, std::span<const uint8_t> data) {
  std::string path = dataFolder() + std::string(name);
  // All or nothing, so an empty write reports 0 even when it succeeds.
  return files_->writeWhole(path, data) ? data.size() : 0;
}

bool FileLookup::discPrompt(LookupPrompts& prompts, LookupResult& result) {
  std::string title, text;
  {
    std::lock_guard<std::mutex> guard(lock_);
    title = promptTitle_;
    text = promptText_;
  }
  // discFolder() takes lock_ itself, so it runs after the guard above ends; when it is empty,
  // result is left unchanged.
  if (discFolder().empty()) return false;
  if (askForDisc(prompts.boxes, title, text)) {
    result.status = LookupResult::kGivenUp;
    return false;
  }
  prompts.clock.sleepMs(200);
  return true;
}

FileLookup::DiscAnswer FileLookup::promptForDisc(LookupPrompts prompts) {
  LookupResult result;
  // A fresh result is kNotFound, so after false its status alone tells no disc folder from giving
  // up.
  if (discPrompt(prompts, result)) return DiscAnswer::kLookAgain;
  return result.status == LookupResult::kGivenUp ? DiscAnswer::kGivenUp : DiscAnswer::kNoDisc;
}

int FileLookup::findDisc(LookupPrompts prompts, std::string_view marker, std::string_view title,
                         std::string_view text, bool ask) {
  {
    // Kept for discPrompt, which shows the same title and text when a later search misses.
    std::lock_guard<std::mutex> guard(lock_);
    promptMarker_ = std::string(marker);
    promptTitle_ = std::string(title);
    promptText_ = std::string(text);
  }
  std::string cdDrives;
  // The CD-ROM list is taken once, so a drive that appears while the player is asked is not
  // searched.
  for (char letter : drives_->letters())
    if (drives_->type(letter) == DriveType::CdRom) cdDrives += letter;
  size_t sep = lastSeparator(marker);
  // The marker's folder part, trailing backslash included, joins the disc folder: marker
  // "data\disc.id" found on E: gives "E:\data\".
  std::string folder = sep == std::string_view::npos ? "" : std::string(marker.substr(0, sep + 1));
  for (;;) {
    for (char letter : cdDrives) {
      std::string root{letter, ':', '\\'};
      if (!driveReady(root)) continue;
      // Any existing path counts, folder or file.
      if (files_->kind(root + std::string(marker)) != PathKind::Missing) {
        std::lock_guard<std::mutex> guard(lock_);
        folders_.disc = root + folder;
        return 1;
      }
    }
    if (!ask) return 0;
    if (askForDisc(prompts.boxes, title, text)) return 0;
    prompts.clock.sleepMs(200);
  }
}

int FileLookup::waitForFile(LookupPrompts prompts, std::string_view name, std::string_view title,
                            std::string_view text) {
  // Each round rereads the data folder, and no pause is needed since each round waits on the
  // player's answer.
  for (;;) {
    std::string path = dataFolder() + std::string(name);
    if (driveReady(path) && files_->kind(path) == PathKind::File) return 1;
    if (askForDisc(prompts.boxes, title, text)) return 0;
  }
}

std::string nameTooLongNotice(std::string_view name) {
  // Shows the longest name an archive holds: kArchiveNameLimit - 1, which is 15.
  return sjisf("指定されたファイル名 [ %s ] は%d文字を超えています", std::string(name).c_str(),
               int(kArchiveNameLimit - 1));
}

}  // namespace orv
