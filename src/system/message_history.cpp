/*
 * Keeps the backlog in a deque, newest at the front, and converts entries to and from the fixed
 * records in script memory. add and readRecord apply the same length checks in the same order and
 * return the first failing field. writeRecord zero-fills the record, then copies each field at its
 * offset, so terminators and padding are all zero. The offsets and field sizes below follow the
 * record layout in the header.
 */
#include "system/message_history.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr size_t kKindAt = 0, kValuesAt = 64, kArchiveAt = 160, kFileAt = 192, kNameAt = 224,
                 kMessageAt = 256, kReadingAt = 512;
// Each field size is one byte above its text limit, leaving room for the terminator: 32 against
// kNameLimit 31.
constexpr size_t kNameField = 32, kMessageField = 256, kReadingField = 512;

bool tooLong(const std::optional<std::string>& text, size_t limit) {
  return text && text->size() > limit;
}

// Copies the text without its terminator; the zero-filled record and the length checks leave a
// zero byte after it.
void put(std::span<uint8_t> record, size_t at, const std::optional<std::string>& text) {
  if (text) std::memcpy(record.data() + at, text->data(), text->size());
}

// The text of a field: its bytes up to the terminator, or none when the field holds none.
std::optional<std::string> field(std::span<const uint8_t> record, size_t at, size_t size) {
  const uint8_t* p = record.data() + at;
  const void* end = std::memchr(p, 0, size);
  // A field without a zero byte yields all of its bytes, e.g. 32 for a name. That exceeds
  // kNameLimit 31, so the later check fails on it.
  if (!end) return std::string(reinterpret_cast<const char*>(p), size);  // caught as too long
  return std::string(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
}

// An empty text becomes none.
std::optional<std::string> noneIfEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

void MessageHistory::reset(int32_t maximum) {
  entries_.clear();
  // A negative maximum is clamped to 0.
  maximum_ = std::max(maximum, 0);
}

MessageHistory::Field MessageHistory::add(HistoryEntry entry) {
  if (tooLong(entry.archive, kNameLimit)) return Field::kArchive;
  if (tooLong(entry.file, kNameLimit)) return Field::kFile;
  if (tooLong(entry.name, kNameLimit)) return Field::kName;
  if (entry.message.size() > kMessageLimit) return Field::kMessage;
  if (tooLong(entry.reading, kReadingLimit)) return Field::kReading;
  entries_.push_front(std::move(entry));
  while (entries_.size() > static_cast<size_t>(maximum_)) entries_.pop_back();
  return Field::kNone;
}

const HistoryEntry* MessageHistory::entry(size_t index) const {
  return index < entries_.size() ? &entries_[index] : nullptr;
}

bool MessageHistory::writeRecord(size_t index, std::span<uint8_t> record) const {
  const HistoryEntry* e = entry(index);
  if (!e) return false;
  std::fill(record.begin(), record.end(), uint8_t{0});
  // kind and the values are copied in host byte order; the 32 bytes at kValuesAt are the eight
  // int32 values.
  std::memcpy(record.data() + kKindAt, &e->kind, 4);
  std::memcpy(record.data() + kValuesAt, e->values.data(), 32);
  put(record, kArchiveAt, e->archive);
  put(record, kFileAt, e->file);
  put(record, kNameAt, e->name);
  put(record, kMessageAt, e->message);
  // Only a long-form span gets the reading list; a 512-byte record ends where that field would
  // begin.
  if (record.size() >= kLongRecordSize) put(record, kReadingAt, e->reading);
  return true;
}

MessageHistory::Field MessageHistory::readRecord(std::span<const uint8_t, kLongRecordSize> record,
                                                 HistoryEntry& out) {
  HistoryEntry e;
  std::memcpy(&e.kind, record.data() + kKindAt, 4);
  std::memcpy(e.values.data(), record.data() + kValuesAt, 32);
  e.archive = noneIfEmpty(field(record, kArchiveAt, kNameField));
  e.file = noneIfEmpty(field(record, kFileAt, kNameField));
  e.name = noneIfEmpty(field(record, kNameAt, kNameField));
  // The message is never none; an empty message stays an empty string.
  e.message = *field(record, kMessageAt, kMessageField);
  e.reading = noneIfEmpty(field(record, kReadingAt, kReadingField));
  if (tooLong(e.archive, kNameLimit)) return Field::kArchive;
  if (tooLong(e.file, kNameLimit)) return Field::kFile;
  if (tooLong(e.name, kNameLimit)) return Field::kName;
  if (e.message.size() > kMessageLimit) return Field::kMessage;
  if (tooLong(e.reading, kReadingLimit)) return Field::kReading;
  out = std::move(e);
  return Field::kNone;
}

}  // namespace orv
