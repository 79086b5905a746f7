/*
 * Carries out the script instructions for folders, attributes, copying, reading, writing and
 * deleting files, and for how FileLookup searches archives, subfolders and discs. Handlers pop
 * their operands top first, hand paths and names to FileLookup or its FileSystem, and push a
 * result, except for the two subfolder-search settings. Reads go through FileLookup, so both
 * archive entries and loose files are found; failures it reports go to raiseLookupFailure, and
 * unusable results raise through raiseUnusable with the archive and name in the message. Script
 * memory is resolved again after any call that may prompt, before bytes are copied into it.
 */
#include "system/file_instructions.h"

#include <cstring>

#include "base/names.h"
#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "platform/file_system.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

FileLookup& lookupOf(ScriptThread& t) { return fileLookup(engineOf(t)); }

std::string popString(ScriptThread& t) { return std::string(t.string(t.pop())); }

std::optional<std::string> popOptionalString(ScriptThread& t) {
  // A zero address means no archive or folder was given.
  uint32_t address = t.pop();
  if (address == 0) return std::nullopt;
  return std::string(t.string(address));
}

// Gives "archive : name" when an archive is given, otherwise just the name.
std::string describe(const std::optional<std::string>& archive, const std::string& name) {
  return archive ? *archive + " : " + name : name;
}

// Raises when a read did not fit its destination, a container did not decode or an archive
// entry was cut short.
void raiseUnusable(ScriptThread& t, LookupResult::Status status,
                   const std::optional<std::string>& archive, const std::string& name,
                   uint32_t capacity) {
  if (status == LookupResult::kTooLarge)
    raise_script_error(
        sjisf("指定されたファイル [ %s ] は読み込み先の領域 [ %u バイト ] に収まりません",
              describe(archive, name).c_str(), capacity),
        t);
  if (status == LookupResult::kTruncated)
    raise_script_error(
        sjisf("指定されたファイル [ %s ] は壊れています", describe(archive, name).c_str()), t);
  // Any other status that reaches here gets the compressed-data message.
  raise_script_error(sjisf("指定されたファイル [ %s ] の圧縮データが壊れています",
                           describe(archive, name).c_str()),
                     t);
}

}  // namespace

int op_createFolder(ScriptThread& t) {
  std::string path = popString(t);
  t.push(lookupOf(t).files().createFolder(path) ? 1 : 0);
  return kContinue;
}

int op_removeFolder(ScriptThread& t) {
  std::string path = popString(t);
  t.push(lookupOf(t).files().removeFolder(path) ? 1 : 0);
  return kContinue;
}

int op_isFolder(ScriptThread& t) {
  std::string path = popString(t);
  // Only a folder counts; a file or a missing path gives 0.
  t.push(lookupOf(t).files().kind(path) == PathKind::Folder ? 1 : 0);
  return kContinue;
}

int op_getAttributes(ScriptThread& t) {
  std::string path = popString(t);
  t.push(static_cast<uint32_t>(lookupOf(t).files().attributes(path)));
  return kContinue;
}

int op_setAttributes(ScriptThread& t) {
  uint32_t attributes = t.pop();
  std::string path = popString(t);
  t.push(lookupOf(t).files().setAttributes(path, attributes) ? 1 : 0);
  return kContinue;
}

int op_copyFile(ScriptThread& t) {
  // The source is on top of the stack, above the destination.
  std::string source = popString(t);
  std::string destination = popString(t);
  t.push(lookupOf(t).files().copyFile(source, destination) ? 1 : 0);
  return kContinue;
}

int op_readFile(ScriptThread& t) {
  std::string name = popString(t);
  std::optional<std::string> archive = popOptionalString(t);
  uint32_t address = t.pop();
  // The destination is whatever is left of its area.
  uint8_t* dest = t.access(address, 1);
  uint32_t capacity = t.resolve(address).avail;
  // Up to 16 bytes are cleared first, fewer when less of the area is left: with 8 bytes left, 8
  // are cleared.
  std::memset(dest, 0, std::min<uint32_t>(16, capacity));
  LookupResult r = lookupOf(t).readWithLookup(engineOf(t).lookupPrompts(), archive, name, capacity);
  // Any status other than kFound that is left after raiseLookupFailure raises through
  // raiseUnusable, with the capacity in the message.
  raiseLookupFailure(t.machine(), r);
  if (r.status != LookupResult::kFound) raiseUnusable(t, r.status, archive, name, capacity);
  // The read may have run other instructions' effects (a prompt); resolve again.
  if (!r.bytes.empty()) {
    dest = t.access(address, static_cast<uint32_t>(r.bytes.size()));
    std::memcpy(dest, r.bytes.data(), r.bytes.size());
  }
  // The pushed value is the number of bytes read; an empty file pushes 0 and copies nothing.
  t.push(static_cast<uint32_t>(r.bytes.size()));
  return kContinue;
}

