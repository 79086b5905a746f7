// How long a save holds the frame loop: a script thread runs the save instruction (slot file)
// or the database save (Orv.gdb, encoded and with its backup), from the call until the file
// is flushed and renamed into place, against a plain unflushed write of the same bytes to the
// same folder. Wall-clock time: the flush waits for the disk, not the processor.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "script/assembler.h"
#include "script/program_image.h"
#include "script/runner.h"
#include "system/save_files.h"
#include "system/save_storage.h"

namespace {

namespace fs = std::filesystem;

// An engine on the fake backend with host files in a fresh temporary folder. Its global memory and
// database are filled with patterned bytes so the saves have data to encode. One instance is
// shared by all four benchmarks through rig().
struct SaveRig {
  SaveRig() {
    std::string templ = (fs::temp_directory_path() / "orvbench-XXXXXX").string();
    // mkdtemp replaces the X's inside templ, so templ then names the created folder; on failure
    // the folder stays empty.
    folder = mkdtemp(templ.data()) ? fs::path(templ) : fs::path();
    engine.setHostFolder(folder);
    for (uint32_t i = 0; i < engine.memory.areaSize(); ++i)
      engine.memory.area()[i] = static_cast<uint8_t>(i % 251 < 40 ? i : 0);
    // Sets every 17th database byte for 4096 entries and leaves the rest as they were.
    for (uint32_t i = 0; i < 4096; ++i) engine.database.area()[i * 17] = static_cast<uint8_t>(i);
    engine.database.setGroup("read", 20000);
  }
  ~SaveRig() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Runs the program once in a fresh thread; false when it failed.
  bool run(const std::vector<uint8_t>& image) {
    std::optional<orv::ProgramImage> parsed = orv::parseProgramImage(image);
    if (!parsed) return false;
    orv::ScriptThread& t = engine.threads.create(256, 0x1000, 0x1000);
    t.loadProgram(parsed->code.data(), parsed->codeLength, "bench._bp");
    const orv::RunOutcome r = orv::runThread(t, 1000);
    // Clears the thread, so each iteration creates a fresh one instead of piling them up.
    engine.threads.removeAll();
    return !r.aborted;
  }
  static std::vector<uint8_t> program(const char* source) { return orv::assemble(source).image; }

  orv::FakeBackend backend{orv::withHostFiles()};
  orv::Engine engine{backend.platform()};
  fs::path folder;
};

SaveRig& rig() {
  static SaveRig r;
  return r;
}

void plainWrite(benchmark::State& state, const fs::path& path, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    // Opens, writes and closes with no flush to the disk, which is the cost the flushed saves are
    // set against; stops at the first failure.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      state.SkipWithError("plain write failed");
      if (f) std::fclose(f);
      break;
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void saveSlotFlushed(benchmark::State& state) {
  SaveRig& r = rig();
  // Pushes 1 and the address of the string "bench", then runs savewrite.
  const std::vector<uint8_t> image =
      SaveRig::program("push 1\nstr c\nsavewrite\nret\nc: db \"bench\", 0\n");
  for (auto _ : state)
    if (!r.run(image)) state.SkipWithError("save failed");
}

void saveSlotPlainWrite(benchmark::State& state) {
  SaveRig& r = rig();
  // The slot file for the same global area and the string "bench", built outside the timing.
  const std::vector<uint8_t> bytes = orv::buildSaveFile(
      {}, "bench", std::span<const uint8_t>(r.engine.memory.area(), r.engine.memory.areaSize()),
      true);
  plainWrite(state, r.folder / "plain.cad", bytes);
}

void saveDatabaseFlushed(benchmark::State& state) {
  SaveRig& r = rig();
  const std::vector<uint8_t> image = SaveRig::program("dbsave\nret\n");
  for (auto _ : state)
    if (!r.run(image)) state.SkipWithError("database save failed");
}

void saveDatabasePlainWrite(benchmark::State& state) {
  SaveRig& r = rig();
  std::vector<uint8_t> encoded;
  const std::vector<uint8_t> image =
      r.engine.database.buildImage(std::span<const uint8_t, 1024>(r.engine.memory.area(), 1024));
  // Saves the database once for real and takes back the encoded bytes it wrote; only those bytes
  // are then timed as a plain write.
  if (r.engine.saveStorage.saveDatabase(*r.engine.files, image, 0, &encoded) !=
      orv::SaveStorage::DatabaseSave::kWritten) {
    state.SkipWithError("database save failed");
    return;
  }
  plainWrite(state, r.folder / "plain.gdb", encoded);
}

// Wall time, because the flush waits on the disk; the names are the ones the save_bench reporter
// looks for.
BENCHMARK(saveSlotFlushed)->Name("save_slot_flushed")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(saveSlotPlainWrite)
    ->Name("save_slot_plain_write")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(saveDatabaseFlushed)
    ->Name("save_database_flushed")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(saveDatabasePlainWrite)
    ->Name("save_database_plain_write")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
