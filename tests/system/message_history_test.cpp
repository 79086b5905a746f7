// The message history: its limits, its record layout and its instructions' errors.

#include <gmock/gmock.h>

#include <cstring>

#include "engine/main_loop.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// Builds an entry with only kind and message set; every other field keeps its HistoryEntry
// default.
HistoryEntry entry(int32_t kind, std::string message) {
  HistoryEntry e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

// A fresh history and a negative maximum both store nothing. With maximum 3, the fourth add drops
// the oldest entry, and index 0 is the newest.
TEST(MessageHistoryStore, KeepsTheNewestUpToTheMaximum) {
  MessageHistory h;
  for (int i = 1; i <= 4; ++i) h.add(entry(i, "m"));
  EXPECT_EQ(h.count(), 0u);  // maximum 0 keeps nothing
  h.reset(3);
  // add returns Field::kNone for an accepted entry, even when that entry pushes an old one out.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(h.add(entry(i, "m")), MessageHistory::Field::kNone);
  ASSERT_EQ(h.count(), 3u);
  EXPECT_EQ(h.entry(0)->kind, 4);
  EXPECT_EQ(h.entry(2)->kind, 2);
  EXPECT_EQ(h.entry(3), nullptr);
  h.reset(-1);
  h.add(entry(5, "m"));
  EXPECT_EQ(h.count(), 0u);
}

// Entries are built as {kind, values, archive, file, name, message, reading}. Labels allow 31
// characters, the message 255 and the reading list 511. Fields are checked as archive, file, name,
// message, then reading; add reports the first field over its limit, and a refused entry is not
// stored.
TEST(MessageHistoryStore, LengthLimitsInCheckingOrder) {
  using F = MessageHistory::Field;
  const std::string n31(31, 'a'), n32(32, 'a');
  struct Case {
    const char* what;
    HistoryEntry e;
    F expected;
  } cases[] = {
      {"all at their limits",
       {0, {}, n31, n31, n31, std::string(255, 'm'), std::string(511, 'r')},
       F::kNone},
      {"archive 32", {0, {}, n32, n31, n31, "m", std::nullopt}, F::kArchive},
      {"file 32", {0, {}, std::nullopt, n32, n31, "m", std::nullopt}, F::kFile},
      {"name 32", {0, {}, std::nullopt, std::nullopt, n32, "m", std::nullopt}, F::kName},
      {"message 256",
       {0, {}, std::nullopt, std::nullopt, std::nullopt, std::string(256, 'm'), std::nullopt},
       F::kMessage},
      {"reading 512",
       {0, {}, std::nullopt, std::nullopt, std::nullopt, "m", std::string(512, 'r')},
       F::kReading},
      {"first failure wins",
       {0, {}, std::nullopt, n32, n32, std::string(300, 'm'), std::nullopt},
       F::kFile},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageHistory h;
    h.reset(10);
    EXPECT_EQ(h.add(c.e), c.expected);
    EXPECT_EQ(h.count(), c.expected == F::kNone ? 1u : 0u);
  }
}

// The record layout traced here: kind at byte 0, eight int32 values at 64, then archive at 160,
// file at 192 and name at 224 (32 bytes each), the message at 256, and the reading list from 512
// to the end of the 1024 bytes.
TEST(MessageHistoryStore, RecordLayoutAndLongFormClearedWhole) {
  MessageHistory h;
  h.reset(2);
  HistoryEntry full{7, {1, 2, 3, 4, 5, 6, 7, 8}, "arc", "file", "name", "text", "ruby"};
  h.add(full);
  h.add(entry(9, "plain"));  // newest, without a reading list
  // The 0xEE fill makes any byte the write leaves alone visible.
  std::vector<uint8_t> record(1024, 0xEE);
  // Index 1 is the older, full entry, because index 0 is the newest add.
  ASSERT_TRUE(h.writeRecord(1, record));
  int32_t values[8];
  std::memcpy(values, record.data() + 64, 32);
  EXPECT_EQ(record[0], 7);
  EXPECT_EQ(values[7], 8);
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 160), "arc");
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 192), "file");
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 224), "name");
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 256), "text");
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 512), "ruby");
  // A later long read of an entry without a reading list leaves no reading of another entry.
  ASSERT_TRUE(h.writeRecord(0, record));
  // All 512 reading bytes are zero, so the earlier ruby text was cleared, not left behind.
  EXPECT_EQ(std::count(record.begin() + 512, record.end(), 0), 512);
  // Bytes 4 to 255 are all zero for the plain entry, 252 bytes in all: it has no values and no
  // labels.
  EXPECT_EQ(std::count(record.begin() + 4, record.begin() + 256, 0), 252);
  // Index 2 is past the two kept entries, so it is refused.
  EXPECT_FALSE(h.writeRecord(2, record));
}

