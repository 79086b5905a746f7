// orvtool snd info / decode / encode.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/lib/bw_encode.h"
#include "sound/lib/sound_decoder.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Indexed by the header type 0 to 3; info rejects larger types before indexing.
const char* const kTypeNames[] = {"4-bit adaptive codes", "16-bit PCM",
                                  "Huffman-coded 8-bit adaptive codes", "Ogg Vorbis"};

// Turns parse and open codes into a message that includes the raw code in hex; any code not listed
// reads "damaged".
std::string codeText(uint32_t code) {
  char buf[96];
  const char* what = "damaged";
  switch (code) {
    case sound::kBwShortHeader: what = "shorter than the 64-byte header"; break;
    case sound::kBwBadTag: what = "not a BW file (tag, header size, channels or rate wrong)"; break;
    case sound::kBwTypeMismatch: what = "unknown coding type"; break;
    case sound::kBwVorbisRefused: what = "the Ogg Vorbis data is damaged"; break;
    case sound::kBwBadCodeTree: what = "the code tree's root names no node"; break;
    case sound::kBwImageTooShort: what = "the data size runs past the end of the file"; break;
    case sound::kBwTooLong: what = "the sound is too long"; break;
  }
  std::snprintf(buf, sizeof buf, "%s (0x%08X)", what, code);
  return buf;
}

int runSnd(int argc, char** argv) {
  if (argc < 3) return usage("snd");
  const std::string verb = argv[1];
  const std::string in = argv[2];
  std::vector<uint8_t> data;
  std::string error;

  if (verb == "info" && argc == 3) {
    if (!readFile(in, data, &error)) return fail(in, error);
    sound::BwHeader h;
    // A nonzero result code means the header was refused.
    if (const uint32_t rc = sound::parseBwHeader(data, h)) return fail(in, codeText(rc));
    if (h.type > 3) return fail(in, codeText(sound::kBwTypeMismatch));
    std::printf("type %u (%s)\n", h.type, kTypeNames[h.type]);
    std::printf("channels %u, rate %u Hz, frames %u (%llu ms)\n", h.channels, h.rate, h.frames,
                static_cast<unsigned long long>(uint64_t{h.frames} * 1000 / h.rate));
    std::printf("data size %u%s\n", h.dataSize,
                uint64_t{h.dataSize} + 64 > data.size() ? " (past the end of the file)" : "");
    if (h.loopMode) {
      std::printf("loop from frame %u%s\n", h.loopStart, h.loops() ? "" : " (past the end: none)");
      // Loop states are shown for types 0 and 2, and the loop bit only for type 2.
      if (h.type == 0 || h.type == 2)
        std::printf("loop states (%d, %d) (%d, %d)\n", h.loopState[0], h.loopState[1],
                    h.loopState[2], h.loopState[3]);
      if (h.type == 2) std::printf("loop bit %u\n", h.loopBit);
    } else {
      std::printf("no loop\n");
    }
    if (h.type == 2) std::printf("resolution %u\n", h.resolution);
    return 0;
  }
  if (verb == "decode" && (argc == 4 || argc == 6)) {
    const std::string out = argv[3];
    // frames stays -1 when --frames is absent, and that value is passed unchanged to decodeAll.
    int64_t frames = -1;
    if (argc == 6) {
      uint32_t n = 0;
      if (std::strcmp(argv[4], "--frames") != 0) return usage("snd");
      if (!parseU32(argv[5], n)) return fail(argv[5], "frames must be a number 0..4294967295");
      frames = n;
    }
    if (!readFile(in, data, &error)) return fail(in, error);
    sound::BwHeader h;
    if (const uint32_t rc = sound::parseBwHeader(data, h)) return fail(in, codeText(rc));
    // Checked before openCodec, so a truncated file gets this specific message.
    if (uint64_t{h.dataSize} + 64 > data.size()) return fail(in, codeText(sound::kBwImageTooShort));
    std::unique_ptr<sound::Codec> codec;
    // data is moved into the source here, so the buffer is not used after this call.
    if (const uint32_t rc =
            sound::openCodec(std::make_unique<sound::MemorySource>(std::move(data)), 1.0, codec))
      return fail(in, codeText(rc));
    sound::PcmSound pcm;
    pcm.rate = codec->rate();
    pcm.channels = codec->channels();
    // Limits frames times channels to 2^30 samples; for example, stereo allows up to 2^29 frames.
    // When frames is -1 the test always passes, so argv[5] is read only when --frames was given.
    if (frames > (int64_t{1} << 30) / pcm.channels) return fail(argv[5], "too many frames");
    sound::decodeAll(*codec, pcm.samples, frames);
    if (!writeFile(out, sound::writeWav(pcm), &error)) return fail(out, error);
    return 0;
  }
  // Options come in pairs after OUT, so an even argc of at least 6 means at least one pair; --type
  // is required later.
  if (verb == "encode" && argc >= 6 && argc % 2 == 0) {
    const std::string out = argv[3];
    sound::EncodeOptions opt;
    bool haveType = false;
    for (int i = 4; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      uint32_t v = 0;
      if (flag == "--quality") {
        char* end = nullptr;
        opt.quality = std::strtof(argv[i + 1], &end);
        if (*end || opt.quality < -0.1f || opt.quality > 1.0f)
          return fail(argv[i + 1], "quality is a number -0.1..1");
        continue;
      }
      // Every flag except --quality has its value parsed before the flag name is checked, so an
      // unknown flag with a bad value reports "not a number" rather than usage.
      if (!parseU32(argv[i + 1], v)) return fail(argv[i + 1], "not a number");
      if (flag == "--type") {
        opt.type = v;
        haveType = true;
      } else if (flag == "--loop") {
        // --loop both turns looping on and sets the start frame.
        opt.loop = true;
        opt.loopStart = v;
      } else if (flag == "--resolution") {
        opt.resolution = v;
      } else {
        return usage("snd");
      }
    }
    if (!haveType) return usage("snd");
    if (!readFile(in, data, &error)) return fail(in, error);
    sound::PcmSound pcm;
    if (!sound::readWav(data, pcm, error)) return fail(in, error);
    std::vector<uint8_t> bw = sound::encodeBw(pcm, opt, error);
    // encodeBw signals failure with an empty result and fills in error.
    if (bw.empty()) return fail(in, error);
    if (!writeFile(out, bw, &error)) return fail(out, error);
    return 0;
  }
  return usage("snd");
}

}  // namespace

// Each usage line is one complete form of the command.
ORVTOOL_COMMAND("snd",
                "snd info IN\n"
                "snd decode IN OUT.wav [--frames N]\n"
                "snd encode IN.wav OUT --type T [--loop FRAME] [--resolution R] [--quality Q]",
                runSnd);

}  // namespace orv::tool
