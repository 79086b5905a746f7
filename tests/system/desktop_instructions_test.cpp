// External programs and the file dialog, run as scripts over a shell on the fake platform.

#include <gmock/gmock.h>

#include <cstring>

#include "base/text_encoding.h"
#include "platform/fake/fake_window.h"
#include "platform/file_system.h"
#include "shell/shell.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// Creates the main window through a Shell before each test. runOk removes all threads after the
// run, so the next program starts alone.
class Desktop : public ScriptFixture {
 protected:
  Desktop() { EXPECT_TRUE(shell.createMainWindow()); }

  std::vector<int32_t> runOk(const std::string& source) {
    ScriptThread& t = load(source);
    RunOutcome r = run(t);
    EXPECT_FALSE(r.aborted) << lastBoxText();
    std::vector<int32_t> out = operands(t);
    engine.threads.removeAll();
    return out;
  }
  std::string globalString(uint32_t offset) {
    return std::string(reinterpret_cast<char*>(engine.memory.area() + offset));
  }
  // Canonical, so it matches the paths the engine resolves from relative names, such as "helper"
  // in the data folder.
  std::filesystem::path folder() { return std::filesystem::canonical(dataFolder); }

  FakeProcessLauncher& launcher = backend.launcher;
  Shell shell{engine};
};

TEST_F(Desktop, RunProgramWaitsOrAsksToRetry) {
  launcher.startable.insert(folder() / "helper");
  EXPECT_THAT(runOk("push 0\nstr p\npush 0\npush 0\nrunprogram\n"
                    "push 0\nstr p\npush 0\nrununinstaller\nret\np: db \"helper\", 0\n"),
              ElementsAre(1, 1));
  EXPECT_EQ(launcher.started.size(), 2u);
  EXPECT_TRUE(backend.window.visible());  // shown again after the wait
  // A program that cannot start: the notice offers a retry; Cancel then Yes gives up.
  backend.prompts.queueAnswers("cancel,yes");
  EXPECT_THAT(runOk("push 0\nstr p\nstr n\npush 0\nrunprogram\nret\n"
                    "p: db \"missing\", 0\nn: db \"ディスクを入れてください\", 0\n"),
              ElementsAre(0));
  ASSERT_EQ(backend.prompts.boxes().size(), 2u);
  // The first box shows the script's own notice text, converted from CP932.
  EXPECT_EQ(cp932ToUtf8(backend.prompts.boxes()[0].box.text), "ディスクを入れてください");
  EXPECT_EQ(lastBoxText(), "中止しますか？");
}

TEST_F(Desktop, ProgramAtExitEndsTheEngine) {
  ScriptThread& t = load(
      "str f\nstr p\npush 0\nprogramatexit\nret\n"
      "p: db \"uninst\", 0\nf: db \"C:\\\\tmp\", 0\n");
  // programatexit records the program and folder, destroys the window and ends the run with kQuit.
  EXPECT_EQ(run(t).completion, kQuit);
  ASSERT_TRUE(engine.shell.programAtExit.has_value());
  EXPECT_EQ(engine.shell.programAtExit->program, "uninst");
  EXPECT_EQ(engine.shell.programAtExit->folder, "C:\\tmp");
  EXPECT_FALSE(engine.shell.programAtExit->notice.has_value());
  EXPECT_FALSE(backend.window.exists());
  engine.threads.removeAll();
  for (const char* op : {"programatexit", "rununinstaller"}) {
    SCOPED_TRACE(op);
    // A 0 file name raises for both instructions.
    ScriptThread& bad = load(std::string("push 0\npush 0\npush 0\n") + op + "\nret\n");
    ASSERT_TRUE(run(bad).aborted);
    EXPECT_THAT(lastBoxText(),
                EndsWith("外部プログラムのファイル名にNULLポインタが指定されました"));
    engine.threads.removeAll();
  }
}

TEST_F(Desktop, OpenGoesToTheDesktopOpener) {
  EXPECT_THAT(runOk("str a\ndesktopopen\nstr f\ndesktopopen\nret\n"
                    "a: db \"https://example.org/a b\", 0\nf: db \"readme.txt\", 0\n"),
              ElementsAre(1, 1));
  EXPECT_THAT(launcher.opened,
              ElementsAre("https://example.org/a b", (folder() / "readme.txt").string()));
  launcher.openSucceeds = false;
  EXPECT_THAT(runOk("str a\ndesktopopen\nret\na: db \"mailto:x@example.org\", 0\n"),
              ElementsAre(0));
}

TEST_F(Desktop, FileDialogAnsweredInAdvance) {
  const std::filesystem::path chosen = folder() / "save01.dat";
  backend.prompts.queueFileAnswer(chosen);
  backend.prompts.queueAnswers("cancel");
  // The operands are the destination address, filter name, extension, title and folder, followed
  // by the flags pushed last. With flags 1 the dialog is a save dialog.
  const std::string call = "push 0x100\nstr name\nstr ext\nstr title\nstr dir\npush ";
  const std::string data =
      "\nfiledialog\nret\nname: db \"セーブ\", 0\next: db \"dat\", 0\n"
      "title: db \"保存\", 0\ndir: db \"save\", 0\n";
  // Fills the destination with 'x', so a missing terminator or a skipped clear would show.
  std::memset(engine.memory.area() + 0x100, 'x', 300);
  EXPECT_THAT(runOk(call + "1" + data), ElementsAre(0));
  EXPECT_EQ(globalString(0x100), *engine.files->files().enginePath(chosen));
  ASSERT_EQ(backend.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& r = backend.prompts.fileDialogs()[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(cp932ToUtf8(r.title), "保存");
  EXPECT_EQ(cp932ToUtf8(r.filterName), "セーブ");
  EXPECT_EQ(r.extension, "dat");
  EXPECT_EQ(r.folder, folder() / "save");
  // Cancelled: -1 and the destination cleared; flags 2: nothing shown, 4.
  EXPECT_THAT(runOk(call + "0" + data), ElementsAre(-1));
  EXPECT_EQ(globalString(0x100), "");
  std::memset(engine.memory.area() + 0x100, 'x', 300);
  // Flags 2 give 4 and clear the destination without recording a dialog, so the count stays 2.
  EXPECT_THAT(runOk(call + "2" + data), ElementsAre(4));
  EXPECT_EQ(globalString(0x100), "");
  EXPECT_EQ(backend.prompts.fileDialogs().size(), 2u);
  // Nothing answered in advance: cancelled, never blocking.
  EXPECT_THAT(runOk(call + "0" + data), ElementsAre(-1));
  // A destination without 260 bytes raises before anything is shown.
  ScriptThread& t = load("push 0xFFFF00\npush 0\npush 0\npush 0\npush 0\npush 0\nfiledialog\n");
  EXPECT_TRUE(run(t).aborted);
  EXPECT_EQ(backend.prompts.fileDialogs().size(), 3u);
}

TEST_F(Desktop, FileDialogRefusesAPathThatDoesNotFit) {
  // A chosen path longer than the destination can hold gives -1 and an empty string.
  backend.prompts.queueFileAnswer(folder() / std::string(280, 'a'));
  EXPECT_THAT(runOk("push 0x100\npush 0\npush 0\npush 0\npush 0\npush 0\nfiledialog\nret\n"),
              ElementsAre(-1));
  EXPECT_EQ(globalString(0x100), "");
}

}  // namespace
}  // namespace orv::test
