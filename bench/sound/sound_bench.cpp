// The sound library's costs, each beside its peer in one run:
// - mixing all 16 music channels and 64 effect slots for one second of 44.1 kHz stereo against
//   one memcpy of the same source samples (goal: at most 15x), and as a share of a core in real
//   time (goal: at most 1%); the same with the effects at 22,050 Hz through the resampler;
// - decoding ten seconds of stereo in each coding against libvorbisfile decoding the same sound
//   from Ogg (goal: types 0 to 2 faster);
// - the device callback's worst block (1,024 frames, all voices playing) against the block's
//   length.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sound/lib/bw_encode.h"
#include "sound/lib/sound_decoder.h"
#include "sound/lib/sound_library.h"
#include "support/ratios.h"

namespace {

using namespace orv::sound;

PcmSound tone(double seconds, uint32_t rate, uint32_t seed) {
  PcmSound p;
  p.rate = rate;
  p.channels = 2;
  const size_t frames = static_cast<size_t>(seconds * rate);
  p.samples.resize(frames * 2);
  uint32_t noise = seed;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      noise = noise * 1103515245u + 12345u;
      const double v = 9000 * std::sin(2 * M_PI * (220.0 + 55 * seed + 110 * c) * f / rate) +
                       ((noise >> 16) & 1023) - 512;
      p.samples[f * 2 + c] = static_cast<int16_t>(v);
    }
  }
  return p;
}

std::vector<uint8_t> encoded(const PcmSound& p, uint32_t type, bool loop) {
  EncodeOptions o;
  o.type = type;
  o.loop = loop;
  std::string error;
  return encodeBw(p, o, error);
}

// The music channels read their file through the platform's files: one file in memory.
class OneFile : public orv::FileSystem {
 public:
  explicit OneFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<orv::ReadableFile> openRead(std::string_view) override {
    struct File : orv::ReadableFile {
      const std::vector<uint8_t>& b;
      explicit File(const std::vector<uint8_t>& bytes) : b(bytes) {}
      uint64_t size() const override { return b.size(); }
      size_t read(uint64_t offset, void* dest, size_t n) override {
        if (offset >= b.size()) return 0;
        n = std::min<size_t>(n, b.size() - offset);
        std::memcpy(dest, b.data() + offset, n);
        return n;
      }
    };
    return std::make_unique<File>(bytes_);
  }
  orv::PathKind kind(std::string_view) override { return orv::PathKind::File; }
  bool writeWhole(std::string_view, std::span<const uint8_t>) override { return false; }
  bool createFolder(std::string_view) override { return false; }
  bool removeFolder(std::string_view) override { return false; }
  bool removeFile(std::string_view) override { return false; }
  bool copyFile(std::string_view, std::string_view) override { return false; }
  int64_t attributes(std::string_view) override { return 0; }
  bool setAttributes(std::string_view, uint32_t) override { return false; }
  void setCurrentFolder(std::string_view) override {}
  std::string currentFolder() override { return "C:\\"; }
  std::optional<std::filesystem::path> hostPath(std::string_view) override { return {}; }

 private:
  std::vector<uint8_t> bytes_;
};

// A library with every music channel (looping PCM) and every effect slot (5 s) playing.
struct FullMix {
  uint64_t now = 0;
  SoundLibrary lib{[this] { return now; }};
};

std::unique_ptr<FullMix> makeMix(uint32_t effectRate) {
  auto mix = std::make_unique<FullMix>();
  mix->lib.start();
  mix->lib.run();
  OneFile fs(encoded(tone(2, 44100, 1), 1, true));
  for (int c = 0; c < kMusicChannels; ++c) {
    mix->lib.loadMusicFile(fs, c, "bgm.bw", 128, c * 8);
    mix->lib.pauseMusic(c, 0);
  }
  const std::vector<uint8_t> effect = encoded(tone(5, effectRate, 2), 1, false);
  for (int s = 0; s < kEffectSlots; ++s) {
    mix->lib.loadEffect(s, effect, 0, 1.0);
    mix->lib.playEffect(s, 128, s * 2);
  }
  return mix;
}

void mixAll(benchmark::State& state, uint32_t effectRate) {
  auto mix = makeMix(effectRate);
  std::vector<int16_t> out(44100 * 2);
  for (auto _ : state) {
    state.PauseTiming();
    mix->lib.pump();  // decode-ahead runs on its own thread in the program
    for (int s = 0; s < kEffectSlots; ++s) {
      if (!mix->lib.effectPlaying(s)) mix->lib.playEffect(s, 128, s * 2);
    }
    state.ResumeTiming();
    mix->lib.render(out.data(), 44100);
    benchmark::DoNotOptimize(out.data());
  }
}

