/*
 * Drives the shell's window procedure through a fake backend: each test hands WindowMessage values
 * to Shell::dispatch, then reads the engine events queued, the key table, the input activity count
 * and the fake window's record of clears, presents, placements and mode changes. pumpAll runs
 * queued messages until none remain or the quit message arrives as a thrown QuitMessage. Other
 * tests start external programs with their prompts, run the program at exit, size the
 * launcher-mode window and place the window from the global database file at start-up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <utility>

#include "files/sdc.h"
#include "platform/fake/fake_window.h"
#include "platform/window_messages.h"
#include "shell/shell.h"
#include "support/script_fixture.h"
#include "system/database.h"

namespace orv::test {
namespace {

class WindowProcedure : public ScriptFixture {
 protected:
  // The constructor body runs after every member, shell included, is built, so each test starts
  // with a main window made from engine.
  WindowProcedure() { EXPECT_TRUE(shell.createMainWindow()); }

  // Dispatches at once rather than through the queue, so results can be read right after the call.
  void send(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0) {
    WindowMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    shell.dispatch(m);
  }
  // Pumps everything queued; true when the quit message came.
  bool pumpAll() {
    // The quit message does not come back as a return value: pumpOneMessage throws QuitMessage,
    // and false means the queue ran dry.
    try {
      while (shell.pumpOneMessage()) {
      }
    } catch (const QuitMessage&) {
      return true;
    }
    return false;
  }
  // Drains the engine's event queue, so each call returns only the events since the previous call.
  std::vector<EngineEvent> events() {
    std::vector<EngineEvent> out;
    EngineEvent e;
    while (engine.shell.events.take(e)) out.push_back(e);
    return out;
  }

  FakeEventSource& source = backend.events;
  FakeMainWindow& window = backend.window;
  FakeProcessLauncher& launcher = backend.launcher;
  Shell shell{engine};
};

TEST_F(WindowProcedure, AKeyHeldDownGivesOnePressAndOneEvent) {
  // The two repeats carry a different lParam from this first send and add neither an event nor a
  // press, leaving one event, one activity and one counted press.
  send(kWmKeyDown, 'A');
  send(kWmKeyDown, 'A', 0x40000001);
  send(kWmKeyDown, 'A', 0x40000001);
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{3, 'A', 0}}));
  EXPECT_EQ(engine.shell.inputActivity, 1u);
  EXPECT_EQ(engine.shell.keys.totalPresses('A'), 1u);
  send(kWmKeyUp, 'A');
  EXPECT_EQ(engine.shell.keys.entry('A').down, 0u);
}

TEST_F(WindowProcedure, AWheelTurnCountsAsAPressAndLeavesTheKeyUp) {
  // The wheel delta sits in the high 16 bits of wParam; a positive turn gives code 14 and a
  // negative one code 15, a turn of -240 still giving one event.
  send(kWmMouseWheel, 120u << 16);
  send(kWmMouseWheel, static_cast<uint32_t>(static_cast<uint16_t>(-240)) << 16);
  send(kWmMouseWheel, 0);  // no delta: ignored
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{3, 14, 0}, {3, 15, 0}}));
  EXPECT_EQ(engine.shell.keys.totalPresses(14), 1u);
  // The turn counts a press but never leaves the code held down.
  EXPECT_EQ(engine.shell.keys.entry(14).down, 0u);
  EXPECT_EQ(engine.shell.inputActivity, 2u);
}

TEST_F(WindowProcedure, RightButtonModeOneActsAsTheLeftButton) {
  // In mode 1 the right button reports as the left button's code 1, and code 2 gets no press.
  engine.shell.setRightButtonMode(1);
  send(kWmRButtonDown, 0, packPoint(5, 6));
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{3, 1, 0}}));
  EXPECT_EQ(engine.shell.keys.totalPresses(1), 1u);
  EXPECT_EQ(engine.shell.keys.totalPresses(2), 0u);
  // Reads of the left button see the right one held on the hardware.
  source.setHeld(2, true);
  EXPECT_TRUE(shell.physicalKey(1));
  EXPECT_FALSE(shell.physicalKey(2));
  send(kWmRButtonUp);
  EXPECT_EQ(engine.shell.keys.entry(1).down, 0u);
  // Mode 2 is refused with false.
  EXPECT_FALSE(engine.shell.setRightButtonMode(2));
}

TEST_F(WindowProcedure, ExtraButtonsAreCodesFiveAndSix) {
  // The button number is in the high word of wParam: 1 maps to code 5 and 2 to code 6, and a
  // release touches only its own code.
  send(kWmXButtonDown, 1u << 16);
  send(kWmXButtonDown, 2u << 16);
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{3, 5, 0}, {3, 6, 0}}));
  send(kWmXButtonUp, 1u << 16);
  EXPECT_EQ(engine.shell.keys.entry(5).down, 0u);
  EXPECT_EQ(engine.shell.keys.entry(6).down, 1u);
}

TEST_F(WindowProcedure, AltF4WithCloseDirectlyOffQueuesACloseRequest) {
  // With closeDirectly off, Alt F4 arriving as a system key only queues a close request event, so
  // pumping brings no quit and the window survives.
  engine.shell.closeDirectly = false;
  send(kWmSysKeyDown, kVkF4);
  EXPECT_FALSE(pumpAll());
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{2, 0, 0}}));
  EXPECT_TRUE(window.exists());
  EXPECT_EQ(engine.shell.inputActivity, 2u);  // the system key and the close request
}

TEST_F(WindowProcedure, TheCloseBoxDestroysTheWindowAndQuits) {
  // The close box destroys the window during dispatch itself; the quit message it leaves is then
  // thrown by the pump.
  send(kWmClose);
  EXPECT_FALSE(window.exists());
  EXPECT_FALSE(engine.shell.windowExists);
  EXPECT_TRUE(pumpAll());
}

TEST_F(WindowProcedure, DisplayMessagesRepaintRecentreAndRestoreTheMode) {
  engine.surface.setWindow(&window);
  // Paint: black before the engine runs, the whole screen picture while it runs, only a
  // repaint of what was shown while presentation is held.
  send(kWmPaint);
  // Each pair is (clears, presents) as counted by the fake window.
  EXPECT_EQ(std::make_pair(window.clears(), window.presents()), std::make_pair(1, 0));
  engine.shell.engineRunning = true;
  send(kWmPaint);
  EXPECT_EQ(std::make_pair(window.clears(), window.presents()), std::make_pair(1, 1));
  engine.surface.setPresentationOn(false);
  send(kWmPaint);
  EXPECT_EQ(std::make_pair(window.clears(), window.presents()), std::make_pair(2, 1));

  // A display change re-centres a window, never a full screen.
  send(kWmDisplayChange);
  EXPECT_EQ(window.centred(), 1);
  // Switching to full screen at size index 1 stops re-centring, so the count stays at 1.
  ASSERT_TRUE(engine.surface.setScreenMode(1, kModeX8R8G8B8, true));
  send(kWmDisplayChange);
  EXPECT_EQ(window.centred(), 1);

  // Back from a scripted minimise the mode is set again, once, and not while still minimised.
  engine.shell.restoreOnActivation = true;
  // Taken here so that the checks below count only mode changes caused by activation.
  const int modes = window.modeChanges();
  window.setMinimised(true);
  send(kWmActivate, 1);
  // While minimised the flag stays set, so the restore is tried again at the next activation.
  EXPECT_EQ(window.modeChanges(), modes);
  EXPECT_TRUE(engine.shell.restoreOnActivation);
  window.setMinimised(false);
  send(kWmActivate, 1);
  // This second activation finds restoreOnActivation already cleared by the first and changes
  // nothing.
  send(kWmActivate, 1);
  EXPECT_EQ(window.modeChanges(), modes + 1);
  EXPECT_FALSE(engine.shell.restoreOnActivation);
  // The mode set again is the full screen at size index 1 chosen above.
  EXPECT_TRUE(engine.surface.fullScreen());
  EXPECT_EQ(engine.surface.sizeIndex(), 1);
}

TEST_F(WindowProcedure, MessageWatchesSeeEveryMessageFirst) {
  // add returns an id, and find gives the watch back by it, so the test reads what dispatch wrote
  // into the watch.
  const uint64_t id = engine.shell.watches.add(2, kWmMouseMove);
  send(kWmMouseMove, 7, packPoint(3, 4));
  const MessageWatch* w = engine.shell.watches.find(id);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->seen);
  EXPECT_EQ(w->wParam, 7u);
  EXPECT_EQ(w->lParam, packPoint(3, 4));
}

TEST_F(WindowProcedure, DroppedAndHandedOverPathsAreKeptForTheScript) {
  WindowMessage m;
  m.message = kWmHandOver;
  m.text = "C:\\game\\data.arc";
  shell.dispatch(m);
  // The hand-over queues event 16 whether or not drops are accepted; only taking the path depends
  // on acceptDrops.
  EXPECT_EQ(events(), (std::vector<EngineEvent>{{16, 0, 0}}));
  std::string path;
  // The path is kept although refused here, and given out once acceptDrops is set.
  EXPECT_FALSE(engine.shell.takeReceivedPath(path));  // not accepting drops
  engine.shell.acceptDrops = true;
  EXPECT_TRUE(engine.shell.takeReceivedPath(path));
  EXPECT_EQ(path, "C:\\game\\data.arc");
  m.text = std::string(300, 'x');  // too long: the old path stays
  shell.dispatch(m);
  // Taking did not remove the stored path, and the 300-character one was not stored over it.
  EXPECT_TRUE(engine.shell.takeReceivedPath(path));
  EXPECT_EQ(path, "C:\\game\\data.arc");
}

TEST_F(WindowProcedure, MenuCharacterClosesTheMenuWithoutABeep) {
  WindowMessage m;
  m.message = kWmMenuChar;
  // dispatch returns the procedure's result, which for the menu character message is this value.
  EXPECT_EQ(shell.dispatch(m), 0x10000u);
}

TEST_F(WindowProcedure, ExternalProgramsAskToRetryThenGiveUp) {
  Shell::ExternalProgram p;
  p.folder = "C:\\nowhere";
  p.program = "setup.exe";
  p.notice = "insert the disc";
  p.askRetry = true;
  // The folder does not exist, so the start fails and the five queued answers are used up before
  // startExternalProgram gives up with 0.
  backend.prompts.queueAnswers("ok,cancel,no,cancel,yes");
  EXPECT_EQ(shell.startExternalProgram(p), 0);
  ASSERT_EQ(backend.prompts.boxes().size(), 5u);
  EXPECT_EQ(lastBoxText(), "中止しますか？");
  p.askRetry = false;
  // Without askRetry only one more box, the notice, is shown; with no notice there is no box at
  // all.
  EXPECT_EQ(shell.startExternalProgram(p), 0);
  EXPECT_EQ(backend.prompts.boxes().size(), 6u);
  p.notice.reset();
  EXPECT_EQ(shell.startExternalProgram(p), 0);
  EXPECT_EQ(backend.prompts.boxes().size(), 6u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST_F(WindowProcedure, TheProgramAtExitStartsFromTheDataFolderOnce) {
  // The program name alone is resolved against the canonical data folder; running twice starts it
  // once and shows no box.
  const std::filesystem::path program = std::filesystem::canonical(dataFolder) / "uninst";
  launcher.startable.insert(program);
  engine.shell.programAtExit = ProgramAtExit{std::nullopt, "uninst", std::nullopt};
  shell.runProgramAtExit();
  shell.runProgramAtExit();
  EXPECT_EQ(launcher.started, (std::vector<std::filesystem::path>{program}));
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(WindowProcedure, WaitingForAProgramHidesTheWindowUntilItEnds) {
  const std::filesystem::path program = std::filesystem::canonical(dataFolder) / "setup";
  launcher.startable.insert(program);
  Shell::ExternalProgram p;
  p.program = "setup";
  p.wait = true;
  p.hideMainWindow = true;
  window.show(true);
  // Waiting returns 1, and the hidden main window is shown again when the program ends.
  EXPECT_EQ(shell.startExternalProgram(p), 1);
  EXPECT_TRUE(window.visible());  // shown again once it ended
  EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(WindowProcedure, LauncherModeMakesTheSmallerWindowWithItsTitle) {
  engine.shell.launcherMode = true;
  shell.destroyMainWindow();
  ASSERT_TRUE(shell.createMainWindow());
  EXPECT_EQ(window.width(), 640);
  EXPECT_EQ(window.height(), 480);
  EXPECT_EQ(window.title(), "Orvane in Launcher mode");
}

TEST_F(WindowProcedure, StartUpPlacesTheWindowWhereTheDatabaseRemembersIt) {
  using Bytes = std::vector<uint8_t>;
  using Place = std::optional<std::pair<int32_t, int32_t>>;
  // Builds a database image whose only varied fields are the window position; the global block is
  // filled with 5.
  auto imageAt = [](int32_t x, int32_t y) {
    GlobalDatabase db;
    db.windowX = x;
    db.windowY = y;
    const Bytes global(1024, 5);
    return db.buildImage(std::span<const uint8_t, 1024>(global.data(), 1024));
  };
  const Bytes good = sdcEncode(imageAt(300, 200), 7).value();
  Bytes damaged = good;
  // Flipping one bit past the header damages the encoded data, so the file is refused and no
  // position is taken.
  damaged[kSdcHeaderSize + 40] ^= 1;
  Bytes shortImage = imageAt(300, 200);
  // One byte short of a whole image is refused, while an image with an extra byte still gives its
  // position.
  shortImage.pop_back();
  // Long enough for the position although its flag groups do not add up.
  Bytes badGroups = imageAt(-8, 16);
  badGroups.push_back(1);
  struct Case {
    const char* what;
    std::optional<Bytes> file;
    bool launcher;
    Place expected;
  } cases[] = {
      {"saved position", good, false, std::make_pair(300, 200)},
      {"no database", std::nullopt, false, std::nullopt},
      {"launcher mode", good, true, std::nullopt},
      {"altered byte", damaged, false, std::nullopt},
      {"image one byte short", sdcEncode(shortImage, 1).value(), false, std::nullopt},
      {"truncated file", Bytes(good.begin(), good.begin() + 20), false, std::nullopt},
      {"damaged flag groups", sdcEncode(badGroups, 2).value(), false, std::make_pair(-8, 16)},
      // Off every display: pulled onto the one there is, at its nearest edges.
      {"far off screen", sdcEncode(imageAt(-90000, 70000), 3).value(), false,
       std::make_pair(0, 1080 - 600)},
  };
  for (const Case& c : cases) {
    // The file from the previous case is removed first, so the no database case finds none.
    std::filesystem::remove(dataFolder / "Orv.gdb");
    if (c.file)
      std::ofstream(dataFolder / "Orv.gdb", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file->data()),
                 static_cast<std::streamsize>(c.file->size()));
    // Placement happens when the window is made, so launcherMode must be set before it is
    // destroyed and made again.
    engine.shell.launcherMode = c.launcher;
    shell.destroyMainWindow();
    ASSERT_TRUE(shell.createMainWindow()) << c.what;
    // No placement means the window stays centred, where it was made.
    EXPECT_EQ(window.placed(), c.expected) << c.what;
    EXPECT_EQ(window.centred(), 0) << c.what;
  }
}

}  // namespace
}  // namespace orv::test
