#pragma once
// Text tests on a fresh engine: the fonts come from the installed IPA faces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "graphics/gfx_fixture.h"
#include "text/text_layout.h"
#include "text/text_system.h"

namespace orv::test {

class TextFixture : public GfxFixture {
 protected:
  TextSystem& ts() { return *engine.text; }
  // A setting of font number 0.
  FontSetting& font(int32_t size, int32_t width = 100, bool bold = false) {
    const uint32_t id = ts().registerFontNumber(0, size, width, bold);
    EXPECT_FALSE(isFontError(id)) << std::hex << id;
    return *ts().font(id);
  }
  // Runs a handler of a group with the operands pushed in order; true without an error.
  bool run(const InstructionGroup& group, uint8_t op, std::initializer_list<uint32_t> operands) {
    for (uint32_t v : operands) thread.push(v);
    try {
      group.dispatch[op](thread);
      return true;
    } catch (const ScriptAbort&) {
      return false;
    }
  }
  // Puts a CP932 string (written in UTF-8) into the stack area at `offset`; its address.
  uint32_t text(uint32_t offset, const std::string& utf8) {
    const std::string s = utf8ToCp932(utf8);
    std::memcpy(stack(offset), s.c_str(), s.size() + 1);
    return kStackBase + offset;
  }
  uint32_t bytes(uint32_t offset, const std::string& raw) {
    std::memcpy(stack(offset), raw.c_str(), raw.size() + 1);
    return kStackBase + offset;
  }
};

}  // namespace orv::test
