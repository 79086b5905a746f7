// The system group's keyed record tables (0xD0-0xD4) and keyed string lists (0xD8-0xDD).
// Lookups report by result codes; only bad addresses raise.

#include <cstring>

#include "engine/engine.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "system/system_ops.h"

namespace orv {

// Pops the record size, then the address that receives the new id. A size below 2 pushes
// kRecordTooSmall without creating a table or touching the id address; otherwise the 4-byte id is
// written and 0 pushed.
int op_tableCreate(ScriptThread& t) {
  const int32_t recordSize = t.popInt();
  const uint32_t idAddress = t.pop();
  KeyedRecordTables& tables = engineOf(t).recordTables;
  if (recordSize < 2) {
    t.push(KeyedRecordTables::kRecordTooSmall);
    return kContinue;
  }
  // Resolved first: a bad destination must not cost an id.
  uint8_t* dest = t.access(idAddress, 4);
  uint32_t id = 0;
  tables.create(recordSize, id);
  // The id is copied in host byte order.
  std::memcpy(dest, &id, 4);
  t.push(0);
  return kContinue;
}

int op_tableDelete(ScriptThread& t) {
  // Pushes 0, or kNoTable for an unknown id.
  t.push(engineOf(t).recordTables.remove(t.pop()));
  return kContinue;
}

// Pops data address, key address and id. The table's record size says how many bytes to take from
// the data address, so a missing table is reported before that address is resolved.
int op_tableStore(ScriptThread& t) {
  const uint32_t dataAddress = t.pop();
  const uint32_t keyAddress = t.pop();
  const uint32_t id = t.pop();
  KeyedRecordTables& tables = engineOf(t).recordTables;
  const int64_t size = tables.recordSize(id);
  if (size < 0) {
    t.push(KeyedRecordTables::kNoTable);
    return kContinue;
  }
  const std::string key(t.string(keyAddress));
  // The size is at least 2, since create refuses smaller tables; the whole span must lie in script
  // memory.
  const uint8_t* data = t.access(dataAddress, static_cast<uint32_t>(size));
  t.push(tables.store(id, key, std::span<const uint8_t>(data, static_cast<size_t>(size))));
  return kContinue;
}

int op_tableErase(ScriptThread& t) {
  const uint32_t keyAddress = t.pop();
  const uint32_t id = t.pop();
  KeyedRecordTables& tables = engineOf(t).recordTables;
  if (tables.recordSize(id) < 0) {
    t.push(KeyedRecordTables::kNoTable);
    return kContinue;
  }
  // Pushes 0, or kNoKey when no record has that key.
  t.push(tables.erase(id, t.string(keyAddress)));
  return kContinue;
}

// Pops index, key address, id and destination. A null key address looks up by index: key 0 with
// index 2 copies the third record in insertion order. With a key, the index is ignored.
int op_tableFind(ScriptThread& t) {
  const uint32_t index = t.pop();
  const uint32_t keyAddress = t.pop();
  const uint32_t id = t.pop();
  const uint32_t destAddress = t.pop();
  KeyedRecordTables& tables = engineOf(t).recordTables;
  if (tables.recordSize(id) < 0) {
    t.push(KeyedRecordTables::kNoTable);
    return kContinue;
  }
  std::string_view key;
  if (keyAddress) key = t.string(keyAddress);
  const std::vector<uint8_t>* found = nullptr;
  const uint32_t result = tables.find(id, keyAddress ? &key : nullptr, index, found);
  // The destination is resolved only on a match, so with no match it is never checked and the
  // pushed result is kNoKey.
  if (found) {
    uint8_t* dest = t.access(destAddress, static_cast<uint32_t>(found->size()));
    std::memcpy(dest, found->data(), found->size());
  }
  t.push(result);
  return kContinue;
}

int op_listsClear(ScriptThread& t) {
  engineOf(t).stringLists.clear();
  return kContinue;
}

int op_listCount(ScriptThread& t) {
  // An unknown key counts 0 strings.
  t.push(engineOf(t).stringLists.count(t.pop()));
  return kContinue;
}

int op_listAppend(ScriptThread& t) {
  const uint32_t textAddress = t.pop();
  const uint32_t key = t.pop();
  // The first append to a key creates its list.
  engineOf(t).stringLists.append(key, t.string(textAddress));
  return kContinue;
}

// Pops index, key and destination. On success the string is copied with its terminator,
// text->size() + 1 bytes; on kNoKey or kNoIndex the destination is not touched.
int op_listGet(ScriptThread& t) {
  const uint32_t index = t.pop();
  const uint32_t key = t.pop();
  const uint32_t destAddress = t.pop();
  const std::string* text = nullptr;
  const uint32_t result = engineOf(t).stringLists.get(key, index, text);
  if (result == 0) {
    uint8_t* dest = t.access(destAddress, static_cast<uint32_t>(text->size() + 1));
    std::memcpy(dest, text->c_str(), text->size() + 1);
  }
  t.push(result);
  return kContinue;
}

}  // namespace orv
