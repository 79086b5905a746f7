// The sound instructions in a fresh engine: their checks, messages and results.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "files/file_lookup.h"
#include "platform/fake/fake_files.h"
#include "sound/sound_control.h"
#include "sound_fixture.h"
#include "support/script_fixture.h"

namespace orv {
namespace {

using sound::test::encode;

class SoundOps : public test::ScriptFixture {
 protected:
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dataFolder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Runs the program to its end, serving the waits it installs.
  RunOutcome runAll(std::string_view source) {
    ScriptThread& t = load(source);
    RunOutcome r;
    for (;;) {
      r = run(t);
      if (r.aborted || r.completion != kWaitInstalled) return r;
      int polled = 0;
      try {
        while ((polled = t.pollWait()) == 0) {
        }
      } catch (const ScriptAbort&) {
        r.aborted = true;
        return r;
      }
      if (polled < 0) return r;
    }
  }
  sound::SoundLibrary& lib() { return engine.sound->library(); }
  static sound::PcmSound pcm(uint32_t frames, uint32_t rate, uint32_t channels = 1) {
    return sound::test::tone(frames, channels, rate);
  }
  std::string errorText() { return lastBoxText(); }
};

TEST_F(SoundOps, ChecksRunInTheirOrder) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"push 99\npush 129\nbgmvolume\nret", "無効なボリューム（音量） [ 129 ] が指定されました"},
      {"push 16\npush 128\nbgmvolume\nret", "無効な音楽チャンネル番号 [ 16 ] が指定されました"},
      {"push 64\npush 128\nsevolume\nret", "無効な効果音番号 [ 64 ] が指定されました"},
      {"push 70\npush 200\npush 129\nseplay\nret",
       "無効なパンポット（定位） [ 129 ] が指定されました"},
      {"push 70\npush 200\npush 0\nseplay\nret",
       "無効なボリューム（音量） [ 200 ] が指定されました"},
      {"push 70\npush 0\npush 0\nseplay\nret", "無効な効果音番号 [ 70 ] が指定されました"},
      {"push 99\npush 1\nbgmplay\nret", "無効な音楽チャンネル番号 [ 99 ] が指定されました"},
      {"push 1\npush 0\npush 0\nseload\nret", "ファイル名へのポインタにNULLが指定されています"},
      {"push 0\npush 5\nstr n\npush 129\nbgmload\nret\nn: db \"x\", 0",
       "無効なボリューム（音量） [ 129 ] が指定されました"},
      {"push 0\nstr n\npush 100\nbgmload\nret\nn: db \"none.bw\", 0",
       "指定されたBWファイル [ none.bw ] は存在しません"},
      {"push 0\nstr n\npush 100\nbgmload\nret\nn: db \"text.bw\", 0",
       "指定されたファイル [ text.bw ] はBWファイルではないようです"},
      {"push 0\npush 0\nstr n\npush 100\npush 64\nbgmloadarc\nret\nn: db \"none.bw\", 0",
       "指定されたBWファイル [  : none.bw ] は存在しません"},
      {"push 1\npush 0\nstr n\nseload\nret\nn: db \"text.bw\", 0",
       "指定されたファイル [  : text.bw ] はBWファイルではないようです"},
      {"cdopen\nret", "CDオーディオの命令はこのエンジンではまだ使えません"},
  };
  put("text.bw", std::vector<uint8_t>(100, 'x'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RunOutcome r = runAll(std::string(c.source));
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(errorText().find(c.message), std::string::npos) << errorText();
  }
}