class HistoryInstructions : public ScriptFixture {
 protected:
  uint8_t* global(uint32_t offset) { return engine.memory.area() + offset; }
  // A history add of a message with these archive, file and name labels (0 for none).
  static std::string addSource(const std::string& archive, const std::string& file,
                               const std::string& name) {
    // After histreset sets the maximum to 10, the script pushes kind 3, the eight values 10 to 17,
    // the three label operands and the message. s31 and s32 are labels of 31 and 32 letters.
    return "push 10\nhistreset\npush 3\npush 10\npush 11\npush 12\npush 13\npush 14\npush 15\n"
           "push 16\npush 17\n" +
           archive + "\n" + file + "\n" + name + "\nstr msg\nhistadd\nret\n" +
           "msg: db \"hello\", 0\n"
           "s31: db \"" +
           std::string(31, 'a') +
           "\", 0\n"
           "s32: db \"" +
           std::string(32, 'a') + "\", 0\n";
  }
};

// Four adds into a maximum of 3 drop kind 1. histread writes the same record layout, so the kind
// sits at the destination and the message 0x100 bytes on, and each read reports 1.
TEST_F(HistoryInstructions, PagingNewestFirst) {
  ScriptThread& s = load(R"(
    push 3
    histreset
    push 1
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    str m1
    histadd
    push 2
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    str m2
    histadd
    push 3
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    str m3
    histadd
    push 4
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    push 0
    str m4
    histadd
    histcount             ; 3
    push 0x1000
    push 0
    histread              ; newest: kind 4
    push 0x1400
    push 2
    histread              ; oldest kept: kind 2
    ret
m1: db "one", 0
m2: db "two", 0
m3: db "three", 0
m4: db "four", 0
)");
  ASSERT_FALSE(run(s).aborted);
  EXPECT_THAT(operands(s), ElementsAre(3, 1, 1));
  EXPECT_EQ(*global(0x1000), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(global(0x1100)), "four");
  EXPECT_EQ(*global(0x1400), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(global(0x1500)), "two");
}

