// Saves survive the engine being killed at any moment, and a write that cannot finish never
// replaces the old file. Each case forks a child that runs the engine's save code on the
// host's files; the parent kills it or waits for it, then reads what is on the disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "system/save_files.h"
#include "system/save_storage.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path makeTempFolder() {
  std::string templ = (fs::temp_directory_path() / "orvcrash-XXXXXX").string();
  if (!mkdtemp(templ.data())) return {};
  return templ;
}

std::optional<Bytes> readHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fillWords(uint8_t* p, size_t n, uint32_t value) {
  for (size_t i = 0; i + 4 <= n; i += 4) std::memcpy(p + i, &value, 4);
}

// The generation every word of the bytes holds, or none when they are not all the same.
std::optional<uint32_t> generationOf(const uint8_t* p, size_t n) {
  uint32_t first;
  std::memcpy(&first, p, 4);
  for (size_t i = 0; i + 4 <= n; i += 4)
    if (std::memcmp(p + i, &first, 4) != 0) return std::nullopt;
  return first;
}

// The child: an engine on the host's files that saves slot 1 and the database in a loop (in
// either order, so kills land in both), each generation writing its number into every word of
// the global and database areas.
[[noreturn]] void saveForever(const fs::path& folder, uint32_t firstGeneration, bool databaseFirst,
                              int ready) {
  FakeBackend backend(withHostFiles());
  Engine engine(backend.platform());
  engine.setHostFolder(folder);
  engine.saveStorage.note = [](const std::string&) {};
  for (uint32_t g = firstGeneration;; ++g) {
    fillWords(engine.memory.area(), engine.memory.areaSize(), g);
    fillWords(engine.database.area(), GlobalDatabase::kAreaSize, g);
    auto saveSlot = [&] {
      const Bytes save = buildSaveFile(
          backend.clock.localTime(), "crash",
          std::span<const uint8_t>(engine.memory.area(), engine.memory.areaSize()), true);
      if (!engine.saveStorage.writeSave(*engine.files, 1, save)) _exit(3);
    };
    auto saveDatabase = [&] {
      const Bytes image =
          engine.database.buildImage(std::span<const uint8_t, 1024>(engine.memory.area(), 1024));
      if (engine.saveStorage.saveDatabase(*engine.files, image, g & 0xFFFF) !=
          SaveStorage::DatabaseSave::kWritten)
        _exit(4);
    };
    if (databaseFirst) saveDatabase();
    saveSlot();
    if (!databaseFirst) saveDatabase();
    // The parent's random delay starts once one whole round is on disc, so even a slow
    // (sanitized, loaded) machine gets its kills in the middle of later writes.
    if (ready >= 0) {
      const char one = 1;
      if (write(ready, &one, 1) != 1) _exit(5);
      close(ready);
      ready = -1;
    }
  }
}

// Checks that every file in the folder is whole and loadable, and that none written before has
// gone; returns the generation of the save file (0 when there is none yet).
uint32_t checkFolder(const fs::path& folder, uint32_t lastGeneration, std::set<std::string>& seen) {
  uint32_t saveGeneration = 0;
  for (const char* name : {"Orv0001.cad", kDatabaseFileName, kDatabaseBackupName}) {
    if (fs::exists(folder / name))
      seen.insert(name);
    else
      EXPECT_FALSE(seen.count(name)) << name << " was there and has gone";
  }
  if (std::optional<Bytes> save = readHost(folder / "Orv0001.cad")) {
    Bytes data;
    EXPECT_EQ(checkSaveFile(*save, 65536, true, &data), kSaveUsable);
    if (data.size() != 65536) return lastGeneration;
    std::optional<uint32_t> g = generationOf(data.data(), data.size());
    EXPECT_TRUE(g) << "a save file mixes two generations";
    if (g) {
      EXPECT_GE(*g, lastGeneration);
      saveGeneration = *g;
    }
  }
  for (const char* name : {kDatabaseFileName, kDatabaseBackupName}) {
    std::optional<Bytes> file = readHost(folder / name);
    if (!file) continue;
    std::string why;
    std::optional<GlobalDatabase::Image> image = decodeDatabaseFile(*file, &why);
    EXPECT_TRUE(image) << name << ": " << why;
    if (!image) continue;
    std::optional<uint32_t> area = generationOf(image->area.data(), image->area.size());
    std::optional<uint32_t> global = generationOf(image->global.data(), image->global.size());
    EXPECT_TRUE(area && global && *area == *global) << name << " mixes two generations";
  }
  return saveGeneration;
}

TEST(SaveCrash, KilledSaversLeaveTheOldOrTheNewFileWhole) {
  const fs::path folder = makeTempFolder();
  ASSERT_FALSE(folder.empty());
  std::mt19937 rng(12345);
  uint32_t last = 0;
  int killedWhileRunning = 0;
  std::set<std::string> seen;
  constexpr int kRounds = 80;
  for (int round = 0; round < kRounds; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeEnds[0]);
      saveForever(folder, static_cast<uint32_t>(round + 1) * 100000u, round % 2 == 1, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    char one = 0;
    const bool roundDone = read(pipeEnds[0], &one, 1) == 1;
    close(pipeEnds[0]);
    EXPECT_TRUE(roundDone) << "the saver ended before its first round";
    usleep(static_cast<useconds_t>(2000 + rng() % 150000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      ++killedWhileRunning;
    else
      ADD_FAILURE() << "the saver ended by itself with status " << status;
    last = checkFolder(folder, last, seen);
    if (HasFailure()) break;
  }
  EXPECT_EQ(killedWhileRunning, kRounds);
  EXPECT_GT(last, 0u);  // saves were made at all
  EXPECT_EQ(seen.size(), 3u);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// A file size limit makes the write stop short: the old file stays and the temporary one goes.
TEST(SaveCrash, AShortWriteNeverReplacesTheOldFile) {
  const fs::path folder = makeTempFolder();
  ASSERT_FALSE(folder.empty());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FakeBackend backend(withHostFiles());
    Engine engine(backend.platform());
    engine.setHostFolder(folder);
    const Bytes small = buildSaveFile({}, "old", Bytes(4096, 1), true);
    if (!engine.saveStorage.writeSave(*engine.files, 1, small)) _exit(10);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Bytes large = buildSaveFile({}, "new", Bytes(65536, 2), true);
    _exit(engine.saveStorage.writeSave(*engine.files, 1, large) ? 11 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the first write failed; 11: the short one succeeded";
  EXPECT_EQ(readHost(folder / "Orv0001.cad"), buildSaveFile({}, "old", Bytes(4096, 1), true));
  EXPECT_FALSE(fs::exists(folder / "Orv0001.cad.orvtmp"));
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace orv::test
