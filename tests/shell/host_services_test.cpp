/*
 * Tests host services outside the script machine, each against fakes or a private temporary
 * folder. A LoaderThread takes file and sound requests; each step serves at most one of each and
 * fills in their results, and extra queues only get a turn when its own file list is empty. A
 * UnixInstanceChannel lets the first process claim a socket in a folder, so a later one can hand
 * it a path. PosixProcessLauncher starts a program by its exact path and sees named locks.
 * Command-line parsing, the scripted-input parser and the shell's handling of a handed-over
 * archive path are also covered.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "files/file_lookup.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_window.h"
#include "platform/fake/scripted_input.h"
#include "platform/posix/posix_host.h"
#include "shell/loader_thread.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

std::shared_ptr<FileLookup> fakeLookup(std::shared_ptr<FakeFileSystem>& fs) {
  fs = std::make_shared<FakeFileSystem>();
  fs->addFile("C:\\game\\a.bin", "hello");
  fs->addFile("C:\\game\\big.bin", std::string(100, 'x'));
  auto lookup = std::make_shared<FileLookup>(fs, std::make_shared<FakeDrives>());
  lookup->setProgramFolder("C:\\game\\");
  lookup->setDataFolder(std::nullopt);
  return lookup;
}

// The first step serves a.bin (5 bytes) and sound slot 0, so it returns 2. The missing file and
// the sounds after slot 0 stay untouched until later steps. Sound results start at 0xFFFFFFFF.
// Loader codes 0 and 20 map to 0, 14 to 0x80000001, and 3 to 0x8FFFFFFF, as does a loader that
// throws.
TEST(LoaderThread, ServesOneFileAndOneSoundPerRoundInOrder) {
  std::shared_ptr<FakeFileSystem> fs;
  FakeClock clock;
  LoaderThread loader(fakeLookup(fs), clock);
  auto a = std::make_shared<FileLoad>(64);
  auto missing = std::make_shared<FileLoad>(64);
  auto tooBig = std::make_shared<FileLoad>(10);
  loader.requestFile(a, std::nullopt, "a.bin");
  loader.requestFile(missing, std::nullopt, "none.bin");
  loader.requestFile(tooBig, std::nullopt, "big.bin");
  std::vector<int> codes = {0, 20, 14, 3};
  std::vector<std::shared_ptr<SoundLoad>> sounds;
  for (size_t i = 0; i < codes.size() + 1; ++i) {
    sounds.push_back(std::make_shared<SoundLoad>());
    sounds.back()->slot = static_cast<int32_t>(i);
    loader.requestSound(sounds.back());
  }
  loader.setSoundLoader([&](const SoundLoad& s) -> int {
    if (s.slot == 4) throw std::runtime_error("broken");
    return codes[static_cast<size_t>(s.slot)];
  });

  EXPECT_EQ(loader.step(), 2);
  EXPECT_TRUE(a->done);
  EXPECT_EQ(a->result, 5);
  EXPECT_EQ(std::string(a->bytes.begin(), a->bytes.end()), "hello");
  EXPECT_FALSE(missing->done);
  EXPECT_EQ(sounds[0]->result, 0u);
  EXPECT_EQ(sounds[1]->result, 0xFFFFFFFFu);  // not served yet
  while (loader.step()) {
  }
  // A missing file and a 100-byte file sent to a load built with 10 both end with -1.
  EXPECT_EQ(missing->result, -1);
  EXPECT_EQ(tooBig->result, -1);
  std::vector<uint32_t> results;
  for (auto& s : sounds) results.push_back(s->result);
  EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0x80000001u, 0x8FFFFFFFu, 0x8FFFFFFFu}));
}

// The first step serves only the loader's own request. The next two steps each take one request
// from the extra server. The fourth finds nothing and returns 0.
TEST(LoaderThread, OtherQueuesTakeTheFileTurnOnlyWhenItsOwnListIsEmpty) {
  std::shared_ptr<FakeFileSystem> fs;
  FakeClock clock;
  LoaderThread loader(fakeLookup(fs), clock);
  int extraWaiting = 2, extraServed = 0;
  loader.setExtraFileServer([&] {
    if (extraWaiting == 0) return false;
    --extraWaiting;
    ++extraServed;
    return true;
  });
  auto a = std::make_shared<FileLoad>(64);
  loader.requestFile(a, std::nullopt, "a.bin");
  EXPECT_EQ(loader.step(), 1);  // its own request first, alone in the file turn
  EXPECT_TRUE(a->done);
  EXPECT_EQ(extraServed, 0);
  EXPECT_EQ(loader.step(), 1);
  EXPECT_EQ(loader.step(), 1);
  EXPECT_EQ(loader.step(), 0);
  EXPECT_EQ(extraServed, 2);
}

// Once cancelled is cancelled, only the dropped request and kept stay queued, hence a count of 2.
// Draining the queue must still deliver kept's 5 bytes.
TEST(LoaderThread, AWaitThatGoesAwayLeavesNothingToWriteIntoFreedMemory) {
  std::shared_ptr<FakeFileSystem> fs;
  FakeClock clock;
  LoaderThread loader(fakeLookup(fs), clock);
  auto kept = std::make_shared<FileLoad>(64);
  {
    auto dropped = std::make_shared<FileLoad>(64);
    auto cancelled = std::make_shared<FileLoad>(64);
    loader.requestFile(dropped, std::nullopt, "a.bin");    // in service next
    loader.requestFile(cancelled, std::nullopt, "a.bin");  // still queued
    loader.cancel(cancelled.get());
  }  // the waits let go of their loads
  loader.requestFile(kept, std::nullopt, "a.bin");
  EXPECT_EQ(loader.pending(), 2u);
  while (loader.step()) {
  }
  EXPECT_EQ(kept->result, 5);
}

// With the worker running, the test polls for up to about 10 seconds. A request made after stop is
// discarded, and stop may be called twice.
TEST(LoaderThread, TheWorkerServesAndStopDiscardsTheRest) {
  std::shared_ptr<FakeFileSystem> fs;
  FakeClock clock;
  LoaderThread loader(fakeLookup(fs), clock);
  loader.start();
  auto a = std::make_shared<FileLoad>(64);
  loader.requestFile(a, std::nullopt, "a.bin");
  for (int i = 0; i < 10000 && !a->done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(a->result, 5);
  loader.stop();
  loader.requestFile(std::make_shared<FileLoad>(64), std::nullopt, "a.bin");
  loader.stop();
  EXPECT_EQ(loader.pending(), 0u);
}

// mkdtemp replaces the XXXXXX with a unique folder name, and the destructor removes the folder
// with everything left in it.
class TempFolder {
 public:
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "orvshell-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Paths arrive in the order they were handed over. An empty path still arrives, which only raises
// the window. receive returns nothing once the queue is empty.
TEST(InstanceChannel, ASecondInstanceHandsItsPathToTheFirst) {
  TempFolder dir;
  UnixInstanceChannel first(dir.path), second(dir.path);
  EXPECT_EQ(first.claim(), InstanceChannel::Claim::kFirst);
  EXPECT_EQ(second.claim(), InstanceChannel::Claim::kAlreadyRunning);
  EXPECT_FALSE(first.receive());
  EXPECT_TRUE(second.handOver("C:\\games\\data.arc"));
  EXPECT_TRUE(second.handOver(""));  // only "come forward"
  EXPECT_EQ(first.receive(), std::optional<std::string>("C:\\games\\data.arc"));
  EXPECT_EQ(first.receive(), std::optional<std::string>(""));
  EXPECT_FALSE(first.receive());
}

// The socket file must carry no permission bits for group or others. A raw client then sends 300
// bytes with no NUL, and receive drops them.
TEST(InstanceChannel, TextsWithoutATerminatorInTheirFirst260BytesAreDropped) {
  TempFolder dir;
  UnixInstanceChannel first(dir.path);
  ASSERT_EQ(first.claim(), InstanceChannel::Claim::kFirst);
  struct stat st;
  ASSERT_EQ(stat((dir.path / "instance.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // closed to other users
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, (dir.path / "instance.sock").c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string noTerminator(300, 'x');
  ASSERT_EQ(send(fd, noTerminator.data(), noTerminator.size(), 0), 300);
  close(fd);
  EXPECT_FALSE(first.receive());
}

// Both scripts just create their marker file. "wrong" appears only if the path is split at its
// blank, and "x" only if the "; touch x" in the name is run by a shell. A program that does not
// exist cannot be started.
TEST(ProcessLauncher, StartsExactlyTheProgramNamedEvenWithBlanksInItsPath) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path / "Program Files");
  const auto write = [](const std::filesystem::path& p, const std::string& marker) {
    std::ofstream(p) << "#!/bin/sh\ntouch \"" << marker << "\"\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  };
  // A program named like the first word of the path must not be the one started.
  write(dir.path / "Program", (dir.path / "wrong").string());
  write(dir.path / "Program Files" / "setup; touch x", (dir.path / "right").string());
  PosixProcessLauncher launcher(dir.path);
  auto p = launcher.start(dir.path / "Program Files" / "setup; touch x", {});
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->waitEnded(10000));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "right"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "wrong"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "Program Files" / "x"));
  EXPECT_FALSE(launcher.start(dir.path / "missing", {}));
}

// The lock counts as held only while the NamedLock object lives.
TEST(ProcessLauncher, SeesALockHeldByAnother) {
  TempFolder dir;
  PosixProcessLauncher launcher(dir.path);
  EXPECT_FALSE(launcher.lockHeld("Uninstaller"));
  {
    NamedLock lock(dir.path, "Uninstaller");
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(launcher.lockHeld("Uninstaller"));
  }
  EXPECT_FALSE(launcher.lockHeld("Uninstaller"));
}

class CommandLineTest : public ScriptFixture {
 protected:
  // The identity converter passed in parse leaves each argument as written.
  CommandLineTest() {
    fs = std::make_shared<FakeFileSystem>();
    fs->addFile("C:\\games\\one\\system.arc", "x");
    fs->addFile("C:\\games\\other.arc", "x");
    engine.files = std::make_shared<FileLookup>(fs, std::make_shared<FakeDrives>());
  }
  CommandLine parse(std::vector<std::string> args) {
    return parseCommandLine(engine, args, [](const std::string& a) { return a; });
  }
  std::shared_ptr<FakeFileSystem> fs;
};

// A folder argument becomes the data folder with a trailing backslash and keeps system.arc. A file
// argument splits into its folder and its name. No argument, ".", or a path that does not exist
// leaves no data folder and the default archive.
TEST_F(CommandLineTest, AFolderAFileOrNothing) {
  CommandLine c = parse({"C:\\games\\one"});
  EXPECT_EQ(c.dataFolder, std::optional<std::string>("C:\\games\\one\\"));
  EXPECT_EQ(c.archive, "system.arc");
  c = parse({"C:\\games\\other.arc"});
  EXPECT_EQ(c.dataFolder, std::optional<std::string>("C:\\games\\"));
  EXPECT_EQ(c.archive, "other.arc");
  for (auto args : {std::vector<std::string>{}, {"."}, {"C:\\nothing"}}) {
    c = parse(args);
    EXPECT_FALSE(c.dataFolder);
    EXPECT_EQ(c.archive, "system.arc");
    EXPECT_FALSE(c.launcher);
  }
}

// Launcher mode needs that exact text, final period included, as the second argument.
TEST_F(CommandLineTest, LauncherModeNeedsExactlyTheFlagAsSecondArgument) {
  EXPECT_TRUE(parse({".", "Execute as a launcher."}).launcher);
  EXPECT_FALSE(parse({".", "Execute as a launcher"}).launcher);
  EXPECT_FALSE(parse({"Execute as a launcher."}).launcher);
}

// One "key" line yields both a key-down and a key-up, so four lines make five events. Wheel -120
// lands in the high 16 bits of wParam: 0xFF88 << 16 = 0xFF880000. Blanks around a drop path or
// typed text are trimmed, blanks inside are kept, and an empty compose ends the composition.
TEST(ScriptedInput, ParsesEventsAndRefusesBadLines) {
  std::vector<ScriptedInput> in;
  std::string error;
  ASSERT_TRUE(
      parseScriptedInput("# comment\n3 key 13\n5 lbuttondown 10 20\n6 wheel -120\n"
                         "7 msg 0x9000 1 2\n",
                         in, &error))
      << error;
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in[0].frame, 3u);
  EXPECT_EQ(in[0].message.message, kWmKeyDown);
  EXPECT_EQ(in[1].message.message, kWmKeyUp);
  EXPECT_EQ(in[2].message.lParam, packPoint(10, 20));
  EXPECT_EQ(in[3].message.wParam, 0xFF880000u);
  EXPECT_EQ(in[4].message.message, 0x9000u);
  EXPECT_FALSE(parseScriptedInput("1 key\n", in, &error));
  EXPECT_EQ(error, "line 1: unknown event 'key' or wrong number of arguments");
  EXPECT_FALSE(parseScriptedInput("x close\n", in, &error));
  in.clear();
  ASSERT_TRUE(parseScriptedInput("9 drop  /tmp/a b.sav \n", in, &error)) << error;
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].frame, 9u);
  EXPECT_EQ(in[0].message.message, kWmDropFiles);
  EXPECT_EQ(in[0].message.text, "/tmp/a b.sav");
  EXPECT_FALSE(parseScriptedInput("9 drop\n", in, &error));
  EXPECT_EQ(error, "line 1: expected FRAME drop PATH");
  in.clear();
  ASSERT_TRUE(parseScriptedInput("4 compose にほん\n4 compose\n5 type 日本 語 \n", in, &error))
      << error;
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].message.message, kWmTextEditing);
  EXPECT_EQ(in[0].message.text, "にほん");
  EXPECT_EQ(in[1].message.text, "");  // the composition ended
  EXPECT_EQ(in[2].message.message, kWmTextInput);
  EXPECT_EQ(in[2].message.text, "日本 語");
  EXPECT_FALSE(parseScriptedInput("5 type\n", in, &error));
  EXPECT_EQ(error, "line 1: expected FRAME type TEXT");
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

class SecondInstance : public ScriptFixture {
 protected:
  // Dispatches window messages until none is left, so anything handed over through the channel has
  // been handled.
  void pumpAll(Shell& shell) {
    while (shell.pumpOneMessage()) {
    }
  }
  TempFolder dir;
  FakeEventSource& source = backend.events;
  FakeMainWindow& window = backend.window;
  FakeProcessLauncher& launcher = backend.launcher;
};

// A second engine that finds the claim taken hands its data folder plus archive name,
// "C:\games\other.arc", to the first and stops before making a window. Pumping raises the first
// window and queues event {16, 0, 0}. Once acceptDrops is set, the path can be taken. A run with
// no argument only raises the window again.
TEST_F(SecondInstance, HandsAnArchivePathOverAndOtherwiseOnlyRaisesTheWindow) {
  UnixInstanceChannel first(dir.path);
  ASSERT_EQ(first.claim(), InstanceChannel::Claim::kFirst);
  backend.platform().instance = &first;
  Shell shell(engine);
  ASSERT_TRUE(shell.createMainWindow());

  // A second engine program started with an archive file.
  FakeBackend otherBackend;
  Engine other(otherBackend.platform());
  auto fs = std::make_shared<FakeFileSystem>();
  other.files = std::make_shared<FileLookup>(fs, std::make_shared<FakeDrives>());
  UnixInstanceChannel secondChannel(dir.path);
  FakeMainWindow& otherWindow = otherBackend.window;
  otherBackend.platform().instance = &secondChannel;
  CommandLine withArchive;
  withArchive.dataFolder = "C:\\games\\";
  withArchive.archive = "other.arc";
  EXPECT_TRUE(runEngineProgram(other, withArchive).secondInstance);
  EXPECT_FALSE(otherWindow.exists());  // it never made a window of its own

  pumpAll(shell);
  EXPECT_EQ(window.raised(), 1);
  EngineEvent e;
  ASSERT_TRUE(engine.shell.events.take(e));
  EXPECT_EQ(e, (EngineEvent{16, 0, 0}));
  engine.shell.acceptDrops = true;
  std::string path;
  ASSERT_TRUE(engine.shell.takeReceivedPath(path));
  EXPECT_EQ(path, "C:\\games\\other.arc");

  // Started with no argument: the window comes forward, nothing is queued.
  UnixInstanceChannel thirdChannel(dir.path);
  otherBackend.platform().instance = &thirdChannel;
  EXPECT_TRUE(runEngineProgram(other, CommandLine{}).secondInstance);
  pumpAll(shell);
  EXPECT_EQ(window.raised(), 2);
  EXPECT_FALSE(engine.shell.events.take(e));
}

}  // namespace
}  // namespace orv::test
