/*
 * Carries out the system group's instructions for the global area, the save slots, the global
 * database and its names and flag groups. Each handler pops its operands from the ScriptThread top
 * first, works on the Engine reached through engineOf, pushes its result if it has one and returns
 * kContinue. Flag instructions find their group through groupOrRaise and check the index before
 * touching any bit, and area copies go through checkAreaRange, so bad operands raise a script
 * error before anything is written. Save and database files pass through SaveStorage, and only
 * data it reports usable reaches the live memory or database.
 */
#include "system/database_instructions.h"

#include <cstring>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "platform/clock.h"
#include "platform/main_window.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// The most flags one 0x8A call may set; a run of 65,537 raises even inside a larger group.
constexpr uint32_t kMaxFlagRun = 65536;

std::string popString(ScriptThread& t) { return std::string(t.string(t.pop())); }

// Raises a script error naming the group when no group of that name is registered; otherwise
// returns a reference into the database's group list.
GlobalDatabase::FlagGroup& groupOrRaise(ScriptThread& t, const std::string& name) {
  GlobalDatabase::FlagGroup* g = engineOf(t).database.findGroup(name);
  if (!g)
    raise_script_error(
        sjisf("指定されたグローバルフラググループ [ %s ] は登録されていません", name.c_str()), t);
  return *g;
}

// Valid indices run from 0 to count - 1, so an index equal to count already raises.
void checkFlagIndex(ScriptThread& t, const GlobalDatabase::FlagGroup& g, uint32_t index) {
  if (index >= g.count)
    raise_script_error(
        sjisf("グローバルフラググループ [ %s ] に対して無効なフラグ番号 [ %d ] が指定されました",
              g.name.c_str(), static_cast<int32_t>(index)),
        t);
}

// The database-area range of 0x82 and 0x83, checked without wrapping.
void checkAreaRange(ScriptThread& t, uint32_t offset, uint32_t n) {
  if (offset >= GlobalDatabase::kAreaSize)
    raise_script_error(sjisf("無効なオフセット [ $%.8X ] が指定されました", offset), t);
  // Comparing n with the bytes left after offset keeps the sum from wrapping: offset 0x3FFF0
  // leaves 0x10, so n = 0x20 raises, and n = 0 raises as well.
  if (n == 0 || n > GlobalDatabase::kAreaSize - offset)
    raise_script_error(sjisf("オフセット [ $%.8X ] から無効なデータサイズ [ %d ] が指定されました",
                             offset, static_cast<int32_t>(n)),
                       t);
}

}  // namespace

int op_globalAreaSize(ScriptThread& t) {
  // n from 0 to 8 selects 4096 << n bytes, so 0 gives 4 KiB and 8 gives 1 MiB; anything larger
  // raises.
  const uint32_t n = t.pop();
  if (n > 8)
    raise_script_error(sjisf("無効なサイズ番号 [ %d ] が指定されました", static_cast<int32_t>(n)),
                       t);
  engineOf(t).memory.resizeArea(4096u << n);
  t.push(1);
  return kContinue;
}

int op_globalAreaClear(ScriptThread& t) {
  engineOf(t).memory.clearArea();
  return kContinue;
}

int op_saveProtection(ScriptThread& t) {
  // Any nonzero operand turns protection on; the setting is passed to buildSaveFile and
  // checkSaveFile.
  engineOf(t).saveStorage.protection = t.pop() != 0;
  return kContinue;
}

int op_saveWrite(ScriptThread& t) {
  const std::string comment = popString(t);
  const int32_t slot = t.popInt();
  // The comment's length in bytes is checked only after both operands are popped.
  if (comment.size() > kSaveMaxComment)
    raise_script_error(sjisf("付加情報文字列が長すぎます\n\n文字列は%d文字以内である必要があります",
                             static_cast<int>(kSaveMaxComment)),
                       t);
  Engine& e = engineOf(t);
  const std::vector<uint8_t> file = buildSaveFile(
      e.clock().localTime(), comment,
      std::span<const uint8_t>(e.memory.area(), e.memory.areaSize()), e.saveStorage.protection);
  // The instruction gives the script no result; a failed write keeps the old file.
  if (!e.saveStorage.writeSave(fileLookup(e), slot, file))
    e.saveStorage.note("could not write " + saveFileName(slot) + " in " +
                       e.saveStorage.writeFolder(fileLookup(e)));
  return kContinue;
}

