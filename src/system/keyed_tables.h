#pragma once
// Keyed record tables and keyed string lists: the two engine-wide lookup stores scripts keep
// between threads. Both are emptied at every start and restart of the script machine.
//
// Results are the script's result codes: 0 success, 0x8000000x for what was not found.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Tables of fixed-size records, each record a key (compared byte for byte) and record-size
// bytes of data; records keep their insertion order. Ids count up from 0 in creation order and
// are not reused until the next reset.
class KeyedRecordTables {
 public:
  static constexpr uint32_t kRecordTooSmall = 0x80000001u;
  static constexpr uint32_t kNoTable = 0x80000002u;
  static constexpr uint32_t kNoKey = 0x80000003u;

  // kRecordTooSmall when the record size is below 2; else 0 and the new table's id.
  uint32_t create(int32_t recordSize, uint32_t& id);
  uint32_t remove(uint32_t id);
  // The record size of a table, or -1 when there is no such table.
  int64_t recordSize(uint32_t id) const;
  // Replaces the data of an existing key, else appends a record. data holds record-size bytes.
  uint32_t store(uint32_t id, std::string_view key, std::span<const uint8_t> data);
  uint32_t erase(uint32_t id, std::string_view key);
  // The data of the record with that key, or of the index-th record when there is no key.
  // Sets found to null when nothing matched.
  uint32_t find(uint32_t id, const std::string_view* key, uint32_t index,
                const std::vector<uint8_t>*& found) const;
  void reset();
  size_t tableCount() const { return tables_.size(); }

 private:
  struct Record {
    std::string key;
    std::vector<uint8_t> data;
  };
  struct Table {
    uint32_t recordSize;
    std::vector<Record> records;
  };
  std::map<uint32_t, Table> tables_;
  uint32_t nextId_ = 0;
};

// Ordered lists of strings under 32-bit keys.
class KeyedStringLists {
 public:
  static constexpr uint32_t kNoKey = 0x80000001u;
  static constexpr uint32_t kNoIndex = 0x80000002u;

  void clear() { lists_.clear(); }
  uint32_t count(uint32_t key) const;
  void append(uint32_t key, std::string_view text);
  // 0 and the string; kNoKey or kNoIndex (out untouched).
  uint32_t get(uint32_t key, uint32_t index, const std::string*& out) const;

 private:
  std::map<uint32_t, std::vector<std::string>> lists_;
};

}  // namespace orv