int op_readFileRange(ScriptThread& t) {
  uint32_t length = t.pop();
  uint32_t skip = t.pop();
  std::string name = popString(t);
  std::optional<std::string> archive = popOptionalString(t);
  uint32_t address = t.pop();
  // A length of 0 reads the whole file into whatever is left of the area; a nonzero length is the
  // capacity and must be accessible in full.
  uint8_t* dest = t.access(address, length ? length : 1);
  uint32_t capacity = length ? length : t.resolve(address).avail;
  RangeResult r =
      lookupOf(t).readRange(std::span<uint8_t>(dest, capacity), archive, name, skip, length);
  // When an archive was named, the name has kArchiveNameLimit bytes or more and no loose file was
  // found, the long-name notice is raised instead of a result.
  if (archive && name.size() >= kArchiveNameLimit && r.source == RangeResult::kLoose &&
      r.code == kLooseNotFound)
    raise_plain_error(nameTooLongNotice(name), t.machine());
  // Only a whole-file read can outgrow its destination; an explicit length was checked.
  if (r.tooLarge() && length == 0)
    raiseUnusable(t, LookupResult::kTooLarge, archive, name, capacity);
  // The pushed value is whatever the range result reports.
  t.push(r.reported());
  return kContinue;
}

int op_writeFile(ScriptThread& t) {
  uint32_t length = t.pop();
  uint32_t address = t.pop();
  std::string name = popString(t);
  // A length of 0 passes a null, empty span, and no script memory is touched.
  const uint8_t* data = length ? t.access(address, length) : nullptr;
  size_t written = lookupOf(t).writeWhole(name, std::span<const uint8_t>(data, length));
  // An empty write succeeds when the file was made.
  bool ok = length ? written == length
                   : lookupOf(t).files().kind(lookupOf(t).dataFolder() + name) == PathKind::File;
  t.push(ok ? 1 : 0);
  return kContinue;
}

int op_deleteFile(ScriptThread& t) {
  std::string name = popString(t);
  std::optional<std::string> folder = popOptionalString(t);
  // A given folder is joined to the name with a backslash; otherwise the name is taken inside the
  // data folder.
  std::string path = folder ? *folder + "\\" + name : lookupOf(t).dataFolder() + name;
  t.push(lookupOf(t).files().removeFile(path) ? 1 : 0);
  return kContinue;
}

int op_fileExists(ScriptThread& t) {
  std::string name = popString(t);
  std::optional<std::string> archive = popOptionalString(t);
  t.push(lookupOf(t).exists(archive, name) ? 1 : 0);
  return kContinue;
}

int op_fileSize(ScriptThread& t) {
  std::string name = popString(t);
  std::optional<std::string> archive = popOptionalString(t);
  t.push(lookupOf(t).size(archive, name));
  return kContinue;
}

int op_subfolderSearch(ScriptThread& t) {
  lookupOf(t).setSubfolderSearch(t.pop() != 0);
  return kContinue;
}

int op_addSubfolder(ScriptThread& t) {
  lookupOf(t).addSubfolder(popString(t));
  return kContinue;
}

int op_archiveAlias(ScriptThread& t) {
  uint32_t list = t.pop();
  std::string alias = popString(t);
  std::vector<std::string> archives;
  // The list is an array of 32-bit addresses inside one area, ended by 0.
  for (uint32_t offset = 0;; offset += 4) {
    // Each step resolves the list again for the entries read so far plus one, so the whole list
    // must lie in one area; memcpy reads each 32-bit entry without needing alignment.
    const uint8_t* base = t.access(list, offset + 4);
    uint32_t entry;
    std::memcpy(&entry, base + offset, 4);
    if (entry == 0) break;
    archives.emplace_back(t.string(entry));
  }
  // The script gets addAlias's result as a number.
  t.push(static_cast<uint32_t>(lookupOf(t).archives().addAlias(alias, archives)));
  return kContinue;
}

int op_waitForFile(ScriptThread& t) {
  std::string text = popString(t);
  std::string title = popString(t);
  std::string name = popString(t);
  t.push(static_cast<uint32_t>(
      lookupOf(t).waitForFile(engineOf(t).lookupPrompts(), name, title, text)));
  return kContinue;
}

int op_getFolder(ScriptThread& t) {
  uint32_t which = t.pop();
  uint32_t address = t.pop();
  FileLookup& lookup = lookupOf(t);
  std::string folder;
  // Which 0 is the data folder and 1 the disc folder; an unknown disc folder or any other value
  // pushes 0 and writes nothing.
  if (which == 0) {
    folder = lookup.dataFolder();
  } else if (which == 1) {
    folder = lookup.discFolder();
    if (folder.empty()) {
      t.push(0);
      return kContinue;
    }
  } else {
    t.push(0);
    return kContinue;
  }
  // The folder is copied with its terminator, so the destination must hold size + 1 bytes.
  uint8_t* dest = t.access(address, static_cast<uint32_t>(folder.size() + 1));
  std::memcpy(dest, folder.c_str(), folder.size() + 1);
  t.push(1);
  return kContinue;
}

int op_setDataFolder(ScriptThread& t) {
  std::string path = popString(t);
  FileLookup& lookup = lookupOf(t);
  // Only an existing folder is taken; anything else pushes 0 and changes nothing.
  if (lookup.files().kind(path) != PathKind::Folder) {
    t.push(0);
    return kContinue;
  }
  lookup.setDataFolderOnly(path);
  // The error log follows the data folder.
  if (std::optional<std::filesystem::path> host = lookup.files().hostPath(lookup.dataFolder()))
    engineOf(t).dataFolder = *host;
  t.push(1);
  return kContinue;
}

int op_findDisc(ScriptThread& t) {
  uint32_t ask = t.pop();
  std::string text = popString(t);
  std::string title = popString(t);
  std::string marker = popString(t);
  t.push(static_cast<uint32_t>(
      lookupOf(t).findDisc(engineOf(t).lookupPrompts(), marker, title, text, ask != 0)));
  return kContinue;
}

}  // namespace orv
