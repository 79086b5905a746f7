/*
 * Gives each script test a fresh engine whose host folder is a temporary directory made with
 * mkdtemp and deleted with its contents when the fixture is destroyed. Source is assembled, then
 * disassembled and reassembled, and the test fails if the two images differ; load then parses the
 * image into a new script thread. The remaining helpers read results back: the operand stack, the
 * last prompt box and the error log in the data folder.
 */
#include "support/script_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/text_encoding.h"
#include "script/assembler.h"
#include "script/errors.h"
#include "script/program_image.h"

namespace orv::test {

ScriptFixture::ScriptFixture() {
  std::string templ = (std::filesystem::temp_directory_path() / "orvtest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of templ's own buffer, so templ holds the created path afterwards;
  // on failure the test is marked failed and the unfilled template is used.
  char* made = mkdtemp(templ.data());
  EXPECT_NE(made, nullptr);
  dataFolder = templ;
  engine.setHostFolder(dataFolder);
}

ScriptFixture::~ScriptFixture() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if the folder is already gone.
  std::filesystem::remove_all(dataFolder, ec);
}

std::vector<uint8_t> ScriptFixture::assembleOrFail(std::string_view source) {
  AssemblyResult r = assemble(source, "test");
  EXPECT_TRUE(r.ok) << r.error;
  // A failed assembly returns an empty image and skips the round trip.
  if (!r.ok) return {};
  DisassemblyResult d = disassemble(r.image);
  EXPECT_TRUE(d.ok) << d.error;
  AssemblyResult again = assemble(d.text, "disassembly");
  EXPECT_TRUE(again.ok) << again.error << "\n" << d.text;
  EXPECT_EQ(again.image, r.image) << "disassembly does not assemble to the same bytes:\n" << d.text;
  return r.image;
}

ScriptThread& ScriptFixture::load(std::string_view source, uint32_t operands, uint32_t code,
                                  uint32_t stack) {
  std::vector<uint8_t> image = assembleOrFail(source);
  std::optional<ProgramImage> parsed = parseProgramImage(image);
  ScriptThread& t = engine.threads.create(operands, code, stack);
  // If the image does not parse, the thread is still created and returned, with no program loaded.
  if (parsed) t.loadProgram(parsed->code.data(), parsed->codeLength, "test._bp");
  return t;
}

std::vector<int32_t> ScriptFixture::operands(const ScriptThread& t) const {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < t.operandIndex(); ++i)
    out.push_back(static_cast<int32_t>(t.operandSlot(i)));
  return out;
}

int32_t ScriptFixture::top(const ScriptThread& t) const {
  // At operand index 0 this reads the last slot, capacity - 1 (4095 with the default 4096), so the
  // stack is read as if it wraps.
  uint32_t i = t.operandIndex() == 0 ? t.operandCapacity() - 1 : t.operandIndex() - 1;
  return static_cast<int32_t>(t.operandSlot(i));
}

const RecordedBox& ScriptFixture::lastBox() const {
  // The static empty box gives callers a valid reference after the failure is recorded.
  static const RecordedBox none{};
  if (backend.prompts.boxes().empty()) {
    ADD_FAILURE() << "no box was shown";
    return none;
  }
  return backend.prompts.boxes().back();
}

std::string ScriptFixture::lastBoxText() const { return cp932ToUtf8(lastBox().box.text); }

std::string ScriptFixture::errorLog() const {
  std::ifstream in(dataFolder / kErrorLogName, std::ios::binary);
  if (!in) return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sjis(std::string_view utf8) { return utf8ToCp932(utf8); }

}  // namespace orv::test
