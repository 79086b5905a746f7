/*
 * Encodes 16-bit PCM as a BW file and converts PCM to and from WAV. encodeBw checks the channels,
 * rate, type and loop start, then fills a BwHeader. The coder for the type appends the data block
 * and records loop state in the header, and the 64-byte header goes in front. The adaptive coders
 * choose each code greedily against the decoder's own step function, so decoding reproduces the
 * encoder's state exactly. Type 2 then Huffman-codes the code bytes, and type 3 runs libvorbis
 * into Ogg pages.
 */
#include "sound/lib/bw_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <queue>

#include "base/byte_reader.h"
#include "sound/lib/bw_file.h"

namespace orv::sound {

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// The code whose decoded output comes nearest the target; the state advances with it.
template <typename Step>
unsigned bestCode(AdaptiveState& st, int target, unsigned codes, Step step) {
  unsigned best = 0;
  int64_t bestErr = INT64_MAX;
  // Every candidate runs on a copy, so only the chosen code advances st; on equal error the lower
  // code wins, since only a strictly smaller error replaces best.
  for (unsigned c = 0; c < codes; ++c) {
    AdaptiveState t = st;
    const int64_t err = std::abs(int64_t{step(t, c)} - target);
    if (err < bestErr) bestErr = err, best = c;
  }
  step(st, best);
  return best;
}

void encodeType0(const PcmSound& pcm, BwHeader& h, std::vector<uint8_t>& data) {
  const uint32_t ch = pcm.channels;
  AdaptiveState st[2];
  const size_t frames = pcm.frames();
  // Mono pads an odd sound with one code; the header's frame count keeps it out.
  std::vector<uint8_t> codes;
  for (size_t f = 0; f < frames; ++f) {
    // The state saved is the one before frame loopStart is coded, which the decoder restores
    // before decoding that frame; in mono the second pair keeps its initial values.
    if (h.loopMode && f == h.loopStart) {
      h.loopState[0] = st[0].sample, h.loopState[1] = st[0].step;
      h.loopState[2] = st[1].sample, h.loopState[3] = st[1].step;
    }
    for (uint32_t c = 0; c < ch; ++c) {
      // Codes are interleaved by frame, channel 0 first, so a stereo byte holds one frame.
      codes.push_back(static_cast<uint8_t>(
          bestCode(st[c], pcm.samples[f * ch + c], 16,
                   [](AdaptiveState& s, unsigned code) { return adaptive4(s, code); })));
    }
  }
  if (codes.size() & 1) codes.push_back(0);
  for (size_t i = 0; i < codes.size(); i += 2) {
    data.push_back(static_cast<uint8_t>(codes[i] | codes[i + 1] << 4));
  }
}

void encodeType2(const PcmSound& pcm, BwHeader& h, std::vector<uint8_t>& data) {
  const uint32_t ch = pcm.channels;
  const uint64_t e = adaptive8Scale(h.resolution);
  AdaptiveState st[2];
  std::vector<uint8_t> codes;
  size_t loopCode = 0;
  for (size_t f = 0; f < pcm.frames(); ++f) {
    if (h.loopMode && f == h.loopStart) {
      h.loopState[0] = st[0].sample, h.loopState[1] = st[0].step;
      h.loopState[2] = st[1].sample, h.loopState[3] = st[1].step;
      // Remembers which code begins frame loopStart; its bit offset is known only once the Huffman
      // paths exist.
      loopCode = codes.size();
    }
    for (uint32_t c = 0; c < ch; ++c) {
      codes.push_back(static_cast<uint8_t>(
          bestCode(st[c], pcm.samples[f * ch + c], 256,
                   [e](AdaptiveState& s, unsigned code) { return adaptive8(s, code, e); })));
    }
  }
  // Huffman tree over the code bytes used; inner nodes are numbered from 256 as they are made.
  uint64_t count[256] = {};
  for (uint8_t c : codes) ++count[c];
  using Item = std::pair<uint64_t, uint32_t>;  // weight, node
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (uint32_t s = 0; s < 256; ++s) {
    if (count[s]) queue.push({count[s], s});
  }
  uint16_t child[255][2] = {};
  uint32_t next = 256;
  // An empty sound still gets a one-leaf tree on code 0, so a root is always written.
  if (queue.empty()) queue.push({1, 0});
  if (queue.size() == 1) {  // one symbol still takes one bit, so the stream has a length
    const uint32_t s = queue.top().second;
    queue.pop();
    // The single leaf hangs under both branches of inner node 256, so its code takes one bit.
    child[0][0] = child[0][1] = static_cast<uint16_t>(s);
    queue.push({1, next++});
  }
  // Each merge makes node next from the two lightest items, the lighter under bit 0; k used codes
  // make k - 1 inner nodes, at most 255, the size of child.
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    child[next - 256][0] = static_cast<uint16_t>(a.second);
    child[next - 256][1] = static_cast<uint16_t>(b.second);
    queue.push({a.first + b.first, next++});
  }
  const uint32_t root = queue.top().second;
  // Each symbol's path from the root.
  std::vector<std::vector<uint8_t>> path(256);
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> stack{{root, {}}};
  while (!stack.empty()) {
    auto [node, p] = stack.back();
    stack.pop_back();
    if (node < 256) {
      if (path[node].empty()) path[node] = p;
      continue;
    }
    for (uint8_t b = 0; b < 2; ++b) {
      auto q = p;
      q.push_back(b);
      stack.push_back({child[node - 256][b], q});
    }
  }
  // Tree block: 8 zero bytes, the root as 32 bits, then all 255 child pairs as 16 bits, 8 + 4 +
  // 1,020 = 1,032 bytes; unused pairs stay 0.
  data.insert(data.end(), 8, 0);
  put32(data, root);
  for (int n = 0; n < 255; ++n) put16(data, child[n][0]), put16(data, child[n][1]);
  uint64_t bit = 0;
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < codes.size(); ++i) {
    // loopBit counts from the first byte after the tree block; the decoder seeks to byte loopBit /
    // 8 and starts at bit loopBit % 8.
    if (h.loopMode && i == loopCode) h.loopBit = static_cast<uint32_t>(bit);
    for (uint8_t b : path[codes[i]]) {
      // Bits fill each byte from the top: stream bit 0 is 0x80 of byte 0, and a zero byte is added
      // at every eighth bit.
      if (bit % 8 == 0) stream.push_back(0);
      if (b) stream.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
      ++bit;
    }
  }
  data.insert(data.end(), stream.begin(), stream.end());
}

