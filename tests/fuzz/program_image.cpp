// Runs arbitrary bytes as a program for a bounded number of instructions, and checks that the
// disassembly of any image assembles back to the same bytes.

#include "script/program_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/assembler.h"
#include "script/runner.h"

namespace {

const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "orvfuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    return std::filesystem::path(templ);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  orv::parseProgramImage(bytes);

  if (size > orv::kLoadBufferSize - 8) return 0;
  // The bytes as code behind a plain header.
  std::vector<uint8_t> image(8 + size);
  uint32_t h = 8, l = static_cast<uint32_t>(size);
  std::memcpy(image.data(), &h, 4);
  std::memcpy(image.data() + 4, &l, 4);
  if (size) std::memcpy(image.data() + 8, data, size);

  orv::DisassemblyResult d = orv::disassemble(image);
  if (!d.ok) std::abort();
  orv::AssemblyResult again = orv::assemble(d.text);
  if (!again.ok || again.image != image) {
    std::fprintf(stderr, "round trip failed: %s\n%s\n", again.error.c_str(), d.text.c_str());
    std::abort();
  }

  orv::FakeBackend backend;
  orv::Engine engine(backend.platform());
  engine.dataFolder = scratchFolder();
  // Small areas, so the bytes reach their ends quickly.
  orv::ScriptThread& t = engine.threads.create(64, static_cast<uint32_t>(size) + 16, 256);
  t.loadProgram(data, static_cast<uint32_t>(size), "fuzz._bp");
  for (int slice = 0; slice < 50; ++slice) {
    orv::RunOutcome r = orv::runThread(t, 400);
    if (r.aborted || r.completion == 4) break;
  }
  return 0;
}
