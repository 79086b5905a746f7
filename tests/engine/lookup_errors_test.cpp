// What the player is told when a main-thread lookup cannot go on: the lookup comes back with a
// status, and the instruction layer turns it into the engine's own box (or a silent abort).

#include "engine/engine.h"
#include "files/archive.h"
#include "platform/fake/fake_files.h"
#include "script/errors.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

class LookupErrors : public ScriptFixture {
 protected:
  LookupErrors() {
    drives->setDrive('Q', DriveType::CdRom, true);
    files->createFolder("C:\\game");
    lookup->setProgramFolder("C:\\game");
    lookup->setDataFolder(std::nullopt);
    engine.files = lookup;
  }

  std::shared_ptr<FakeFileSystem> files = std::make_shared<FakeFileSystem>();
  std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
  std::shared_ptr<FileLookup> lookup = std::make_shared<FileLookup>(files, drives);
};

TEST_F(LookupErrors, EachFailedSearchShowsItsNoticeOrAbortsSilently) {
  struct Case {
    const char* source;
    const char* boxText;  // UTF-8; null: no box at all
  };
  const Case cases[] = {
      {"push 0x100\n str arc\n str name\n fread\n arc: db \"system.arc\", 0\n"
       "name: db \"none.dat\", 0\n",
       "指定されたファイル [ system.arc : none.dat ] は存在しません"},
      {"push 0x100\n push 0\n str name\n fread\n name: db \"none.dat\", 0\n",
       "指定されたファイル [ none.dat ] は存在しません"},
      {"push 0x100\n str arc\n str name\n push 0\n push 4\n freadrange\n"
       "arc: db \"system.arc\", 0\n name: db \"sixteen_chars.dt\", 0\n",
       "指定されたファイル名 [ sixteen_chars.dt ] は15文字を超えています"},
  };
  for (const Case& c : cases) {
    backend.prompts.clear();
    RunOutcome r = runSource(c.source);
    EXPECT_TRUE(r.aborted) << c.source;
    ASSERT_EQ(backend.prompts.boxes().size(), 1u) << c.source;
    EXPECT_EQ(backend.prompts.boxes()[0].box.title, "Error!!");
    EXPECT_EQ(lastBoxText(), c.boxText);
  }
}

TEST_F(LookupErrors, GivingUpOnTheDiscAbortsWithoutAnErrorBox) {
  files->addFile("Q:\\mark", "");
  ASSERT_EQ(lookup->findDisc(engine.lookupPrompts(), "mark", "t", "x", false), 1);
  backend.prompts.queueAnswers("cancel,yes");
  RunOutcome r = runSource("push 0x100\n push 0\n str name\n fread\n name: db \"gone.dat\", 0\n");
  EXPECT_TRUE(r.aborted);
  ASSERT_EQ(backend.prompts.boxes().size(), 2u);  // the disc prompt and "abort?", nothing more
  EXPECT_EQ(backend.prompts.boxes()[1].box.buttons, BoxButtons::YesNo);
}

}  // namespace
}  // namespace orv::test
