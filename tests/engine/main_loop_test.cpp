#include <gtest/gtest.h>

#include <utility>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "script/errors.h"
#include "script/wait_object.h"
#include "shell/loop_fixture.h"

namespace orv::test {
namespace {

// Each thread counts its turns in its own global word (at 16 + 4 × slot) and yields.
std::string counter(int slot) {
  return " nop\nloop:\n push " + std::to_string(16 + 4 * slot) +
         "\n load.w\n push 1\n add\n push " + std::to_string(16 + 4 * slot) +
         "\n store.w\n yield\n jmp loop\n";
}

// The start program creates the given programs as threads, then ends itself.
std::string spawner(std::initializer_list<const char*> programs) {
  std::string s;
  for (size_t i = 0; i < programs.size(); ++i) {
    s += " push 0\n str name" + std::to_string(i) +
         "\n push 4096\n push 0x20000\n push 0x20000\n"
         " thread\n push 0\n push 100\n store.w\n";
  }
  s += " endthread\n";
  int i = 0;
  for (const char* p : programs) s += "name" + std::to_string(i++) + ": db \"" + p + "\", 0\n";
  return s;
}

TEST(Pacing, FollowsTheDeadlineAndTheCatchUpRule) {
  struct Case {
    uint32_t deadline, now, catchUp, sleep;
  } cases[] = {
      {100, 99, 0, 0},         // early: catch up without sleeping
      {100, 99, 3, 0},         // the fourth early frame still runs at once
      {100, 97, 4, 3},         // the fifth sleeps the rest of the deadline
      {100, 100, 0, 1},        // exactly on the deadline: 1 ms
      {100, 150, 0, 5},        // 50 ms late: 5 ms
      {100, 300, 0, 8},        // 200 ms late: capped at 8 ms
      {100, 105, 0, 1},        // a little late: at least 1 ms
      {0xFFFFFFFEu, 2, 0, 1},  // late across the clock's wrap: not 49 days
      {2, 0xFFFFFFFEu, 4, 4},  // early across the wrap
      {0, 0x90000000u, 4, 4},  // the first frame's deadline 0 on a clock past 2^31
  };
  for (const Case& c : cases) {
    Pacing p;
    p.deadline = c.deadline;
    p.catchUp = c.catchUp;
    EXPECT_EQ(p.sleepFor(c.now), c.sleep) << c.deadline << " " << c.now;
  }
}

TEST_F(LoopFixture, OneMillisecondFramesRunFourAtOnceThenSleep) {
  writeProgram("ipl._bp", "nop\nloop: yield\n jmp loop\n");
  ASSERT_TRUE(loop.start());
  backend.clock.setNow(1000);
  loop.pacing().deadline = 1004;
  std::vector<uint32_t> after;
  for (int i = 0; i < 5; ++i) {
    loop.frame();
    after.push_back(backend.clock.nowMs());
    if (i < 4) backend.clock.advance(0);
  }
  EXPECT_EQ(after, (std::vector<uint32_t>{1000, 1000, 1000, 1000, 1004}));
  EXPECT_EQ(loop.pacing().deadline, 1008u);
}

TEST_F(LoopFixture, EndingAThreadRunsTheEarlierThreadsAgain) {
  writeProgram("a._bp", counter(0));
  writeProgram("b._bp", counter(1));
  writeProgram("c._bp", "push 1\n push 24\n store.w\n endthread\n");
  writeProgram("ipl._bp", spawner({"a._bp", "b._bp", "c._bp"}));
  ASSERT_TRUE(loop.start());
  loop.frame();  // the spawner creates the three threads and ends: a and b run twice already
  EXPECT_EQ(global(24), 1u);
  EXPECT_EQ(global(16), 2u);
  EXPECT_EQ(global(20), 2u);
  loop.frame();
  EXPECT_EQ(global(16), 3u);
  EXPECT_EQ(threadCount(), 2u);
}

TEST_F(LoopFixture, SwitchToAnUnknownThreadEndsThePassButNotTheFrame) {
  writeProgram("a._bp", "nop\nloop: push 99\n switch\n jmp loop\n");
  writeProgram("b._bp", counter(1));
  writeProgram("ipl._bp", spawner({"a._bp", "b._bp"}));
  ASSERT_TRUE(loop.start());
  loop.frame();  // the spawner ends, a switches nowhere: b does not run
  EXPECT_EQ(global(20), 0u);
  EXPECT_EQ(host.pumps, 1);
  loop.frame();
  EXPECT_EQ(global(20), 0u);
  EXPECT_EQ(host.pumps, 2);
}

TEST_F(LoopFixture, SwitchContinuesAtTheTargetAndAlongTheList) {
  // a (id 3) switches to c (id 5) every turn; b between them never gets a turn.
  writeProgram("a._bp", "nop\nloop: push 5\n switch\n jmp loop\n");
  writeProgram("b._bp", counter(1));
  writeProgram("c._bp", counter(2));
  writeProgram("ipl._bp", spawner({"a._bp", "b._bp", "c._bp"}));
  ASSERT_TRUE(loop.start());
  loop.frame();
  loop.frame();
  EXPECT_EQ(global(20), 0u);
  EXPECT_EQ(global(24), 2u);
}

TEST_F(LoopFixture, AThreadThatNeverYieldsIsCutAtTheInstructionCap) {
  writeProgram("ipl._bp",
               "nop\nloop: push 16\n load.w\n push 1\n add\n push 16\n store.w\n jmp loop\n");
  ASSERT_TRUE(loop.start());
  loop.frame();
  loop.frame();
  EXPECT_EQ(host.pumps, 2);  // the window is pumped every frame
  // Eight instructions per round (jmp with its label push): 2^20 per frame.
  EXPECT_EQ(global(16), 2u * (kInstructionsPerTurn / 8));
}

TEST_F(LoopFixture, AScriptErrorWaitsForBackgroundJobsBeforeEnding) {
  writeProgram("ipl._bp", "db 0xFF\n");
  ASSERT_TRUE(loop.start());
  engine.backgroundJobStarted();
  loop.frame();
  EXPECT_FALSE(engine.runFlag);
  EXPECT_TRUE(loop.haltedByError());
  EXPECT_EQ(threadCount(), 1u);  // the job still runs: the threads stay
  loop.frame();
  EXPECT_EQ(threadCount(), 1u);
  EXPECT_EQ(host.pumps, 2);
  engine.backgroundJobEnded();
  loop.frame();
  EXPECT_EQ(threadCount(), 0u);
  EXPECT_EQ(lastBoxText().find("未定義の基本命令 $FF を検出しました") != std::string::npos, true);
}

TEST_F(LoopFixture, QuitMessageHaltsWithoutABox) {
  writeProgram("ipl._bp", "nop\nloop: yield\n jmp loop\n");
  host.onPump = []() -> bool { throw QuitMessage{0}; };
  EXPECT_EQ(loop.run(), LoopEnd::kEnded);
  EXPECT_FALSE(loop.haltedByError());
  EXPECT_TRUE(backend.prompts.boxes().empty());
}

TEST_F(LoopFixture, AFailingMessageHandlerIsReportedWithTheLastMessage) {
  writeProgram("ipl._bp", "nop\nloop: yield\n jmp loop\n");
  host.onPump = []() -> bool { throw std::runtime_error("boom"); };
  EXPECT_EQ(loop.run(), LoopEnd::kEnded);
  EXPECT_TRUE(loop.haltedByError());
  ASSERT_EQ(backend.prompts.boxes().size(), 1u);
  EXPECT_EQ(cp932ToUtf8(lastBox().box.title), "通知");
  EXPECT_EQ(lastBoxText(),
            "WindowsMessageの処理中に何らかの問題が発生しました\n\nmessage : 0x0201 , wParam : "
            "0x00000001 , lParam : 0x00200010");
}

TEST_F(LoopFixture, MissingStartProgramIsReportedAndEndsTheLoop) {
  EXPECT_EQ(loop.run(), LoopEnd::kStartFailed);
  EXPECT_NE(lastBoxText().find("指定されたプログラム [ system.arc : ipl._bp ] は存在しません"),
            std::string::npos);
  EXPECT_NE(errorLog(), "<none>");
}

TEST_F(LoopFixture, RestartRunsTheStartProgramAgainWithAFreshState) {
  // First run: count the start in global 16; restart once, then quit.
  writeProgram("ipl._bp",
               " push 16\n push 16\n load.w\n push 1\n add\n set.w\n push 2\n lt\n br.nz again\n"
               " quit\n again: push 1\n galloc\n push 0\n push 20\n store.w\n"
               " str dot\n str prog\n restart\n"
               "prog: db \"ipl._bp\", 0\n dot: db \".\", 0\n");
  EXPECT_EQ(loop.run(), LoopEnd::kEnded);
  EXPECT_TRUE(backend.prompts.boxes().empty());
  EXPECT_EQ(global(16), 2u);
  EXPECT_FALSE(engine.memory.hasBlock(0));  // the reset released the global block
  EXPECT_FALSE(loop.haltedByError());
}

TEST_F(LoopFixture, ResetTableRestoresTheDefaults) {
  engine.semaphores.create("s", 1);
  engine.shell.closeDirectly = false;
  engine.shell.rightButtonMode = 1;
  engine.shell.events.queue(3, 1, 0);
  engine.shell.watches.add(2, 0x200);
  engine.shell.keys.press(13, 0);
  engine.waitsEnabled = false;
  engine.memory.allocateBlock(16);
  resetEngineState(engine);
  EXPECT_EQ(std::as_const(engine.semaphores).find("s"), nullptr);
  EXPECT_TRUE(engine.shell.closeDirectly);
  EXPECT_EQ(engine.shell.rightButtonMode, 0);
  EXPECT_EQ(engine.shell.events.size(), 0u);
  EXPECT_EQ(engine.shell.watches.size(), 0u);
  EXPECT_EQ(engine.shell.keys.totalPresses(13), 0u);
  EXPECT_TRUE(engine.waitsEnabled);
  EXPECT_FALSE(engine.memory.hasBlock(0));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// A wait whose poll raises a script error, as a background picture load of a damaged file does;
// like that load it counts as a background job while it lives.
class RaisingWait : public WaitObject {
 public:
  explicit RaisingWait(ScriptThread& owner) : WaitObject(owner) {
    engineOf(owner).backgroundJobStarted();
  }
  ~RaisingWait() override { engineOf(owner()).backgroundJobEnded(); }
  int poll() override {
    ++polls;
    raise_script_error(sjisf("壊れています"), owner());
  }
  static inline int polls = 0;
};

TEST_F(LoopFixture, AWaitWhosePollRaisesIsPolledOnceAndTheHaltedEngineEnds) {
  writeProgram("ipl._bp", "nop\nloop: yield\n jmp loop\n");
  ASSERT_TRUE(loop.start());
  RaisingWait::polls = 0;
  engine.threads.first()->installWait(std::make_unique<RaisingWait>(*engine.threads.first()));
  for (int i = 0; i < 10 && threadCount() != 0; ++i) loop.frame();
  EXPECT_EQ(RaisingWait::polls, 1);
  EXPECT_EQ(backend.prompts.boxes().size(), 1u);
  EXPECT_TRUE(loop.haltedByError());
  EXPECT_EQ(threadCount(), 0u);
}

}  // namespace
}  // namespace orv::test
