#pragma once
// A fresh engine on the fake platform with its own temporary data folder, and helpers to
// assemble and run programs in it.
//
// Every program assembled here is also disassembled and assembled again; the test fails if
// the bytes differ, so every test program doubles as a round-trip case.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/runner.h"
#include "script/script_thread.h"

namespace orv::test {

class ScriptFixture : public ::testing::Test {
 protected:
  ScriptFixture();
  ~ScriptFixture() override;

  // Assembles (UTF-8 source) or fails the test.
  std::vector<uint8_t> assembleOrFail(std::string_view source);
  // Assembles and starts the program in a new thread with the start thread's sizes.
  ScriptThread& load(std::string_view source, uint32_t operands = 4096, uint32_t code = 0x20000,
                     uint32_t stack = 0x20000);
  RunOutcome run(ScriptThread& t, uint64_t budget = 1000000) { return runThread(t, budget); }
  // Loads and runs; returns the outcome.
  RunOutcome runSource(std::string_view source) { return run(load(source)); }
  // The values pushed and not popped, oldest first (from slot 0 up to the operand index).
  std::vector<int32_t> operands(const ScriptThread& t) const;
  int32_t top(const ScriptThread& t) const;

  // The last box shown, and its text in UTF-8.
  const RecordedBox& lastBox() const;
  std::string lastBoxText() const;
  // The error log's bytes, or "<none>" when there is none.
  std::string errorLog() const;

  FakeBackend backend{withHostFiles()};
  Engine engine{backend.platform()};
  std::filesystem::path dataFolder;
};

// Shift-JIS bytes of a UTF-8 literal.
std::string sjis(std::string_view utf8);

}  // namespace orv::test
