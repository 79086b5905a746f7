#pragma once
// An engine on the fake platform with one script thread, for calling graphics instructions
// directly: push the operands, call the handler, read the stack and the error box.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv::test {

class GfxFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kStackBase = 0x10000000;  // script address of the stack area

  GfxFixture() {
    dataFolder = std::filesystem::temp_directory_path() /
                 ("orv_gfx_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dataFolder);
    engine.setHostFolder(dataFolder);
  }
  ~GfxFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(dataFolder, ec);
  }

  // Pushes the operands in order and runs $90 `op`; true when it completed without an error.
  bool call(uint8_t op, std::initializer_list<uint32_t> operands, int* completion = nullptr) {
    for (uint32_t v : operands) thread.push(v);
    try {
      const int c = graphicsGroup().dispatch[op](thread);
      if (completion) *completion = c;
      return true;
    } catch (const ScriptAbort&) {
      return false;
    }
  }
  // The last error box's text in UTF-8 (the thread context comes first).
  std::string lastError() const {
    const auto& boxes = backend.prompts.boxes();
    return boxes.empty() ? std::string() : cp932ToUtf8(boxes.back().box.text);
  }
  uint8_t* stack(uint32_t offset = 0) { return thread.stackArea() + offset; }

  FakeBackend backend{withHostFiles()};
  Engine engine{backend.platform()};
  ScriptThread thread{engine, 2, 256, 0x100, 0x10000};
  std::filesystem::path dataFolder;
};

}  // namespace orv::test
