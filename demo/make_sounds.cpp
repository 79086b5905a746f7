// Writes the demo's sounds, made here from code: "bgm.bw", eight seconds of music in Ogg Vorbis
// that loop from their start (a I-vi-IV-V progression of arpeggios over a soft bass), and
// "click.bw", a short click in Huffman-coded adaptive codes.
//
// usage: demo_sounds OUT_FOLDER

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "sound/lib/bw_encode.h"

namespace {

using orv::sound::PcmSound;

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

double note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

PcmSound music() {
  PcmSound p;
  p.rate = 22050;
  p.channels = 2;
  const double beat = 0.25;  // seconds per arpeggio note
  const int chords[4][4] = {{-9, -5, -2, 3},
                            {-12, -9, -5, 0},
                            {-16, -12, -9, -4},
                            {-14, -10, -7, -2}};  // C, Am, F, G around middle C
  const size_t frames = static_cast<size_t>(8.0 * p.rate);
  p.samples.resize(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / p.rate;
    const int bar = static_cast<int>(t / 2.0) % 4;
    const int step = static_cast<int>(t / beat) % 8;
    const double inNote = std::fmod(t, beat);
    const int pitch = chords[bar][step < 4 ? step : 7 - step] + 12;
    const double env = std::exp(-inNote * 6.0);
    const double lead = 0.30 * env * std::sin(2 * M_PI * note(pitch) * t);
    const double bass = 0.18 * std::sin(2 * M_PI * note(chords[bar][0] - 12) * t);
    // The lead leans a little to the left on even notes, to the right on odd ones.
    const double pan = step % 2 ? 0.35 : 0.65;
    p.samples[2 * f] = static_cast<int16_t>(32767 * (lead * pan * 1.4 + bass));
    p.samples[2 * f + 1] = static_cast<int16_t>(32767 * (lead * (1 - pan) * 1.4 + bass));
  }
  return p;
}

PcmSound click() {
  PcmSound p;
  p.rate = 22050;
  p.channels = 1;
  const size_t frames = static_cast<size_t>(0.08 * p.rate);
  p.samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / p.rate;
    p.samples[f] = static_cast<int16_t>(20000 * std::exp(-t * 60) * std::sin(2 * M_PI * 1760 * t));
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_sounds OUT_FOLDER\n");
    return 64;
  }
  const std::string folder = argv[1];
  std::string error;
  orv::sound::EncodeOptions bgm;
  bgm.type = 3;
  bgm.loop = true;
  bgm.loopStart = 0;
  orv::sound::EncodeOptions se;
  se.type = 2;
  const auto musicFile = orv::sound::encodeBw(music(), bgm, error);
  const auto clickFile = orv::sound::encodeBw(click(), se, error);
  if (musicFile.empty() || clickFile.empty()) {
    std::fprintf(stderr, "demo_sounds: %s\n", error.c_str());
    return 1;
  }
  if (!write(folder + "/bgm.bw", musicFile) || !write(folder + "/click.bw", clickFile)) {
    std::fprintf(stderr, "demo_sounds: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