// The length comes from the slot's header: 11,025 frames at 22,050 Hz are 500 ms; an empty
// slot gives 0, and a header with rate 0 is no sound file at all.
TEST_F(SoundOps, EffectLengthFromTheHeader) {
  put("half.bw", encode(pcm(11025, 22050), 1));
  auto zeroRate = encode(pcm(100, 22050), 1);
  sound::test::put32(zeroRate, 16, 0);
  put("zero.bw", zeroRate);
  ScriptThread& t = load(R"(
    push 3
    push 0
    str half
    seload
    push 3
    push 128
    push 64
    seplay
    push 4
    push 128
    push 64
    seplay
    ret
half: db "half.bw", 0
)");
  ASSERT_EQ(run(t).completion, kWaitInstalled);
  while (t.pollWait() == 0) {
  }
  run(t);
  EXPECT_EQ(operands(t), (std::vector<int32_t>{500, 0}));
  EXPECT_TRUE(lib().effectPlaying(3));
  EXPECT_TRUE(runAll("push 5\npush 0\nstr z\nseload\nret\nz: db \"zero.bw\", 0").aborted);
  EXPECT_NE(errorText().find("はBWファイルではないようです"), std::string::npos);
}

TEST_F(SoundOps, MusicStatusAndMutedVolumes) {
  put("bgm.bw", encode(pcm(44100, 44100, 2), 1, true, 100));
  ScriptThread& t = load(R"(
    push 2
    str bgm
    push 100
    bgmload
    push 2
    push 1
    bgmplay
    push 2
    push 0
    bgmstatus
    push 2
    push 0x100
    bgmstatus
    ret
bgm: db "bgm.bw", 0
)");
  run(t);
  EXPECT_EQ(operands(t), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(lib().musicRecord(2).fadeA, 100);

  engine.sound->mute();
  EXPECT_EQ(lib().musicRecord(2).base, 0);
  ASSERT_FALSE(runAll("push 2\npush 50\nbgmvolume\nret").aborted);
  EXPECT_EQ(lib().musicRecord(2).base, 0);
  EXPECT_EQ(engine.sound->musicVolume(2), 50);
  engine.sound->restoreVolumes();
  EXPECT_EQ(lib().musicRecord(2).base, 50);
}

// Loose music is looked for in the subfolders too by 0x11, not by 0x10.
TEST_F(SoundOps, MusicInSubfolders) {
  std::filesystem::create_directories(dataFolder / "bgm");
  put("bgm/deep.bw", encode(pcm(1000, 44100), 1));
  engine.files->addSubfolder("bgm");
  EXPECT_FALSE(
      runAll("push 4\npush 0\nstr n\npush 128\npush 64\nbgmloadarc\nret\nn: db \"deep.bw\", 0")
          .aborted)
      << errorText();
  EXPECT_TRUE(lib().musicRecord(4).inUse);
  EXPECT_TRUE(runAll("push 5\nstr n\npush 128\nbgmload\nret\nn: db \"deep.bw\", 0").aborted);
  EXPECT_NE(errorText().find("指定されたBWファイル [ deep.bw ] は存在しません"), std::string::npos);
}

// Effect loads on the worker with the host clock's behaviour: the wait sleeps until the job is
// done, a missing file fails the wait, a bad one raises its message, and a thread that goes
// away or a restart while the load runs leaves no stale header and no job behind.
TEST_F(SoundOps, EffectLoadsRunOnTheWorker) {
  engine.sound->setJoinEffectLoads(false);
  put("half.bw", encode(pcm(11025, 22050), 1));
  auto zeroRate = encode(pcm(100, 22050), 1);
  sound::test::put32(zeroRate, 16, 0);
  put("zero.bw", zeroRate);
  auto pollToEnd = [](ScriptThread& t) {
    int polled;
    while ((polled = t.pollWait()) == 0) std::this_thread::yield();
    return polled;
  };
  const char* half = "push 3\npush 0\nstr n\nseload\nret\nn: db \"half.bw\", 0";

  ScriptThread& t = load(half);
  ASSERT_EQ(run(t).completion, kWaitInstalled);
  EXPECT_EQ(pollToEnd(t), 1);
  EXPECT_EQ(engine.sound->effectLengthMs(3), 500u);

  ScriptThread& missing = load("push 4\npush 0\nstr n\nseload\nret\nn: db \"none.bw\", 0");
  ASSERT_EQ(run(missing).completion, kWaitInstalled);
  EXPECT_EQ(pollToEnd(missing), -1);
  EXPECT_TRUE(runAll("push 5\npush 0\nstr z\nseload\nret\nz: db \"zero.bw\", 0").aborted);
  EXPECT_NE(errorText().find("はBWファイルではないようです"), std::string::npos);

  // Gone while the load runs: whatever the worker got to, the slot's header stays as it was.
  engine.sound->clearEffectHeaders();
  ScriptThread& gone = load(half);
  ASSERT_EQ(run(gone).completion, kWaitInstalled);
  const bool finishedAtOnce = gone.pollWait() != 0;  // a fast worker may already be done
  engine.threads.remove(gone);
  engine.sound->drainEffectLoads();
  EXPECT_EQ(engine.sound->effectLengthMs(3), finishedAtOnce ? 500u : 0u);

  // A restart with loads in flight: the reset rows wait for the worker, then clear the table.
  for (int i = 0; i < 4; ++i) {
    ScriptThread& pending = load(half);
    ASSERT_EQ(run(pending).completion, kWaitInstalled);
    pending.pollWait();
  }
  engine.threads.removeAll();
  engine.sound->clearEffectHeaders();
  EXPECT_EQ(engine.sound->effectLengthMs(3), 0u);
  ScriptThread& again = load(half);
  ASSERT_EQ(run(again).completion, kWaitInstalled);
  EXPECT_EQ(pollToEnd(again), 1);
  EXPECT_EQ(engine.sound->effectLengthMs(3), 500u);
}

// Music missing from the data folder is looked for on the disc, asking for the disc while it
// is not there; giving up ends the engine without an error box.
class MusicOnDisc : public test::ScriptFixture {
 protected:
  MusicOnDisc() {
    drives->setDrive('Q', DriveType::CdRom, true);
    files->createFolder("C:\\game");
    files->addFile("Q:\\mark", "");
    lookup->setProgramFolder("C:\\game");
    lookup->setDataFolder(std::nullopt);
    engine.files = lookup;
    EXPECT_EQ(lookup->findDisc(engine.lookupPrompts(), "mark", "t", "x", false), 1);
  }
  std::shared_ptr<FakeFileSystem> files = std::make_shared<FakeFileSystem>();
  std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
  std::shared_ptr<FileLookup> lookup = std::make_shared<FileLookup>(files, drives);
};

TEST_F(MusicOnDisc, PromptsUntilFoundOrGivenUp) {
  const char* loose =
      "push 2\npush 0\nstr n\npush 128\npush 64\nbgmloadarc\nret\n"
      "n: db \"disc.bw\", 0";
  const char* archived =
      "push 2\nstr a\nstr n\npush 128\npush 64\nbgmloadarc\nret\n"
      "a: db \"bgm.arc\", 0\nn: db \"disc.bw\", 0";
  for (const char* source : {loose, archived}) {
    backend.prompts.clear();
    drives->setReady('Q', false);  // the disc is out: asked twice, then given up
    backend.prompts.queueAnswers("ok,cancel,yes");
    RunOutcome r = runSource(source);
    EXPECT_TRUE(r.aborted) << source;
    ASSERT_EQ(backend.prompts.boxes().size(), 3u) << source;
    EXPECT_EQ(backend.prompts.boxes()[0].box.text, "x");
    EXPECT_EQ(backend.prompts.boxes()[2].box.buttons, BoxButtons::YesNo);
  }
  // With the disc in, the loose file on it loads without a prompt.
  drives->setReady('Q', true);
  files->addFile("Q:\\disc.bw", encode(sound::test::tone(1000, 1, 44100), 1));
  backend.prompts.clear();
  EXPECT_FALSE(runSource(loose).aborted) << lastBoxText();
  EXPECT_TRUE(backend.prompts.boxes().empty());
  EXPECT_TRUE(engine.sound->library().musicRecord(2).inUse);
}

TEST_F(SoundOps, PairWithEqualNamesLoopsTheOneFile) {
  put("one.bw", encode(pcm(1000, 44100), 1));
  ASSERT_FALSE(runAll(R"(
    push 1
    push 0
    str one
    str one
    push 1
    push 128
    push 64
    bgmloadpair
    push 1
    push 1
    bgmplay
    ret
one: db "one.bw", 0
)")
                   .aborted)
      << errorText();
  std::vector<int16_t> out(2 * 10000);
  lib().pump();
  lib().render(out.data(), 10000);
  EXPECT_TRUE(lib().musicPlaying(1));
  EXPECT_EQ(out[2 * 5000], out[2 * 0]);  // looping from its start
}

TEST_F(SoundOps, EffectIndexFiles) {
  auto index = [](uint32_t count, size_t size) {
    std::vector<uint8_t> f(size);
    std::memcpy(f.data(), "bwef    ", 8);
    sound::test::put32(f, 20, count);
    sound::test::put32(f, 24, 77);
    for (size_t i = 0; 288 + 4 * i + 4 <= size; ++i)
      sound::test::put32(f, 288 + 4 * i, static_cast<uint32_t>(10 * i));
    return f;
  };
  put("ok.idx", index(3, 300));
  put("four.idx", index(4, 300));
  put("wrap.idx", index(0x40000000, 288));
  auto bad = index(3, 300);
  bad[0] = 'x';
  put("bad.idx", bad);
  const char* program = R"(
    push 0x200
    push 0x100
    push 0
    str name
    push 1000
    seindex
    ret
name: db "%s", 0
)";
  struct Case {
    const char* file;
    uint32_t result;
  };
  for (Case c : {Case{"ok.idx", 0}, Case{"four.idx", 0x80000003}, Case{"wrap.idx", 0x80000003},
                 Case{"bad.idx", 0x80000002}, Case{"none.idx", 0x80000001}}) {
    char source[512];
    std::snprintf(source, sizeof source, program, c.file);
    ScriptThread& t = load(source);
    ASSERT_FALSE(run(t).aborted) << c.file << errorText();
    EXPECT_EQ(static_cast<uint32_t>(top(t)), c.result) << c.file;
    if (c.result == 0) {
      uint32_t words[7];
      std::memcpy(words, t.access(0x100, 4), 4);
      std::memcpy(words + 1, t.access(0x200, 24), 24);
      EXPECT_EQ(words[0], 3u);
      EXPECT_EQ(words[1], 1000u);
      EXPECT_EQ(words[2], 77u);
      EXPECT_EQ(words[5], 1020u);
    }
  }
}

