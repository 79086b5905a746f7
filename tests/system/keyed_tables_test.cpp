// Keyed record tables and keyed string lists, run as scripts: results, order, and what bad
// operands do.

#include <gmock/gmock.h>

#include <cstring>

#include "engine/main_loop.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs script sources through the script fixture and reads the engine's memory area directly, so a
// test can check what instructions wrote at fixed addresses.
class KeyedTables : public ScriptFixture {
 protected:
  // Copies n raw bytes from offset, terminators included, so a stored string can be compared
  // together with its trailing zero.
  std::string global(uint32_t offset, size_t n) {
    return std::string(reinterpret_cast<const char*>(engine.memory.area()) + offset, n);
  }
  // Reads a 32-bit word in host byte order through memcpy, which also works at addresses that are
  // not 4-aligned.
  uint32_t word(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, engine.memory.area() + offset, 4);
    return v;
  }
};

// The operands are dest, table, key and index for tablefind, and table, key and data for
// tablestore; a null key makes tablefind look up by index. The results 0x80000001 (bad record
// size), 0x80000002 (no such table) and 0x80000003 (no such record) are pushed as results, and
// none of them aborts the script.
TEST_F(KeyedTables, RecordsKeepFirstInsertionOrderAndReplaceByKey) {
  ScriptThread& t = load(R"(
    push 0x100            ; id destination
    push 4                ; record size
    tablecreate           ; -> 0, id 0 at 0x100
    push 0x104
    push 1
    tablecreate           ; -> 0x80000001: records need 2 bytes
    push 0x104
    push 2
    tablecreate           ; -> 0, id 1 (ids count on)
    push 0x11223344
    push 0x200
    store.w
    push 0x55667788
    push 0x204
    store.w
    push 0x0A0B0C0D
    push 0x208
    store.w
    push 0
    str ka
    push 0x200
    tablestore            ; ka = 11223344
    push 0
    str kb
    push 0x204
    tablestore            ; kb = 55667788
    push 0
    str ka
    push 0x208
    tablestore            ; ka replaced by 0A0B0C0D, keeps its place
    push 0x300
    push 0
    push 0
    push 0
    tablefind             ; index 0 -> ka's new data
    push 0x304
    push 0
    push 0
    push 1
    tablefind             ; index 1 -> kb
    push 0x308
    push 0
    push 0
    push 2
    tablefind             ; index 2 -> 0x80000003
    push 0x30C
    push 0
    str kb
    push 0
    tablefind             ; by key (index ignored)
    push 0
    str kc
    tableerase            ; -> 0x80000003
    push 0
    str ka
    tableerase            ; -> 0
    push 0x310
    push 0
    push 0
    push 0
    tablefind             ; kb is first now
    push 5
    push 0
    push 0x200
    tablestore            ; -> 0x80000002
    push 0x314
    push 7
    push 0
    push 0
    tablefind             ; -> 0x80000002
    push 0
    tabledelete           ; -> 0
    push 0
    tabledelete           ; -> 0x80000002
    push 0x108
    push 3
    tablecreate           ; -> 0, id 2: ids are not reused
    ret
ka: db "ka", 0
kb: db "kb", 0
kc: db "kc", 0
)");
  ASSERT_FALSE(run(t).aborted);
  // There are eighteen results, one per reporting instruction: three creates, three stores, four
  // finds and two erases, then a find, a store, a find, two deletes and a create.
  EXPECT_THAT(operands(t),
              ElementsAre(0, int32_t(0x80000001), 0, 0, 0, 0, 0, 0, int32_t(0x80000003), 0,
                          int32_t(0x80000003), 0, 0, int32_t(0x80000002), int32_t(0x80000002), 0,
                          int32_t(0x80000002), 0));
  // The refused size-1 create used no id, and deleted table 0 is not handed out again, so the ids
  // read 0, 1 and 2.
  EXPECT_EQ(word(0x100), 0u);
  EXPECT_EQ(word(0x104), 1u);
  EXPECT_EQ(word(0x108), 2u);
  // Index 0 still yields ka after its data was replaced, so a replaced key keeps its first
  // position.
  EXPECT_EQ(word(0x300), 0x0A0B0C0Du);
  EXPECT_EQ(word(0x304), 0x55667788u);
  EXPECT_EQ(word(0x308), 0u);  // not found: untouched
  EXPECT_EQ(word(0x30C), 0x55667788u);
  EXPECT_EQ(word(0x310), 0x55667788u);
}

