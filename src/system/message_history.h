#pragma once
// The message history: the backlog of shown text, newest first, kept up to a script-set
// maximum. Message windows and the history instructions add to it; scripts read entries back
// in the fixed record layout below and draw the backlog themselves.
//
// Record layout (little-endian, in script memory): 0 kind; 64 values 0-7; 160 archive name;
// 192 file name; 224 speaker's name (32 bytes each, zero-terminated, empty = none); 256
// message (256 bytes); in the long form 512 the reading list (512 bytes). Every other byte is 0.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

namespace orv {

struct HistoryEntry {
  int32_t kind = 0;
  std::array<int32_t, 8> values{};
  // Shift-JIS texts.
  std::optional<std::string> archive;
  std::optional<std::string> file;
  std::optional<std::string> name;
  std::string message;
  std::optional<std::string> reading;  // pronunciation notes for ruby text
};

class MessageHistory {
 public:
  // Longest texts, in bytes, without the terminator.
  static constexpr size_t kNameLimit = 31;  // archive, file and speaker's name
  static constexpr size_t kMessageLimit = 255;
  static constexpr size_t kReadingLimit = 511;
  static constexpr size_t kRecordSize = 512;
  static constexpr size_t kLongRecordSize = 1024;

  // The field that failed a check, in checking order.
  enum class Field : uint8_t { kNone, kArchive, kFile, kName, kMessage, kReading };

  // Deletes every entry and sets the maximum (a negative one keeps nothing, as 0 does).
  void reset(int32_t maximum);
  int32_t maximum() const { return maximum_; }
  size_t count() const { return entries_.size(); }

  // Checks the lengths in the order archive, file, name, message, reading list; the first
  // text too long is returned and nothing is stored. Otherwise the entry becomes the newest,
  // and the oldest goes when the maximum is passed.
  Field add(HistoryEntry entry);
  // Index 0 is the newest; null past the last.
  const HistoryEntry* entry(size_t index) const;

  // Writes an entry as a record of kRecordSize or kLongRecordSize bytes (the span's size),
  // all unused bytes zero. False, writing nothing, when the index is past the last entry.
  bool writeRecord(size_t index, std::span<uint8_t> record) const;
  // Reads a long-form record: an empty archive, file, name or reading list is none. Texts not
  // terminated within their field count as too long: their field is returned.
  static Field readRecord(std::span<const uint8_t, kLongRecordSize> record, HistoryEntry& out);

 private:
  std::deque<HistoryEntry> entries_;  // newest first
  int32_t maximum_ = 0;
};

}  // namespace orv
