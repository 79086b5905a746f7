// The program registered to run at exit starts only once this engine has given up its
// single-instance claim, so a program that starts the engine again is not handed over to the
// dying one.

#include <gtest/gtest.h>

#include <fstream>

#include "files/archive.h"
#include "platform/posix/posix_host.h"
#include "script/assembler.h"
#include "shell/startup.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

// At the moment the program would start, this launcher records the path it was asked to start. It
// also records whether anyone still holds "instance.lock" and whether a new channel in the same
// folder can make the first claim.
class ClaimWatcher : public ProcessLauncher {
 public:
  explicit ClaimWatcher(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::unique_ptr<RunningProcess> start(const std::filesystem::path& program,
                                        const std::vector<std::string>&) override {
    started.push_back(program);
    lockFree = !NamedLock::heldByAnyone(folder_, "instance.lock");
    UnixInstanceChannel relaunched(folder_);
    relaunchedFirst = relaunched.claim() == InstanceChannel::Claim::kFirst;
    // Returns a process that reports it has ended at once.
    return std::make_unique<Ended>();
  }
  bool lockHeld(const std::string&) override { return false; }

  std::vector<std::filesystem::path> started;
  bool lockFree = false, relaunchedFirst = false;

 private:
  struct Ended : RunningProcess {
    bool waitEnded(uint32_t) override { return true; }
  };
  std::filesystem::path folder_;
};

// Each test gets its own temporary folder for the instance lock and socket, removed with its
// contents afterwards.
class ProgramAtExit : public ScriptFixture {
 protected:
  ~ProgramAtExit() override { std::filesystem::remove_all(runtime); }
  std::filesystem::path runtime = [] {
    std::string t = (std::filesystem::temp_directory_path() / "orvexit-XXXXXX").string();
    return std::filesystem::path(mkdtemp(t.data()));
  }();
};

// The startup script registers "again" to run at exit, in a system.arc with ipl._bp written to the
// data folder. The program must be started exactly once from the data folder. By then the lock
// must be free, a new claim must succeed, and no socket file may remain.
TEST_F(ProgramAtExit, StartsAfterTheInstanceClaimIsGivenUp) {
  AssemblyResult ipl = assemble("push 0\nstr p\npush 0\nprogramatexit\nret\np: db \"again\", 0\n");
  ASSERT_TRUE(ipl.ok) << ipl.error;
  const std::vector<uint8_t> arc = buildArchive({{"ipl._bp", ipl.image}});
  std::ofstream(dataFolder / "system.arc", std::ios::binary)
      .write(reinterpret_cast<const char*>(arc.data()), std::ssize(arc));

  UnixInstanceChannel channel(runtime);
  backend.platform().instance = &channel;
  auto watcher = std::make_unique<ClaimWatcher>(runtime);
  ClaimWatcher& seen = *watcher;
  backend.launcher.host = std::move(watcher);

  const EngineRunResult r = runEngineProgram(engine, CommandLine{});
  EXPECT_FALSE(r.startupFailed);
  EXPECT_FALSE(r.haltedByError);
  ASSERT_EQ(seen.started.size(), 1u);
  EXPECT_EQ(seen.started[0], std::filesystem::canonical(dataFolder) / "again");
  EXPECT_TRUE(seen.lockFree);
  EXPECT_TRUE(seen.relaunchedFirst);
  EXPECT_FALSE(std::filesystem::exists(runtime / "instance.sock"));
}

}  // namespace
}  // namespace orv::test
