// The sound instructions: checks in the order the instructions list them, then the library.
// Library codes are dropped except where an instruction reports them.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "script/wait_object.h"
#include "sound/lib/sound_source.h"
#include "sound/sound_control.h"
#include "sound/sound_ops.h"

namespace orv {

namespace {

using sound::kSndNotSound;
using sound::kSndOpenFailed;

// Both helpers reach the engine's SoundControl through the thread's engine, and every instruction
// below goes through them.
SoundControl& soundOf(ScriptThread& t) { return *engineOf(t).sound; }
sound::SoundLibrary& libraryOf(ScriptThread& t) { return soundOf(t).library(); }

// Accepts 0..128 inclusive and otherwise raises a script error that names the value, so 128 passes
// and 129 raises; checkPan keeps the same range, checkChannel allows 0..15 and checkSlot 0..63.
int32_t checkVolume(ScriptThread& t, uint32_t v) {
  if (v > 128) raise_script_error(sjisf("無効なボリューム（音量） [ %d ] が指定されました", v), t);
  return static_cast<int32_t>(v);
}
int32_t checkPan(ScriptThread& t, uint32_t v) {
  if (v > 128) raise_script_error(sjisf("無効なパンポット（定位） [ %d ] が指定されました", v), t);
  return static_cast<int32_t>(v);
}
int checkChannel(ScriptThread& t, uint32_t v) {
  if (v > 15) raise_script_error(sjisf("無効な音楽チャンネル番号 [ %d ] が指定されました", v), t);
  return static_cast<int>(v);
}
int checkSlot(ScriptThread& t, uint32_t v) {
  if (v > 63) raise_script_error(sjisf("無効な効果音番号 [ %d ] が指定されました", v), t);
  return static_cast<int>(v);
}

// A zero address stands for no string and yields nullopt; any other address is read as a string
// and copied into the result.
std::optional<std::string> popOptionalString(ScriptThread& t) {
  const uint32_t address = t.pop();
  if (address == 0) return std::nullopt;
  return std::string(t.string(address));
}

// Where music is looked for: the data folder (and, for loose files, its subfolders in order),
// then the disc folder when one is set and its drive is ready. `load` tries one place (a
// folder ending in a backslash) and answers the library's code. With `prompt`, a miss asks the
// player for the disc and looks again until found or given up (which ends the engine); with
// no disc folder set the miss comes back for the caller's message.
template <typename Load>
int searchMusic(ScriptThread& t, bool subfolders, bool prompt, Load load) {
  FileLookup& lookup = fileLookup(engineOf(t));
  // Tries the base folder, then each searched subfolder only while the code is still
  // kSndOpenFailed; with subfolders A and B and the file in A, it tries base, then base plus A,
  // and never tries B.
  auto inFolder = [&](const std::string& base) {
    int rc = load(base);
    if (subfolders) {
      for (const std::string& sub : lookup.searchedSubfolders()) {
        if (rc != kSndOpenFailed) break;
        rc = load(base + sub + "\\");
      }
    }
    return rc;
  };
  const std::string data = lookup.dataFolder();
  int rc = kSndOpenFailed;
  // A data folder whose drive is not ready is skipped and leaves rc at kSndOpenFailed, so the loop
  // goes straight on to the disc folder.
  if (lookup.driveReady(data)) rc = inFolder(data);
  for (;;) {
    if (rc != kSndOpenFailed) return rc;
    const std::string disc = lookup.discFolder();
    if (!disc.empty() && lookup.driveReady(disc)) rc = inFolder(disc);
    // Any code other than kSndOpenFailed, a not-sound code included, ends the search at once; only
    // an open failure with prompting allowed leads to the prompt.
    if (rc != kSndOpenFailed || !prompt) return rc;
    switch (lookup.promptForDisc(engineOf(t).lookupPrompts())) {
      case FileLookup::DiscAnswer::kNoDisc: return rc;
      case FileLookup::DiscAnswer::kGivenUp: throw ScriptAbort{};
      // Looking again goes round the loop, which retries only the disc folder and not the data
      // folder.
      case FileLookup::DiscAnswer::kLookAgain: break;
    }
  }
}

FileSystem& filesOf(ScriptThread& t) { return fileLookup(engineOf(t)).files(); }

}  // namespace

int op_soundVersion(ScriptThread& t) {
  t.push(20);
  return kContinue;
}

int op_musicVolume(ScriptThread& t) {
  // The volume is popped first because it was pushed last, after the channel; it is checked before
  // the channel.
  const int32_t volume = checkVolume(t, t.pop());
  const int ch = checkChannel(t, t.pop());
  soundOf(t).setMusicVolume(ch, volume);
  return kContinue;
}

int op_effectVolume(ScriptThread& t) {
  const int32_t volume = checkVolume(t, t.pop());
  const int slot = checkSlot(t, t.pop());
  soundOf(t).setEffectVolume(slot, volume);
  return kContinue;
}

int op_musicLoad(ScriptThread& t) {
  // Every argument is popped before any is checked; the checks then run volume first, then
  // channel, and a failure raises before anything is stopped or loaded.
  const uint32_t volumeRaw = t.pop();
  const uint32_t nameAddress = t.pop();
  const uint32_t chRaw = t.pop();
  const int32_t volume = checkVolume(t, volumeRaw);
  const int ch = checkChannel(t, chRaw);
  const std::string name(t.string(nameAddress));
  sound::SoundLibrary& lib = libraryOf(t);
  // The channel is stopped before the search, so a failed load still leaves it stopped.
  lib.stopMusic(ch);
  // No subfolders and no disc prompt, so a miss comes back as kSndOpenFailed for the message
  // below; the pan is fixed at 64, the middle of the 0..128 range checkPan allows.
  const int rc = searchMusic(t, false, false, [&](const std::string& folder) {
    return lib.loadMusicFile(filesOf(t), ch, folder + name, volume, 64);
  });
  if (rc == kSndOpenFailed)
    raise_script_error(sjisf("指定されたBWファイル [ %s ] は存在しません", name.c_str()), t);
  if (rc == kSndNotSound)
    raise_script_error(
        sjisf("指定されたファイル [ %s ] はBWファイルではないようです", name.c_str()), t);
  return kContinue;
}

int op_musicLoadArchive(ScriptThread& t) {
  const uint32_t panRaw = t.pop();
  const uint32_t volumeRaw = t.pop();
  const uint32_t nameAddress = t.pop();
  const std::optional<std::string> archive = popOptionalString(t);
  const uint32_t chRaw = t.pop();
  // Checks run pan, then volume, then channel, after all the raw values and the optional archive
  // are off the stack.
  const int32_t pan = checkPan(t, panRaw);
  const int32_t volume = checkVolume(t, volumeRaw);
  const int ch = checkChannel(t, chRaw);
  const std::string name(t.string(nameAddress));
  sound::SoundLibrary& lib = libraryOf(t);
  lib.stopMusic(ch);
  // A loose file first, then the archive; the last place searched asks for the disc.
  int rc = searchMusic(t, true, !archive, [&](const std::string& folder) {
    return lib.loadMusicFile(filesOf(t), ch, folder + name, volume, pan);
  });
  // The archive is searched only when the loose file opened nowhere; a loose file that opened but
  // was not sound keeps kSndNotSound and skips the archive. This search uses no subfolders and may
  // prompt, so when there is an archive only this search prompts.
  if (rc == kSndOpenFailed && archive) {
    rc = searchMusic(t, false, true, [&](const std::string& folder) {
      return lib.loadMusicArchive(filesOf(t), ch, folder + *archive, name, volume, pan);
    });
  }
  // An absent archive prints as an empty name in both messages.
  const char* a = archive ? archive->c_str() : "";
  if (rc == kSndOpenFailed)
    raise_script_error(sjisf("指定されたBWファイル [ %s : %s ] は存在しません", a, name.c_str()),
                       t);
  if (rc == kSndNotSound)
    raise_script_error(
        sjisf("指定されたファイル [ %s : %s ] はBWファイルではないようです", a, name.c_str()), t);
  return kContinue;
}

int op_musicLoadPair(ScriptThread& t) {
  const uint32_t panRaw = t.pop();
  const uint32_t volumeRaw = t.pop();
  const uint32_t loopFlag = t.pop();
  const uint32_t loopAddress = t.pop();
  const uint32_t introAddress = t.pop();
  const std::optional<std::string> archive = popOptionalString(t);
  const uint32_t chRaw = t.pop();
  const int32_t pan = checkPan(t, panRaw);
  const int32_t volume = checkVolume(t, volumeRaw);
  const int ch = checkChannel(t, chRaw);
  const std::string intro(t.string(introAddress));
  const std::string loop(t.string(loopAddress));
  sound::SoundLibrary& lib = libraryOf(t);
  lib.stopMusic(ch);
  // In the loose search the archive argument is empty and both parts get the folder prefix; in the
  // archive search below, the folder goes on the archive path and the intro and loop names are
  // passed bare.
  int rc = searchMusic(t, true, !archive, [&](const std::string& folder) {
    // Any nonzero loop flag counts as true.
    return lib.loadMusicPair(filesOf(t), ch, "", folder + intro, folder + loop, loopFlag != 0,
                             volume, pan);
  });
  if (rc == kSndOpenFailed && archive) {
    rc = searchMusic(t, false, true, [&](const std::string& folder) {
      return lib.loadMusicPair(filesOf(t), ch, folder + *archive, intro, loop, loopFlag != 0,
                               volume, pan);
    });
  }
  const char* a = archive ? archive->c_str() : "";
  if (rc == kSndOpenFailed)
    raise_script_error(sjisf("指定されたBWファイル [ %s : %s / %s ] は存在しません", a,
                             intro.c_str(), loop.c_str()),
                       t);
  if (rc == kSndNotSound)
    raise_script_error(sjisf("指定されたファイル [ %s : %s / %s ] はBWファイルではないようです", a,
                             intro.c_str(), loop.c_str()),
                       t);
  return kContinue;
}

int op_musicPlay(ScriptThread& t) {
  const uint32_t play = t.pop();
  const int ch = checkChannel(t, t.pop());
  // Play 1 gives a pause argument of 0, and play 0 gives 1.
  libraryOf(t).pauseMusic(ch, static_cast<int>(1 - play));
  return kContinue;
}

int op_musicStatus(ScriptThread& t) {
  const uint32_t address = t.pop();
  const int ch = checkChannel(t, t.pop());
  sound::SoundLibrary& lib = libraryOf(t);
  // A zero address skips the loop count; otherwise the int32 count is copied raw into the four
  // bytes at the address. The playing state is pushed in both cases.
  if (address != 0) {
    const int32_t loops = lib.musicLoopCount(ch);
    std::memcpy(t.access(address, 4), &loops, 4);
  }
  t.push(lib.musicPlaying(ch) ? 1 : 0);
  return kContinue;
}

int op_musicRamp(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int32_t volume = checkVolume(t, t.pop());
  const int ch = checkChannel(t, t.pop());
  libraryOf(t).rampMusicVolume(ch, volume, ms);
  return kContinue;
}

int op_musicPan(ScriptThread& t) {
  const int32_t pan = checkPan(t, t.pop());
  const int ch = checkChannel(t, t.pop());
  libraryOf(t).setMusicPan(ch, pan);
  return kContinue;
}

int op_musicFadeIn(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int ch = checkChannel(t, t.pop());
  libraryOf(t).fadeInMusic(ch, ms);
  return kContinue;
}

int op_musicFadeOut(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int ch = checkChannel(t, t.pop());
  libraryOf(t).fadeOutMusic(ch, ms);
  return kContinue;
}

namespace {

// The wait of an effect load: queues the read and the library's load on the sound's worker at
// its first poll, then finishes or raises the load's message once the job is done. Going away
// cancels a job that has not reached the library.
class EffectLoadWait : public WaitObject {
 public:
  EffectLoadWait(ScriptThread& owner, int slot, std::optional<std::string> archive,
                 std::string name, uint32_t fadeInMs, double gain)
      : WaitObject(owner),
        slot_(slot),
        archive_(std::move(archive)),
        name_(std::move(name)),
        fadeInMs_(fadeInMs),
        gain_(gain) {}
  ~EffectLoadWait() override {
    // A cancelled job that has not reached the library is skipped by the worker; the shared
    // pointer keeps the job alive for the worker after this wait is gone.
    if (job_) job_->cancelled.store(true);
  }