int op_saveLoad(ScriptThread& t) {
  const int32_t slot = t.popInt();
  Engine& e = engineOf(t);
  const size_t areaSize = e.memory.areaSize();
  std::vector<uint8_t> file, data;
  SaveCheck r = e.saveStorage.readSave(fileLookup(e), slot, areaSize, &file);
  // A file must pass readSave and then checkSaveFile; the first status that is not kSaveUsable is
  // what the script gets.
  if (r == kSaveUsable) r = checkSaveFile(file, areaSize, e.saveStorage.protection, &data);
  // The persistent first KiB belongs to the database and stays as it is.
  if (r == kSaveUsable)
    std::memcpy(e.memory.area() + GlobalDatabase::kPersistentGlobalBytes,
                data.data() + GlobalDatabase::kPersistentGlobalBytes,
                areaSize - GlobalDatabase::kPersistentGlobalBytes);
  // The script gets the SaveCheck status, and the area changes only when it is kSaveUsable.
  t.push(r);
  return kContinue;
}

int op_saveHeader(ScriptThread& t) {
  const int32_t slot = t.popInt();
  // The destination must hold kSaveHeaderSize bytes; it is filled only after readSave's check,
  // without checkSaveFile.
  uint8_t* to = t.popAccess(kSaveHeaderSize);
  Engine& e = engineOf(t);
  std::vector<uint8_t> file;
  const SaveCheck r = e.saveStorage.readSave(fileLookup(e), slot, e.memory.areaSize(), &file);
  if (r == kSaveUsable) std::memcpy(to, file.data(), kSaveHeaderSize);
  t.push(r);
  return kContinue;
}

int op_saveCheck(ScriptThread& t) {
  const int32_t slot = t.popInt();
  Engine& e = engineOf(t);
  const size_t areaSize = e.memory.areaSize();
  std::vector<uint8_t> file;
  SaveCheck r = e.saveStorage.readSave(fileLookup(e), slot, areaSize, &file);
  // The same checks as 0x79, but with no output buffer, so nothing is copied.
  if (r == kSaveUsable) r = checkSaveFile(file, areaSize, e.saveStorage.protection, nullptr);
  t.push(r);
  return kContinue;
}

int op_databaseLoad(ScriptThread& t) {
  Engine& e = engineOf(t);
  SaveStorage::DatabaseLoad load = e.saveStorage.loadDatabase(fileLookup(e));
  if (load.status == SaveStorage::DatabaseLoad::kNoFile) {
    t.push(1);
    return kContinue;
  }
  // Nothing is taken over from a damaged file: the live database stays as it was.
  if (load.status == SaveStorage::DatabaseLoad::kDamaged)
    raise_script_error(sjisf("グローバルデータベースファイルが破損しています"), t);
  // The global KiB is copied before adopt because the image is moved into the database afterwards.
  std::memcpy(e.memory.area(), load.image->global.data(), GlobalDatabase::kPersistentGlobalBytes);
  e.database.adopt(std::move(*load.image));
  t.push(0);
  return kContinue;
}

int op_databaseSave(ScriptThread& t) {
  Engine& e = engineOf(t);
  // The window's place now is what the next start-up restores.
  if (int32_t x, y; e.platform().window.exists() && e.platform().window.position(x, y)) {
    e.database.windowX = x;
    e.database.windowY = y;
  }
  const std::vector<uint8_t> image =
      e.database.buildImage(std::span<const uint8_t, GlobalDatabase::kPersistentGlobalBytes>(
          e.memory.area(), GlobalDatabase::kPersistentGlobalBytes));
  // The millisecond of the local time serves as the encoding seed.
  const uint32_t seed = e.clock().localTime().millisecond;
  const SaveStorage::DatabaseSave r = e.saveStorage.saveDatabase(fileLookup(e), image, seed);
  if (r == SaveStorage::DatabaseSave::kEncodeFailed) {
    // The image goes to the error log for the developer; the old database file stays.
    fileLookup(e).writeWhole(kErrorLogName, image);
    showErrorBox(e, sjisf("信じられない事にSDCエンコーディングに失敗した"));
  }
  // Any result other than kWritten, the encode failure included, gives 0.
  t.push(r == SaveStorage::DatabaseSave::kWritten ? 1 : 0);
  return kContinue;
}

