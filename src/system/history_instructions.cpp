// The system group's message history members (0x90-0x97).

#include <optional>
#include <string>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "system/system_ops.h"

namespace orv {

namespace {

using Field = MessageHistory::Field;

// Pops one address: the null address gives no text, and any other address is read as a
// zero-terminated string in script memory.
std::optional<std::string> popOptionalString(ScriptThread& t) {
  const uint32_t address = t.pop();
  if (address == 0) return std::nullopt;
  return std::string(t.string(address));
}

// Raises the error for the field that the history reported. fromRecord picks the wording used when
// the texts came from a record in script memory (op_historyAddLong), rather than from separate
// operands. The limits 31, 255 and 511 are kNameLimit, kMessageLimit and kReadingLimit.
[[noreturn]] void raiseTooLong(ScriptThread& t, Field field, bool fromRecord) {
  switch (field) {
    case Field::kArchive:
      raise_script_error(fromRecord ? sjisf("アーカイブ名が%d文字を超えています", 31)
                                    : sjisf("指定されたアーカイブ名は%d文字を超えています", 31),
                         t);
    case Field::kFile:
      raise_script_error(fromRecord ? sjisf("ファイル名が%d文字を超えています", 31)
                                    : sjisf("指定されたファイル名は%d文字を超えています", 31),
                         t);
    case Field::kName:
      raise_script_error(fromRecord ? sjisf("名前が%d文字を超えています", 31)
                                    : sjisf("指定された名前は%d文字を超えています", 31),
                         t);
    case Field::kMessage:
      raise_script_error(fromRecord ? sjisf("メッセージが%d文字を超えています", 255)
                                    : sjisf("指定されたメッセージは%d文字を超えています", 255),
                         t);
    case Field::kReading:
    case Field::kNone: break;
  }
  // Reached for kReading, and also for kNone, although both callers pass only a failed field.
  raise_script_error(sjisf("読み仮名リストが%d文字を超えています", 511), t);
}

// Shared by the short and the long read. The index is on top, then the destination address. The
// index-th newest entry is written as a record of recordSize bytes, and 1 is pushed on success.
int readEntry(ScriptThread& t, size_t recordSize) {
  const uint32_t index = t.pop();
  const uint32_t address = t.pop();
  const MessageHistory& history = engineOf(t).history;
  // The index is checked before the destination is touched.
  if (index >= history.count())
    raise_script_error(
        sjisf("無効なヒストリインデックス [ %d ] が指定されました", static_cast<int32_t>(index)),
        t);
  // access checks that the whole record lies in script memory before writeRecord zero-fills it.
  uint8_t* dest = t.access(address, static_cast<uint32_t>(recordSize));
  history.writeRecord(index, std::span<uint8_t>(dest, recordSize));
  t.push(1);
  return kContinue;
}

}  // namespace

int op_historyReset(ScriptThread& t) {
  // Deletes every entry; a negative maximum keeps nothing, as 0 does.
  engineOf(t).history.reset(t.popInt());
  return kContinue;
}

int op_historyCount(ScriptThread& t) {
  t.push(static_cast<uint32_t>(engineOf(t).history.count()));
  return kContinue;
}

// Operands are taken top first: message address, name, file, archive, values 7 down to 0, then
// kind. The reading list stays absent. The null check on the message comes only after every
// operand has been popped.
int op_historyAdd(ScriptThread& t) {
  HistoryEntry e;
  const uint32_t messageAddress = t.pop();
  e.name = popOptionalString(t);
  e.file = popOptionalString(t);
  e.archive = popOptionalString(t);
  // Values are filled from index 7 downward, so values[0] is the deepest of the eight on the
  // stack.
  for (int i = 7; i >= 0; --i) e.values[static_cast<size_t>(i)] = t.popInt();
  e.kind = t.popInt();
  if (messageAddress == 0)
    raise_script_error(sjisf("ヒストリに追加するメッセージにNULLポインタが指定されました"), t);
  e.message = std::string(t.string(messageAddress));
  // add stores nothing when a check fails; the first too-long field raises with the operand
  // wording.
  const Field failed = engineOf(t).history.add(std::move(e));
  if (failed != Field::kNone) raiseTooLong(t, failed, false);
  return kContinue;
}

int op_historyRead(ScriptThread& t) { return readEntry(t, MessageHistory::kRecordSize); }

// The operand is the address of a whole long-form record of kLongRecordSize bytes. readRecord
// parses it and checks the lengths, and any failure raises with the record wording.
int op_historyAddLong(ScriptThread& t) {
  const uint8_t* record = t.access(t.pop(), MessageHistory::kLongRecordSize);
  HistoryEntry e;
  Field failed =
      MessageHistory::readRecord(std::span<const uint8_t, MessageHistory::kLongRecordSize>(
                                     record, MessageHistory::kLongRecordSize),
                                 e);
  // Only a record that parsed is passed to add.
  if (failed == Field::kNone) failed = engineOf(t).history.add(std::move(e));
  if (failed != Field::kNone) raiseTooLong(t, failed, true);
  return kContinue;
}

int op_historyReadLong(ScriptThread& t) { return readEntry(t, MessageHistory::kLongRecordSize); }

}  // namespace orv