bool encodeType3(const PcmSound& pcm, float quality, std::vector<uint8_t>& data,
                 std::string& error) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(pcm.channels), static_cast<long>(pcm.rate),
                             quality) != 0) {
    vorbis_info_clear(&vi);
    error = "the Vorbis encoder refused this rate and channel count";
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The three header packets are flushed onto pages of their own before any audio, as Ogg Vorbis
  // streams begin.
  ogg_stream_init(&os, 1);
  ogg_packet hdr, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &hdr, &comm, &code);
  ogg_stream_packetin(&os, &hdr);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto emit = [&](const ogg_page& p) {
    data.insert(data.end(), p.header, p.header + p.header_len);
    data.insert(data.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &og)) emit(og);
  const uint32_t ch = pcm.channels;
  const size_t frames = pcm.frames();
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // Feeds at most 4,096 frames a pass, deinterleaved and scaled to -1..1; a pass with nothing
    // left writes 0 frames, which tells libvorbis the input ended.
    const size_t n = std::min<size_t>(frames - done, 4096);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < ch; ++c) buf[c][i] = pcm.samples[(done + i) * ch + c] / 32768.f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // Takes every block the analysis has ready, through the bitrate manager into packets, and
    // emits each page as it fills.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          emit(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // After the end of input the last partial page is flushed, and the loop ends even without an
    // end-of-stream page.
    if (n == 0) {
      while (ogg_stream_flush(&os, &og)) emit(og);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeBw(const PcmSound& pcm, const EncodeOptions& opt, std::string& error) {
  if (pcm.channels != 1 && pcm.channels != 2) {
    error = "a sound has 1 or 2 channels";
    return {};
  }
  if (pcm.rate < kMinRate || pcm.rate > kMaxRate) {
    error = "the sample rate is outside 1000..192000";
    return {};
  }
  if (opt.type > 3) {
    error = "the type is 0, 1, 2 or 3";
    return {};
  }
  BwHeader h;
  h.frames = pcm.frames();
  h.rate = pcm.rate;
  h.channels = pcm.channels;
  h.type = opt.type;
  h.loopMode = opt.loop ? 1 : 0;
  // A loop must start inside the sound, so an empty sound cannot loop.
  h.loopStart = opt.loop ? opt.loopStart : 0;
  if (opt.loop && opt.loopStart >= h.frames) {
    error = "the loop start lies past the end of the sound";
    return {};
  }
  h.resolution = opt.type == 2 ? opt.resolution : 0;
  std::vector<uint8_t> data;
  switch (opt.type) {
    case 0: encodeType0(pcm, h, data); break;
    case 1:
      for (int16_t s : pcm.samples) put16(data, static_cast<uint16_t>(s));
      break;
    case 2: encodeType2(pcm, h, data); break;
    case 3:
      if (!encodeType3(pcm, opt.quality, data, error)) return {};
      break;
  }
  if (data.size() > UINT32_MAX - kBwHeaderSize) {
    error = "the sound is too long for one file";
    return {};
  }
  h.dataSize = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> out(kBwHeaderSize);
  writeBwHeader(h, out.data());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> writeWav(const PcmSound& pcm) {
  const uint32_t bytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::vector<uint8_t> v(44 + size_t{bytes});
  auto at32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  std::memcpy(v.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
  at32(4, 36 + bytes);
  at32(16, 16);
  // Format tag 1 (PCM) and the channel count; then byte rate and block align: 44,100 Hz stereo
  // gives 176,400 bytes a second and 4-byte frames, at 16 bits.
  at32(20, 1 | pcm.channels << 16);
  at32(24, pcm.rate);
  at32(28, pcm.rate * pcm.channels * 2);
  at32(32, pcm.channels * 2 | 16u << 16);
  std::memcpy(v.data() + 36, "data", 4);
  at32(40, bytes);
  if (bytes) std::memcpy(v.data() + 44, pcm.samples.data(), bytes);
  return v;
}

bool readWav(std::span<const uint8_t> bytes, PcmSound& out, std::string& error) {
  ByteReader r(bytes);
  const uint8_t* riff = r.at(0, 12);
  if (!riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  uint64_t pos = 12;
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Walks 8-byte chunk headers from offset 12; a fmt chunk sets the format and the first data
  // chunk ends the walk, so fmt must come before it.
  while (r.has(pos, 8)) {
    uint32_t size = 0;
    r.u32(pos + 4, size);
    const uint8_t* id = r.at(pos, 4);
    const uint64_t body = pos + 8;
    if (!r.has(body, size)) {
      error = "a chunk at offset " + std::to_string(pos) + " runs past the end of the file";
      return false;
    }
    if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
      r.u16(body, format);
      r.u16(body + 2, channels);
      r.u32(body + 4, rate);
      r.u16(body + 14, bits);
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat || format != 1 || bits != 16 || (channels != 1 && channels != 2)) {
        error = "only 16-bit PCM with 1 or 2 channels is read";
        return false;
      }
      out.rate = rate;
      out.channels = channels;
      // A trailing partial frame is dropped: 10 bytes of stereo give 2 frames, 4 samples.
      out.samples.resize(size / (2u * channels) * channels);
      std::memcpy(out.samples.data(), r.at(body, size), out.samples.size() * 2);
      return true;
    }
    // Chunk bodies are padded to even length: an odd size skips one more byte.
    pos = body + size + (size & 1);
  }
  error = "no data chunk";
  return false;
}

}  // namespace orv::sound