int op_databasePut(ScriptThread& t) {
  const uint32_t n = t.pop();
  const uint32_t source = t.pop();
  const uint32_t offset = t.pop();
  // Operands come off as n, source, offset, and the range is checked before the source is
  // resolved.
  checkAreaRange(t, offset, n);
  const uint8_t* from = t.access(source, n);
  std::memmove(engineOf(t).database.area() + offset, from, n);
  return kContinue;
}

int op_databaseGet(ScriptThread& t) {
  const uint32_t n = t.pop();
  const uint32_t offset = t.pop();
  const uint32_t destination = t.pop();
  checkAreaRange(t, offset, n);
  uint8_t* to = t.access(destination, n);
  std::memmove(to, engineOf(t).database.area() + offset, n);
  return kContinue;
}

int op_registerName(ScriptThread& t) {
  const std::string name = popString(t);
  t.push(engineOf(t).database.registerName(name) ? 1 : 0);
  return kContinue;
}

int op_nameRegistered(ScriptThread& t) {
  const std::string name = popString(t);
  t.push(engineOf(t).database.hasName(name) ? 1 : 0);
  return kContinue;
}

int op_flagGroup(ScriptThread& t) {
  const uint32_t count = t.pop();
  const std::string name = popString(t);
  t.push(engineOf(t).database.setGroup(name, count) ? 1 : 0);
  return kContinue;
}

int op_setFlag(ScriptThread& t) {
  const uint32_t value = t.pop();
  const uint32_t index = t.pop();
  const std::string name = popString(t);
  GlobalDatabase::FlagGroup& g = groupOrRaise(t, name);
  checkFlagIndex(t, g, index);
  uint8_t& byte = g.bits[index / 8];
  // A nonzero value sets the bit and zero clears it; flag 10, for example, is mask 0x20 in byte 1.
  byte = value ? (byte | flagMask(index)) : (byte & ~flagMask(index));
  t.push(0);
  return kContinue;
}

int op_setFlags(ScriptThread& t) {
  const uint32_t count = t.pop();
  const uint32_t value = t.pop();
  const uint32_t first = t.pop();
  const std::string name = popString(t);
  GlobalDatabase::FlagGroup& g = groupOrRaise(t, name);
  // The sum is taken in 64 bits, so first = 0xFFFFFFFF with count 2 gives 0x100000001 and raises
  // instead of wrapping; the loop below then stays inside the group's bits.
  if (count == 0 || count > kMaxFlagRun || uint64_t{first} + count > g.count)
    raise_script_error(
        sjisf("グローバルフラググループ [ %s ] のフラグ番号 [ %d ] からの連続フラグ数 [ %d ] "
              "は無効です",
              g.name.c_str(), static_cast<int32_t>(first), static_cast<int32_t>(count)),
        t);
  for (uint32_t i = first; i < first + count; ++i) {
    uint8_t& byte = g.bits[i / 8];
    byte = value ? (byte | flagMask(i)) : (byte & ~flagMask(i));
  }
  t.push(0);
  return kContinue;
}

int op_getFlag(ScriptThread& t) {
  const uint32_t index = t.pop();
  const std::string name = popString(t);
  // The destination is popped after the name, so it lies below it on the stack.
  const uint32_t destination = t.pop();
  GlobalDatabase::FlagGroup& g = groupOrRaise(t, name);
  checkFlagIndex(t, g, index);
  *t.access(destination, 1) = g.bits[index / 8] & flagMask(index);
  t.push(0);
  return kContinue;
}

}  // namespace orv