void memcpyPeer(benchmark::State& state) {
  // The same source samples: 80 voices of one second of stereo.
  const size_t bytes = size_t{80} * 44100 * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// Ten seconds of stereo at 44.1 kHz in each coding.
const std::vector<uint8_t>& file(uint32_t type) {
  static std::vector<uint8_t> files[4];
  if (files[type].empty()) files[type] = encoded(tone(10, 44100, 3), type, false);
  return files[type];
}

void decodeType(benchmark::State& state, uint32_t type) {
  std::vector<int16_t> out;
  for (auto _ : state) {
    std::unique_ptr<Codec> codec;
    openCodec(std::make_unique<MemorySource>(file(type)), 1.0, codec);
    decodeAll(*codec, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.size() != 441000u * 2) state.SkipWithError("wrong length");
}

// libvorbisfile alone on the Ogg stream of the type-3 file, from memory.
struct OggMemory {
  const uint8_t* p;
  size_t size, pos;
};
size_t oggRead(void* dst, size_t size, size_t n, void* src) {
  auto* m = static_cast<OggMemory*>(src);
  const size_t k = std::min(size * n, m->size - m->pos);
  std::memcpy(dst, m->p + m->pos, k);
  m->pos += k;
  return k / size;
}
int oggSeek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<OggMemory*>(src);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? int64_t(m->pos)
                                            : int64_t(m->size);
  if (base + off < 0 || size_t(base + off) > m->size) return -1;
  m->pos = size_t(base + off);
  return 0;
}
long oggTell(void* src) { return long(static_cast<OggMemory*>(src)->pos); }

void vorbisfilePeer(benchmark::State& state) {
  const std::vector<uint8_t>& f = file(3);
  std::vector<char> out(441000 * 4);
  for (auto _ : state) {
    OggMemory m{f.data() + 64, f.size() - 64, 0};
    OggVorbis_File vf;
    ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{&oggRead, &oggSeek, nullptr, &oggTell});
    size_t have = 0;
    int section = 0;
    long got;
    while (have < out.size() &&
           (got = ov_read(&vf, out.data() + have, int(out.size() - have), 0, 2, 1, &section)) > 0)
      have += size_t(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
}

// CPU time of this thread: the machine is shared, so wall time says little.
double threadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One second of mix as a share of a core in real time (best of five, CPU time).
void realTimeShare() {
  for (uint32_t rate : {44100u, 22050u}) {
    auto mix = makeMix(rate);
    std::vector<int16_t> out(44100 * 2);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      mix->lib.pump();
      const double t0 = threadCpuMs();
      mix->lib.render(out.data(), 44100);
      best = std::min(best, threadCpuMs() - t0);
    }
    std::printf("real time: all 80 voices (effects at %u Hz) take %.2f%% of a core (goal 1%%)\n",
                rate, best / 10.0);
  }
}

// Worst block of the device callback over 20 seconds of output, everything playing.
void callbackWorstCase() {
  auto mix = makeMix(22050);
  std::vector<int16_t> out(1024 * 2);
  double worst = 0, total = 0;
  const int blocks = 20 * 44100 / 1024;
  for (int i = 0; i < blocks; ++i) {
    if (i % 4 == 0) {
      mix->lib.pump();
      for (int s = 0; s < kEffectSlots; ++s) {
        if (!mix->lib.effectPlaying(s)) mix->lib.playEffect(s, 128, s * 2);
      }
    }
    const double t0 = threadCpuMs();
    mix->lib.tryRender(out.data(), 1024);
    const double ms = threadCpuMs() - t0;
    worst = std::max(worst, ms);
    total += ms;
  }
  const double blockMs = 1024 * 1000.0 / 44100;
  std::printf(
      "callback (CPU time): worst block %.3f ms, mean %.3f ms, block length %.2f ms (worst "
      "%.1f%%)\n",
      worst, total / blocks, blockMs, 100 * worst / blockMs);
}

}  // namespace

int main(int argc, char** argv) {
  for (uint32_t type = 0; type < 4; ++type) file(type);  // encoded before anything is timed
  benchmark::RegisterBenchmark("mix_all_1s", [](benchmark::State& s) {
    mixAll(s, 44100);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("mix_all_1s_resampled", [](benchmark::State& s) {
    mixAll(s, 22050);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memcpy_80_voices_1s", memcpyPeer)->Unit(benchmark::kMillisecond);
  for (uint32_t type = 0; type < 4; ++type) {
    benchmark::RegisterBenchmark(("decode_type" + std::to_string(type)).c_str(),
                                 [type](benchmark::State& s) { decodeType(s, type); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("vorbisfile_10s", vorbisfilePeer)->Unit(benchmark::kMillisecond);
  return orv::bench::runWithRatios(
      argc, argv,
      {
          {"mix 80 voices vs memcpy", "mix_all_1s", "memcpy_80_voices_1s", 15},
          {"mix, effects resampled vs memcpy", "mix_all_1s_resampled", "memcpy_80_voices_1s", 0},
          {"decode type 0 vs vorbisfile", "decode_type0", "vorbisfile_10s", 1},
          {"decode type 1 vs vorbisfile", "decode_type1", "vorbisfile_10s", 1},
          {"decode type 2 vs vorbisfile", "decode_type2", "vorbisfile_10s", 1},
          {"decode type 3 (ours) vs vorbisfile", "decode_type3", "vorbisfile_10s", 0},
      },
      [] {
        realTimeShare();
        callbackWorstCase();
      });
}
