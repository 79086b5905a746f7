// The system group's window, event, random, procedure, title and installer members, run as
// scripts over a shell on the fake platform.

#include <gmock/gmock.h>

#include <cstring>

#include "base/text_encoding.h"
#include "engine/main_loop.h"
#include "platform/fake/fake_window.h"
#include "platform/file_system.h"
#include "shell/shell.h"
#include "sound/sound_control.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

class SystemWindow : public ScriptFixture {
 protected:
  // Every test starts with a main window on the fake platform. A failed creation is recorded, and
  // the test still runs.
  SystemWindow() { EXPECT_TRUE(shell.createMainWindow()); }

  // Runs a script to its end and returns its operand stack. It then removes all threads, so the
  // next script in the same test runs alone.
  std::vector<int32_t> runOk(const std::string& source) {
    ScriptThread& t = load(source);
    RunOutcome r = run(t);
    EXPECT_FALSE(r.aborted) << lastBoxText();
    std::vector<int32_t> out = operands(t);
    engine.threads.removeAll();
    return out;
  }
  // Pumps until no message is left. It returns true only when a QuitMessage is thrown, which is
  // how the close test tells that the window went away.
  bool pumpAll() {
    try {
      while (shell.pumpOneMessage()) {
      }
    } catch (const QuitMessage&) {
      return true;
    }
    return false;
  }
  uint8_t* global(uint32_t offset) { return engine.memory.area() + offset; }

  FakeMainWindow& window = backend.window;
  Shell shell{engine};
};

// The same seed must give the same draws: the second run is compared with the first, element by
// element.
TEST_F(SystemWindow, RandomNumbersFollowTheSeed) {
  const std::vector<int32_t> a = runOk("push 5\nsrand\nrand\nrand\npush 1000\nrandmod\nret\n");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_LE(a[0], 32767);
  EXPECT_GE(a[2], 0);
  EXPECT_LT(a[2], 1000);
  EXPECT_EQ(runOk("push 5\nsrand\nrand\nrand\npush 1000\nrandmod\nret\n"), a);
  // n = 1 always gives 0; n <= 0 gives 0 without drawing.
  EXPECT_THAT(runOk("push 5\nsrand\npush 1\nrandmod\npush -5\nrandmod\npush 0\nrandmod\nret\n"),
              ElementsAre(0, 0, 0));
  // randmod with a negative n must not draw. The rand after it therefore gives the seed's first
  // value, a[0].
  EXPECT_THAT(runOk("push 5\nsrand\npush -5\nrandmod\nrand\nret\n"), ElementsAre(0, a[0]));
}

TEST_F(SystemWindow, ClockIsTheEngineClock) {
  backend.clock.setNow(123456);
  EXPECT_THAT(runOk("clock\nret\n"), ElementsAre(123456));
}

TEST_F(SystemWindow, CursorShapesZeroToFour) {
  runOk("push 4\ncursorshape\nret\n");
  EXPECT_EQ(window.cursorShape(), 4);
  EXPECT_EQ(engine.shell.cursorShape, 4);
  // Both out-of-range shapes abort the script. The shape set before them stays on the window.
  for (int bad : {5, -1}) {
    ScriptThread& t = load("push " + std::to_string(bad) + "\ncursorshape\nret\n");
    ASSERT_TRUE(run(t).aborted);
    EXPECT_THAT(lastBoxText(), EndsWith("指定されたマウスカーソル形状番号 [ " +
                                        std::to_string(bad) + " ] は無効です"));
    engine.threads.removeAll();
  }
  EXPECT_EQ(window.cursorShape(), 4);
}

TEST_F(SystemWindow, ShowHideTitleAndMinimise) {
  window.show(true);
  engine.shell.keys.press('A', 0);
  // Hiding the window also clears the key that was pressed before.
  runOk("push 0\nshowwindow\nstr t\nsettitle\nret\nt: db \"題名\", 0\n");
  EXPECT_FALSE(window.visible());
  EXPECT_EQ(engine.shell.keys.entry('A').down, 0u);  // the key state is cleared
  EXPECT_EQ(window.title(), "題名");
  runOk("push 1\nshowwindow\nret\n");
  EXPECT_TRUE(window.visible());

  // Puts the surface into full screen, so that minimising has a mode to leave and later restore.
  ASSERT_TRUE(engine.surface.setScreenMode(2, 1, true));
  const int modes = window.modeChanges();
  // The script minimises and then runs sys 0x0E, which pushes 1 once the window is minimised.
  EXPECT_THAT(runOk("minimise\nsys 0x0E\nret\n"), ElementsAre(1));
  EXPECT_TRUE(window.minimised());
  EXPECT_EQ(window.modeChanges(), modes + 1);  // the desktop's mode first
  EXPECT_TRUE(engine.surface.fullScreen());    // what activation restores
  EXPECT_TRUE(engine.sound->muted());
}