// A table with no records fails a lookup by index 0 with the not-found code instead of aborting.
TEST_F(KeyedTables, EmptyTableByIndexIsNotFound) {
  ScriptThread& t = load(R"(
    push 0x100
    push 8
    tablecreate
    push 0x200
    push 0
    push 0
    push 0
    tablefind
    ret
)");
  ASSERT_FALSE(run(t).aborted);
  EXPECT_THAT(operands(t), ElementsAre(0, int32_t(0x80000003)));
}

// Key 7 holds the list. List codes differ from table codes: 0x80000001 means an unknown key, and
// 0x80000002 means an index at or past the count.
TEST_F(KeyedTables, StringListsCountAppendAndIndex) {
  ScriptThread& t = load(R"(
    push 7
    listcount             ; 0: no such key
    push 7
    str a
    listappend
    push 7
    str b
    listappend
    push 7
    listcount             ; 2
    push 0x100
    push 7
    push 1
    listget               ; 0, "second" at 0x100
    push 0x200
    push 7
    push 2
    listget               ; 0x80000002: index = count, destination untouched
    push 0x200
    push 8
    push 0
    listget               ; 0x80000001: no such key
    listsclear
    push 7
    listcount             ; 0
    ret
a: db "first", 0
b: db "second", 0
)");
  ASSERT_FALSE(run(t).aborted);
  EXPECT_THAT(operands(t), ElementsAre(0, 2, 0, int32_t(0x80000002), int32_t(0x80000001), 0));
  // listget copies the string with its terminator: six letters plus a zero make seven bytes.
  EXPECT_EQ(global(0x100, 7), std::string("second\0", 7));
  // Both failed reads leave 0x200 at its initial zero.
  EXPECT_EQ(global(0x200, 1), std::string(1, '\0'));
}

// resetEngineState drops every table and list and restarts id numbering, so the next create gets 0
// again even though ids 0 and 1 were used before.
TEST_F(KeyedTables, RestartEmptiesBothStoresAndStartsIdsAgain) {
  uint32_t id = 0;
  engine.recordTables.create(4, id);
  engine.recordTables.create(4, id);
  engine.stringLists.append(1, "x");
  resetEngineState(engine);
  EXPECT_EQ(engine.recordTables.tableCount(), 0u);
  EXPECT_EQ(engine.stringLists.count(1), 0u);
  engine.recordTables.create(4, id);
  EXPECT_EQ(id, 0u);
}

// Addresses that do not hold what the instruction needs raise, and a table is not created
// when its id cannot be written.
TEST_F(KeyedTables, BadOperandsRaiseWithoutSideEffects) {
  // Each case is a whole script that must abort on an operand address that cannot hold what the
  // instruction reads or writes.
  struct Case {
    const char* name;
    const char* source;
  } cases[] = {
      {"id to null", "push 0\npush 4\ntablecreate\nret\n"},
      {"data past the area end",
       "push 0x100\npush 64\ntablecreate\npush 0\nstr k\npush 0xFFFFF0\ntablestore\nret\n"
       "k: db \"k\", 0\n"},
      {"key at null", "push 0x100\npush 4\ntablecreate\npush 0\npush 0\ntableerase\nret\n"},
      {"string to null",
       "push 1\nstr k\nlistappend\npush 0\npush 1\npush 0\nlistget\nret\nk: db \"k\", 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset before each case keeps the tables and lists of an earlier case out of the next
    // one.
    resetEngineState(engine);
    ScriptThread& t = load(c.source);
    EXPECT_TRUE(run(t).aborted);
    // The aborted thread is removed so the next load starts without it.
    engine.threads.removeAll();
  }
  // This repeats the null-id case on its own, to check that the abort left no table behind.
  resetEngineState(engine);
  ScriptThread& t = load("push 0\npush 4\ntablecreate\nret\n");
  EXPECT_TRUE(run(t).aborted);
  EXPECT_EQ(engine.recordTables.tableCount(), 0u);
}

}  // namespace
}  // namespace orv::test