  int poll() override {
    Engine& e = engineOf(owner_);
    SoundControl& sound = *e.sound;
    // The job is queued only at the first poll, so building the wait does no file work; later
    // polls reuse the same job.
    if (!job_) job_ = sound.startEffectLoad(e.files, slot_, archive_, name_, fadeInMs_, gain_);
    // When joining, finishEffectLoad waits for the worker, so the load completes within this poll;
    // otherwise an unfinished job returns 0 and the wait is polled again.
    if (!sound.finishEffectLoad(*job_, sound.joinEffectLoads())) return 0;
    // A file that could not be read returns -1 without raising; a read file whose code is 0 or
    // kSndNotRunning finishes with 1.
    if (!job_->found) return -1;
    const int code = job_->code;
    if (code == 0 || code == sound::kSndNotRunning) return 1;
    const char* a = archive_ ? archive_->c_str() : "";
    // kSndNotSound raises the not-sound message; every other code falls through to the general
    // failure message below.
    if (code == kSndNotSound)
      raise_script_error(
          sjisf("指定されたファイル [ %s : %s ] はBWファイルではないようです", a, name_.c_str()),
          owner_);
    raise_script_error(sjisf("指定されたファイル [ %s : %s ] の登録中に致命的なエラーが発生した", a,
                             name_.c_str()),
                       owner_);
  }