// The script asks before quitting: with close directly off, its own close request arrives as an
// event it answers; with it on, the window closes.
TEST_F(SystemWindow, CloseRequestTheScriptAnswers) {
  // With close directly off, the request does not quit the loop; it is queued as an event the
  // script can take.
  runOk("push 0\nclosedirectly\nrequestclose\nret\n");
  EXPECT_FALSE(pumpAll());
  EXPECT_TRUE(window.exists());
  // Fills the destination with 0x77, so the test can see which of the 12 bytes the take writes.
  std::memset(global(0x100), 0x77, 12);
  // The first take finds the close event and writes the three words {2, 0, 0}. The second finds
  // the queue empty and pushes 0.
  EXPECT_THAT(runOk("push 0x100\ntakeevent\npush 0x100\ntakeevent\nret\n"), ElementsAre(1, 0));
  uint32_t ev[3];
  std::memcpy(ev, global(0x100), 12);
  EXPECT_THAT(ev, ElementsAre(2u, 0u, 0u));
  // With close directly on, the same request quits the loop, and the window is gone.
  runOk("push 1\nclosedirectly\nrequestclose\nret\n");
  EXPECT_TRUE(pumpAll());
  EXPECT_FALSE(window.exists());
}

TEST_F(SystemWindow, ScriptEventsComeBackFirstInFirstOut) {
  std::memset(global(0x100), 0x77, 24);
  // Each event takes 12 bytes, so 0x10C is right after the first. A script event is written as a
  // first word of 0, then its two values in push order.
  EXPECT_THAT(runOk("push 0x100\ntakeevent\n"  // empty: 0, destination untouched
                    "push 1\npush 2\npostevent\npush 3\npush 4\npostevent\n"
                    "push 0x100\ntakeevent\npush 0x10C\ntakeevent\nret\n"),
              ElementsAre(0, 1, 1));
  uint32_t ev[6];
  std::memcpy(ev, global(0x100), 24);
  EXPECT_THAT(ev, ElementsAre(0u, 1u, 2u, 0u, 3u, 4u));  // value 1 pushed first
  // A bad destination raises and loses no event.
  engine.shell.events.queue(5, 6, 7);
  // Taking into this address aborts the script, and the queued event is still there afterwards.
  ScriptThread& t = load("push 0xFFFFFC\ntakeevent\nret\n");
  EXPECT_TRUE(run(t).aborted);
  EXPECT_EQ(engine.shell.events.size(), 1u);
}

TEST_F(SystemWindow, DroppedFilesInTheEnginesPathForm) {
  const std::filesystem::path host = std::filesystem::canonical(dataFolder) / "セーブ.dat";
  // Sends a drop message with the given text through the shell's own dispatch, as the platform
  // would.
  auto drop = [&](const std::string& text) {
    WindowMessage m;
    m.message = kWmDropFiles;
    m.text = text;
    shell.dispatch(m);
  };
  drop(host.string());  // not accepting: the window is never told
  EXPECT_EQ(engine.shell.events.size(), 0u);
  runOk("push 1\nacceptdrops\nret\n");
  EXPECT_TRUE(window.acceptsDrops());
  drop(host.string());
  EXPECT_THAT(runOk("push 0x100\ndroppedfile\nret\n"), ElementsAre(1));
  // The script must receive the host path in the engine's form, which starts with C:\, byte for
  // byte.
  const std::string expected = *engine.files->files().enginePath(host);
  EXPECT_EQ(expected.rfind("C:\\", 0), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(global(0x100))), expected);
  EngineEvent e;
  ASSERT_TRUE(engine.shell.events.take(e));
  // A drop also queues the event {16, 0, 0} for the script.
  EXPECT_EQ(e, (EngineEvent{16, 0, 0}));
  // A name too long for the script's 260 bytes is not stored cut.
  drop("/" + std::string(300, 'a'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(global(0x100))), expected);
  runOk("push 0\nacceptdrops\nret\n");
  EXPECT_THAT(runOk("push 0x100\ndroppedfile\nret\n"), ElementsAre(0));
}

TEST_F(SystemWindow, ProceduresAnswerThatNoneHasTheId) {
  // The marker shows whether procgetactive writes its destination.
  std::memset(global(0x100), 0x77, 4);
  EXPECT_THAT(runOk("push 1\npush 3\nprocsetactive\npush 0x100\npush 3\nprocgetactive\n"
                    "push 0x100\npush 1\npush 3\nprocpost\nret\n"),
              ElementsAre(0, 0, 0));
  // All three calls push 0, and procgetactive leaves the marker byte as it was.
  EXPECT_EQ(*global(0x100), 0x77);
}

TEST_F(SystemWindow, GameTitleAndInstallerMembers) {
  runOk("push 0x100\ngametitle\nret\n");
  // gametitle writes the title with its terminating zero, so 13 bytes are compared.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(global(0x100)), 13),
            std::string("Quillfeather\0", 13));
  // Both installer members abort. The message names the member as $80 followed by two hex digits,
  // for example $80F0.
  for (int op : {0xF0, 0xFE}) {
    ScriptThread& t = load("sys " + std::to_string(op) + "\nret\n");
    ASSERT_TRUE(run(t).aborted);
    char text[160];
    std::snprintf(text, sizeof text,
                  "インストーラー命令 $80%02X はこのエンジンではまだ使用できません", op);
    EXPECT_THAT(lastBoxText(), EndsWith(text));
    engine.threads.removeAll();
  }
}

}  // namespace
}  // namespace orv::test