// A null message field means the script must finish and store one entry. Otherwise it must abort
// with a box ending in that text and store nothing.
TEST_F(HistoryInstructions, AddChecksLengthsAndRequiresAMessage) {
  struct Case {
    const char* what;
    std::string source;
    const char* message;  // none: accepted
  } cases[] = {
      {"31 accepted", addSource("str s31", "str s31", "str s31"), nullptr},
      {"none accepted", addSource("push 0", "push 0", "push 0"), nullptr},
      {"archive 32", addSource("str s32", "push 0", "push 0"),
       "指定されたアーカイブ名は31文字を超えています"},
      {"file 32", addSource("push 0", "str s32", "push 0"),
       "指定されたファイル名は31文字を超えています"},
      {"name 32 after a good file", addSource("push 0", "str s31", "str s32"),
       "指定された名前は31文字を超えています"},
      {"message null",
       "push 10\nhistreset\npush 0\npush 0\npush 0\npush 0\npush 0\npush 0\npush 0\npush 0\n"
       "push 0\npush 0\npush 0\npush 0\npush 0\nhistadd\nret\n",
       "ヒストリに追加するメッセージにNULLポインタが指定されました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptThread& t = load(c.source);
    const bool aborted = run(t).aborted;
    EXPECT_EQ(aborted, c.message != nullptr);
    if (c.message) {
      EXPECT_THAT(lastBoxText(), EndsWith(c.message));
    }
    // The history is not reset between cases; the count still stays at 0 or 1, because each source
    // starts with histreset, which clears the entries of the case before.
    ASSERT_EQ(engine.history.count(), c.message ? 0u : 1u);
    if (!c.message) {
      const HistoryEntry& e = *engine.history.entry(0);
      EXPECT_EQ(e.kind, 3);
      EXPECT_EQ(e.values[0], 10);
      EXPECT_EQ(e.values[7], 17);
      EXPECT_EQ(e.message, "hello");
    }
    engine.threads.removeAll();
  }
}

// With only one entry, index 1 is already out of range. Both read forms abort with the index in
// the text and leave the 0x5A fill at the destination.
TEST_F(HistoryInstructions, ReadPastTheLastEntryRaisesAndLeavesTheDestination) {
  engine.history.reset(5);
  engine.history.add(entry(1, "only"));
  for (const char* op : {"histread", "histreadlong"}) {
    SCOPED_TRACE(op);
    std::memset(global(0x2000), 0x5A, 1024);
    ScriptThread& t = load(std::string("push 0x2000\npush 1\n") + op + "\nret\n");
    ASSERT_TRUE(run(t).aborted);
    EXPECT_THAT(lastBoxText(), EndsWith("無効なヒストリインデックス [ 1 ] が指定されました"));
    EXPECT_EQ(*global(0x2000), 0x5A);
    engine.threads.removeAll();
  }
  // A negative index is refused in the same way and shown with its sign.
  ScriptThread& t = load("push 0x2000\npush -1\nhistread\nret\n");
  ASSERT_TRUE(run(t).aborted);
  EXPECT_THAT(lastBoxText(), EndsWith("無効なヒストリインデックス [ -1 ] が指定されました"));
}

// The long-form add reads a record: empty fields are none, fields without a terminator are
// too long, and the message is always taken.
TEST_F(HistoryInstructions, LongFormAddFromRecord) {
  // Each case fills one field of a zeroed record with 'x' to the given length, over a fixed
  // message "said". A field filled to its full width (32, 256 or 512 bytes) has no terminator. 511
  // reading bytes leave the record's last byte zero, so that case is accepted.
  struct Case {
    const char* what;
    size_t field, length;
    const char* message;
  } cases[] = {
      {"empty name is none", 224, 0, nullptr},
      {"archive unterminated", 160, 32, "アーカイブ名が31文字を超えています"},
      {"file unterminated", 192, 32, "ファイル名が31文字を超えています"},
      {"name unterminated", 224, 32, "名前が31文字を超えています"},
      {"message unterminated", 256, 256, "メッセージが255文字を超えています"},
      {"reading unterminated", 512, 512, "読み仮名リストが511文字を超えています"},
      {"reading at its limit", 512, 511, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.history.reset(4);
    uint8_t* record = global(0x3000);
    std::memset(record, 0, 1024);
    std::memcpy(record + 256, "said", 4);
    // With length 0 the field stays all zero and is stored as no value.
    std::memset(record + c.field, 'x', c.length);
    ScriptThread& t = load("push 0x3000\nhistaddlong\npush 0x4000\npush 0\nhistreadlong\nret\n");
    const bool aborted = run(t).aborted;
    EXPECT_EQ(aborted, c.message != nullptr);
    if (c.message) {
      EXPECT_THAT(lastBoxText(), EndsWith(c.message));
      // A refused long add stores nothing.
      EXPECT_EQ(engine.history.count(), 0u);
    } else {
      const HistoryEntry* e = engine.history.entry(0);
      ASSERT_NE(e, nullptr);
      EXPECT_FALSE(e->name.has_value());
      // An accepted record reads back through histreadlong byte for byte, zero padding included.
      EXPECT_EQ(std::memcmp(global(0x4000), record, 1024), 0);
    }
    engine.threads.removeAll();
  }
  // A record that runs past its area is refused before anything is read.
  ScriptThread& t = load("push 0xFFFE00\nhistaddlong\nret\n");
  EXPECT_TRUE(run(t).aborted);
}

// resetEngineState empties the history and sets its maximum back to 0, so later adds keep nothing
// until a new histreset.
TEST_F(HistoryInstructions, RestartDeletesEntriesAndTheMaximum) {
  engine.history.reset(5);
  engine.history.add(entry(1, "a"));
  resetEngineState(engine);
  EXPECT_EQ(engine.history.count(), 0u);
  EXPECT_EQ(engine.history.maximum(), 0);
}

}  // namespace
}  // namespace orv::test
