/*
 * Implements the two lookup stores behind the keyed table instructions. Record tables sit in a map
 * from id to a table holding its record size and its records in insertion order, and keys are
 * found by linear search. The instructions call recordSize first, to learn whether the table
 * exists and how many bytes to read, then call store, erase or find. String lists map a 32-bit key
 * to a vector of strings, created on the first append.
 */
#include "system/keyed_tables.h"

#include <algorithm>

namespace orv {

uint32_t KeyedRecordTables::create(int32_t recordSize, uint32_t& id) {
  // A refused create leaves both id and nextId_ unchanged.
  if (recordSize < 2) return kRecordTooSmall;
  id = nextId_++;
  tables_[id] = Table{static_cast<uint32_t>(recordSize), {}};
  return 0;
}

uint32_t KeyedRecordTables::remove(uint32_t id) { return tables_.erase(id) ? 0 : kNoTable; }

int64_t KeyedRecordTables::recordSize(uint32_t id) const {
  auto it = tables_.find(id);
  return it == tables_.end() ? -1 : int64_t{it->second.recordSize};
}

uint32_t KeyedRecordTables::store(uint32_t id, std::string_view key,
                                  std::span<const uint8_t> data) {
  auto it = tables_.find(id);
  if (it == tables_.end()) return kNoTable;
  Table& t = it->second;
  // Data is cut or zero-padded to exactly recordSize. For example, a 3-byte span stored in a
  // 4-byte table gives those 3 bytes plus one zero.
  std::vector<uint8_t> bytes(data.begin(),
                             data.begin() + std::min<size_t>(data.size(), t.recordSize));
  bytes.resize(t.recordSize);
  // Replacing an existing key keeps the record's place in insertion order.
  for (Record& r : t.records) {
    if (r.key == key) {
      r.data = std::move(bytes);
      return 0;
    }
  }
  t.records.push_back({std::string(key), std::move(bytes)});
  return 0;
}

uint32_t KeyedRecordTables::erase(uint32_t id, std::string_view key) {
  auto it = tables_.find(id);
  if (it == tables_.end()) return kNoTable;
  auto& records = it->second.records;
  auto r =
      std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.key == key; });
  if (r == records.end()) return kNoKey;
  records.erase(r);
  return 0;
}

uint32_t KeyedRecordTables::find(uint32_t id, const std::string_view* key, uint32_t index,
                                 const std::vector<uint8_t>*& found) const {
  found = nullptr;
  auto it = tables_.find(id);
  if (it == tables_.end()) return kNoTable;
  const auto& records = it->second.records;
  if (key) {
    // The loop does not stop at a match, but store never appends a second record under an existing
    // key, so at most one matches.
    for (const Record& r : records)
      if (r.key == *key) found = &r.data;
  } else if (index < records.size()) {
    found = &records[index].data;
  }
  // kNoKey covers both an unmatched key and an index past the last record.
  return found ? 0 : kNoKey;
}

void KeyedRecordTables::reset() {
  tables_.clear();
  nextId_ = 0;
}

uint32_t KeyedStringLists::count(uint32_t key) const {
  auto it = lists_.find(key);
  return it == lists_.end() ? 0 : static_cast<uint32_t>(it->second.size());
}

void KeyedStringLists::append(uint32_t key, std::string_view text) {
  lists_[key].emplace_back(text);
}

uint32_t KeyedStringLists::get(uint32_t key, uint32_t index, const std::string*& out) const {
  auto it = lists_.find(key);
  if (it == lists_.end()) return kNoKey;
  if (index >= it->second.size()) return kNoIndex;
  // out points into the list itself, so it stays valid only until that list changes.
  out = &it->second[index];
  return 0;
}

}  // namespace orv