TEST(SoundSettingsTest, ParsesLinesAndRefusesBadOnes) {
  SoundSettings s;
  std::string why;
  ASSERT_TRUE(s.parse(
      "# levels\nmusic-volume = 40\n\neffect-volume=0\r\nmute-when-unfocused = yes\n", &why))
      << why;
  EXPECT_EQ(s.musicPercent, 40u);
  EXPECT_EQ(s.effectPercent, 0u);
  EXPECT_TRUE(s.muteWhenUnfocused);
  for (const char* bad : {"music-volume = 101", "effect-volume = -1", "volume = 3",
                          "mute-when-unfocused = maybe", "music-volume 50", "music-volume = "}) {
    SoundSettings t;
    EXPECT_FALSE(t.parse(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

// The player's levels scale the script's volumes; unfocused with the setting on, all is quiet
// until the focus returns.
TEST_F(SoundOps, PlayerSettingsScaleAndMute) {
  put("se.bw", encode(pcm(1000, 44100), 1));
  ASSERT_FALSE(runAll("push 0\npush 0\nstr n\nseload\nret\nn: db \"se.bw\", 0").aborted);
  SoundSettings s;
  s.effectPercent = 50;
  s.muteWhenUnfocused = true;
  engine.sound->setSettings(s);
  EXPECT_EQ(lib().effectRecord(0).base, 64);
  engine.sound->focusChanged(false);
  EXPECT_EQ(lib().effectRecord(0).base, 0);
  engine.sound->setEffectVolume(0, 100);
  EXPECT_EQ(lib().effectRecord(0).base, 0);
  engine.sound->focusChanged(true);
  EXPECT_EQ(lib().effectRecord(0).base, 50);
}

}  // namespace
}  // namespace orv