 private:
  int slot_;
  std::optional<std::string> archive_;
  std::string name_;
  uint32_t fadeInMs_;
  double gain_;
  std::shared_ptr<EffectLoadJob> job_;
};

int loadEffect(ScriptThread& t, int slot, std::optional<std::string> archive, uint32_t nameAddress,
               uint32_t fadeInMs, double gain) {
  // A zero name address raises at once, before anything is queued, while a missing archive is
  // allowed.
  if (nameAddress == 0)
    raise_script_error(sjisf("ファイル名へのポインタにNULLが指定されています"), t);
  // Both names are lower-cased in ASCII before queuing, so names that differ only in ASCII case
  // reach the lookup as the same string.
  std::string name = sound::lowerAscii(t.string(nameAddress));
  if (archive) archive = sound::lowerAscii(*archive);
  t.installWait(std::make_unique<EffectLoadWait>(t, slot, std::move(archive), std::move(name),
                                                 fadeInMs, gain));
  // kWaitInstalled hands control to the wait, whose polls then produce the outcome.
  return kWaitInstalled;
}

}  // namespace

int op_effectLoad(ScriptThread& t) {
  const uint32_t nameAddress = t.pop();
  std::optional<std::string> archive = popOptionalString(t);
  const int slot = checkSlot(t, t.pop());
  return loadEffect(t, slot, std::move(archive), nameAddress, 0, 1.0);
}

int op_effectLoadFaded(ScriptThread& t) {
  // The gain is 16.16 fixed point: 65536 becomes 1.0, the gain plain effectLoad uses, and 32768
  // becomes 0.5. The fade-in is passed on unchanged.
  const uint32_t gain = t.pop();
  const uint32_t fadeIn = t.pop();
  const uint32_t nameAddress = t.pop();
  std::optional<std::string> archive = popOptionalString(t);
  const int slot = checkSlot(t, t.pop());
  return loadEffect(t, slot, std::move(archive), nameAddress, fadeIn,
                    static_cast<double>(gain) / 65536.0);
}

int op_effectRelease(ScriptThread& t) {
  libraryOf(t).releaseEffect(checkSlot(t, t.pop()));
  return kContinue;
}

int op_effectPlay(ScriptThread& t) {
  const uint32_t panRaw = t.pop();
  const uint32_t volumeRaw = t.pop();
  const uint32_t slotRaw = t.pop();
  const int32_t pan = checkPan(t, panRaw);
  const int32_t volume = checkVolume(t, volumeRaw);
  const int slot = checkSlot(t, slotRaw);
  // The length taken from the slot's header is pushed only when the play code is 0 or
  // kSndNotRunning; any other code pushes 0, and so does a header with a rate of 0.
  const int rc = libraryOf(t).playEffect(slot, volume, pan);
  t.push(rc != 0 && rc != sound::kSndNotRunning ? 0 : soundOf(t).effectLengthMs(slot));
  return kContinue;
}

int op_effectStop(ScriptThread& t) {
  libraryOf(t).stopEffect(checkSlot(t, t.pop()));
  return kContinue;
}

int op_effectFadeOut(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int slot = checkSlot(t, t.pop());
  libraryOf(t).fadeOutEffect(slot, ms);
  return kContinue;
}

// The effect index file: "bwef    ", the count at 20, a value at 24, and from 288 one 32-bit
// offset per item; its size must be exactly 288 + 4 × count.
int op_effectIndex(ScriptThread& t) {
  // Pops five values: the base added to each offset, the file name, an optional archive, the
  // address that receives the count and the address that receives the items.
  const uint32_t base = t.pop();
  const uint32_t nameAddress = t.pop();
  const std::optional<std::string> archive = popOptionalString(t);
  const uint32_t countAddress = t.pop();
  const uint32_t itemsAddress = t.pop();
  const std::string name(t.string(nameAddress));
  constexpr size_t kCapacity = size_t{64} << 20;
  // Reads through the background lookup with a 64 MiB cap; any status other than found pushes the
  // first error code and continues without raising.
  LookupResult found = fileLookup(engineOf(t)).readBackground(archive, name, kCapacity);
  if (found.status != LookupResult::kFound) {
    t.push(0x80000001u);
    return kContinue;
  }
  const std::vector<uint8_t>& f = found.bytes;
  // A file shorter than eight bytes, or one without the tag, pushes the second error code.
  if (f.size() < 8 || std::memcmp(f.data(), "bwef    ", 8) != 0) {
    t.push(0x80000002u);
    return kContinue;
  }
  uint32_t count = 0, value = 0;
  // The count and value are read only when the file reaches byte 28; a shorter file leaves both at
  // 0 and still fails the size check, because it is under 288 bytes.
  if (f.size() >= 28) {
    std::memcpy(&count, f.data() + 20, 4);
    std::memcpy(&value, f.data() + 24, 4);
  }
  // In 64 bits, so that no count wraps round to a size the file has.
  if (f.size() < 288 || uint64_t{f.size()} != 288 + uint64_t{count} * 4) {
    t.push(0x80000003u);
    return kContinue;
  }
  // The count is written even when it is 0, but the items area is touched only for a positive
  // count.
  std::memcpy(t.access(countAddress, 4), &count, 4);
  if (count > 0) {
    // Each item is 8 bytes: the base plus the file's offset, wrapping modulo 2^32, then the shared
    // value. A count of 3 needs a file of exactly 300 bytes and fills 24 bytes of items, the first
    // from the offset at byte 288.
    uint8_t* items = t.access(itemsAddress, count * 8);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset;
      std::memcpy(&offset, f.data() + 288 + 4 * size_t{i}, 4);
      const uint32_t item[2] = {base + offset, value};
      std::memcpy(items + 8 * size_t{i}, item, 8);
    }
  }
  // 0 is pushed only after every item has been written.
  t.push(0);
  return kContinue;
}

int op_cdUnavailable(ScriptThread& t) {
  // Each opcode routed here raises a script error when used.
  raise_script_error(sjisf("CDオーディオの命令はこのエンジンではまだ使えません"), t);
}

}  // namespace orv
