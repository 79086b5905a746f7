/*
 * Reads BMP and BG picture data into numbered bitmaps of a BitmapStore, and writes bitmaps back
 * out as BG data. decodePicture tells the formats apart by a leading "BM". BG data has a 16-byte
 * header of 16-bit fields (width, height, bit count, coding, kind), then either raw pixels (coding
 * 0) or serpentine delta planes (coding 1). In delta planes, plane k holds byte k of every pixel:
 * even rows run left to right, odd rows right to left, and each byte is the difference from the
 * previous one in that walk. encodeBg builds that form, and decodePlanes and its SSE2 24-bit
 * variant undo it. Decoded A8R8G8B8 bitmaps then have the store's matte colour removed.
 */
#include "graphics/picture_formats.h"

#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "base/byte_reader.h"
#include "graphics/bitmap_store.h"

namespace orv {

namespace {

// Only the first ten header bytes are read. encodeBg leaves the other six as 0.
constexpr uint64_t kBgHeaderSize = 16;
constexpr uint16_t kBgKindVectorMap = 4;

struct BgLayout {
  int32_t mode;
  uint32_t storedBytes;  // bytes per stored pixel
};

// Maps the BG bit count to a pixel mode and a stored pixel width. 32 bits means a vector map only
// when kind is 4, otherwise A8R8G8B8. 24-bit pixels are stored in 3 bytes but decoded into 4-byte
// X8R8G8B8. An unknown count returns false.
bool bgLayout(uint16_t bitCount, uint16_t kind, BgLayout& out) {
  switch (bitCount) {
    case 8: out = {kModeGray, 1}; return true;
    case 16: out = {kModeX1R5G5B5, 2}; return true;
    case 24: out = {kModeX8R8G8B8, 3}; return true;
    case 32: out = {kind == kBgKindVectorMap ? kModeVectorMap : kModeA8R8G8B8, 4}; return true;
    case 48: out = {kModeVectorDistance, 6}; return true;
    default: return false;
  }
}

// Running sums of one row of each of three planes, 16 bytes at a time: log-step prefix sums
// in each vector plus the carry of everything before, kept as a broadcast vector. The three
// planes' carry chains are independent, so they overlap. Carries come back for the next row.
inline __m128i prefix16(__m128i x, __m128i carry) {
  // After the four shift-and-add steps, byte i holds the sum of bytes 0..i modulo 256. For
  // example, sixteen 1s become 1, 2, …, 16.
  x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
  return _mm_add_epi8(x, carry);
}

// Broadcasts byte 15, the running total after this block, to all lanes as the next block's carry.
// unpackhi puts byte 15 twice into word 7, shufflehi copies word 7 into words 4..7, and
// shuffle_epi32 copies dword 3 everywhere.
inline __m128i broadcastLastByte(__m128i x) {
  x = _mm_unpackhi_epi8(x, x);        // byte 15 in word 7
  x = _mm_shufflehi_epi16(x, 0xFF);   // in words 4..7
  return _mm_shuffle_epi32(x, 0xFF);  // everywhere
}

// Works on three planes of w bytes each. The vector loop covers whole 16-byte blocks and the
// scalar tail covers the rest. For example, with w = 20, one block covers bytes 0..15 and the tail
// covers 16..19.
void prefixRows3(const uint8_t* const in[3], uint8_t* const out[3], uint32_t w, uint8_t carry[3]) {
  __m128i c0 = _mm_set1_epi8(static_cast<char>(carry[0]));
  __m128i c1 = _mm_set1_epi8(static_cast<char>(carry[1]));
  __m128i c2 = _mm_set1_epi8(static_cast<char>(carry[2]));
  uint32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    const __m128i x0 = prefix16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[0] + i)), c0);
    const __m128i x1 = prefix16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[1] + i)), c1);
    const __m128i x2 = prefix16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[2] + i)), c2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + i), x0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + i), x1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2] + i), x2);
    c0 = broadcastLastByte(x0);
    c1 = broadcastLastByte(x1);
    c2 = broadcastLastByte(x2);
  }
  // Lane 0 of the broadcast carry holds the last summed byte, or the incoming carry when w < 16
  // and no block ran.
  carry[0] = static_cast<uint8_t>(_mm_cvtsi128_si32(c0));
  carry[1] = static_cast<uint8_t>(_mm_cvtsi128_si32(c1));
  carry[2] = static_cast<uint8_t>(_mm_cvtsi128_si32(c2));
  for (int k = 0; k < 3; ++k)
    for (uint32_t j = i; j < w; ++j)
      out[k][j] = carry[k] = static_cast<uint8_t>(carry[k] + in[k][j]);
}

// 24-bit planes: each row's three planes are summed into row buffers, then interleaved into
// pixels with a 0 fourth byte; odd rows were stored right to left, so their pixels go in from
// the right end.
void decodePlanes24(const uint8_t* planes, const ImageView& v) {
  // The input holds the planes back to back, w*h bytes each, in blue, green, red order. The three
  // row buffers are reused for every row.
  const uint32_t w = static_cast<uint32_t>(v.width);
  const uint32_t h = static_cast<uint32_t>(v.height);
  const size_t planeBytes = size_t{w} * h;
  std::vector<uint8_t> buffers(size_t{w} * 3);
  uint8_t* b = buffers.data();
  uint8_t* g = b + w;
  uint8_t* r = g + w;
  uint8_t carry[3] = {0, 0, 0};
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t y = 0; y < h; ++y) {
    // Row y begins at the same offset in each plane, so the green and red rows lie one and two
    // plane sizes further on.
    const uint8_t* row0 = planes + size_t{y} * w;
    const uint8_t* const in[3] = {row0, row0 + planeBytes, row0 + 2 * planeBytes};
    uint8_t* const out[3] = {b, g, r};
    prefixRows3(in, out, w, carry);
    uint8_t* row = v.row(static_cast<int32_t>(y));
    const bool reversed = (y & 1) != 0;
    uint32_t i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
      const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
      // Interleaving blue with green, then red with zero, and then the two word results yields
      // B,G,R,0 per pixel. px[k] holds stored pixels i+4k to i+4k+3.
      const __m128i bgLo = _mm_unpacklo_epi8(vb, vg), bgHi = _mm_unpackhi_epi8(vb, vg);
      const __m128i r0Lo = _mm_unpacklo_epi8(vr, zero), r0Hi = _mm_unpackhi_epi8(vr, zero);
      __m128i px[4] = {_mm_unpacklo_epi16(bgLo, r0Lo), _mm_unpackhi_epi16(bgLo, r0Lo),
                       _mm_unpacklo_epi16(bgHi, r0Hi), _mm_unpackhi_epi16(bgHi, r0Hi)};
      for (uint32_t k = 0; k < 4; ++k) {
        // On a reversed row, the four stored pixels belong at columns w-1-(i+4k) down to
        // w-4-(i+4k). The store therefore starts at w-i-4k-4, and shuffle 0x1B reverses the four
        // pixels. For example, with w = 16 and i = k = 0, the store starts at column 12 and stored
        // pixel 0 lands in column 15.
        uint8_t* at = reversed ? row + size_t{w - i - 4 * k - 4} * 4 : row + size_t{i + 4 * k} * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         reversed ? _mm_shuffle_epi32(px[k], 0x1B) : px[k]);
      }
    }
    for (; i < w; ++i) {
      uint8_t* at = row + size_t{reversed ? w - 1 - i : i} * 4;
      at[0] = b[i], at[1] = g[i], at[2] = r[i], at[3] = 0;
    }
  }
}

// Serpentine delta planes into the bitmap's pixels. Plane k is byte k of every stored pixel;
// bitmaps whose pixels are wider than the stored ones get 0 in the extra bytes.
void decodePlanes(const uint8_t* planes, const ImageView& v, uint32_t storedBytes) {
  // The 24-bit case has its own path because 3 stored bytes fill 4-byte pixels and a 0 fourth byte
  // must be written.
  if (storedBytes == 3) return decodePlanes24(planes, v);
  const uint32_t w = static_cast<uint32_t>(v.width);
  const uint32_t h = static_cast<uint32_t>(v.height);
  const intptr_t step = v.bpp;
  const uint8_t* in = planes;
  // Works plane by plane. value is reset only when a new plane starts, so the delta chain
  // continues across row ends. in advances through the planes one after another.
  for (uint32_t k = 0; k < storedBytes; ++k) {
    uint8_t value = 0;
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = v.row(static_cast<int32_t>(y)) + k;
      if ((y & 1) == 0) {
        uint8_t* p = row;
        for (uint32_t x = 0; x < w; ++x, p += step)
          *p = value = static_cast<uint8_t>(value + *in++);
      } else {
        // Odd rows start at the last pixel and step left.
        uint8_t* p = row + (w - 1) * step;
        for (uint32_t x = 0; x < w; ++x, p -= step)
          *p = value = static_cast<uint8_t>(value + *in++);
      }
    }
  }
}

}  // namespace

// Anything without this two-byte mark, including data shorter than 2 bytes, is treated as BG.
bool isBmpData(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

uint32_t decodeBg(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  ByteReader in(bytes);
  uint16_t width = 0, height = 0, bitCount = 0, coding = 0, kind = 0;
  if (!in.has(0, kBgHeaderSize)) return kPictureBadBitCount;
  in.u16(0, width);
  in.u16(2, height);
  in.u16(4, bitCount);
  in.u16(6, coding);
  in.u16(8, kind);
  BgLayout layout;
  if (!bgLayout(bitCount, kind, layout)) return kPictureBadBitCount;
  // Delta coding is accepted only up to 4 stored bytes, so 48-bit BG data must be raw. Coding
  // values above 1 are refused.
  if (coding > 1 || (coding == 1 && layout.storedBytes > 4)) return kPictureBadBitCount;
  // With 16-bit dimensions and at most 6 bytes per pixel, the product fits easily in 64 bits. data
  // is null when the reader refuses the range.
  const uint64_t dataBytes = uint64_t{width} * height * layout.storedBytes;
  const uint8_t* data = in.at(kBgHeaderSize, dataBytes);
  if (!data) return kPictureBadBitCount;

  if (coding == 0) {
    return store.createFromData(number, width, height, layout.mode, data, dataBytes)
               ? kPictureOk
               : kBgCreateFailed;
  }
  // Every byte of the new bitmap is written by the planes (24 bits: with a 0 fourth byte).
  if (!store.createForWriting(number, width, height, layout.mode)) return kBgCreateFailed;
  const ImageView& v = *store.view(number);
  decodePlanes(data, v, layout.storedBytes);
  // Only straight 32-bit colour gets matte removal. Vector maps, though also 32-bit, keep their
  // bytes.
  if (layout.mode == kModeA8R8G8B8) removeMatte(v, store.matteColour());
  return kPictureOk;
}

uint32_t decodeBmp(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  ByteReader in(bytes);
  uint32_t dataOffset, headerSize, compression;
  int32_t width, height;
  uint16_t planes, bitCount;
  // Requires the 14-byte file header followed by a 40-byte info header. The fields are read at
  // their offsets in that layout.
  if (!in.u32(14, headerSize) || headerSize != 40 || !in.has(14, 40)) return kBmpNotWindows;
  in.u32(10, dataOffset);
  in.i32(18, width);
  in.i32(22, height);
  in.u16(26, planes);
  in.u16(28, bitCount);
  in.u32(30, compression);
  if (planes != 1) return kBmpBadPlanes;
  int32_t mode;
  switch (bitCount) {
    case 8: mode = kModeGray; break;
    case 16: mode = kModeX1R5G5B5; break;
    case 24: mode = kModeX8R8G8B8; break;
    case 32: mode = kModeA8R8G8B8; break;
    default: return kPictureBadBitCount;
  }
  // Only uncompressed pixel data is read. The 8-bit values are copied into a gray bitmap, and any
  // colour table is not read.
  if (compression != 0) return kBmpCompressed;
  // Rows stored top-down (negative height) are read as such.
  if (width <= 0 || height == 0 || height == INT32_MIN) return kBmpBadSize;
  const bool topDown = height < 0;
  const int32_t rows = topDown ? -height : height;
  // BMP rows are padded to a multiple of 4 bytes. For example, width 3 at 24 bits gives rowBytes 9
  // and stride 12. The last row only needs rowBytes.
  const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(width)} * (bitCount / 8);
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint8_t* data = in.at(dataOffset, stride * (rows - 1) + rowBytes);
  if (!data) return kBmpBadSize;

  if (!store.createForWriting(number, width, rows, mode)) return kBmpCreateFailed;
  const ImageView& v = *store.view(number);
  for (int32_t y = 0; y < rows; ++y) {
    // Bottom-up files store the bottom row first. With rows = 3, bitmap row 0 reads stored row 2.
    const uint8_t* s = data + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y);
    uint8_t* d = v.row(y);
    // 24-bit pixels widen to 4 bytes with a 0 fourth byte. Every other mode has equal widths, so
    // whole rows are copied.
    if (mode == kModeX8R8G8B8) {
      for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
    } else {
      std::memcpy(d, s, rowBytes);
    }
  }
  if (mode == kModeA8R8G8B8) removeMatte(v, store.matteColour());
  return kPictureOk;
}

uint32_t decodePicture(std::span<const uint8_t> bytes, BitmapStore& store, int32_t number) {
  return isBmpData(bytes) ? decodeBmp(bytes, store, number) : decodeBg(bytes, store, number);
}

// Returns an empty vector for the scalar-grid mode, invalid modes, coding other than 0 or 1, delta
// coding of 6-byte pixels, or dimensions that do not fit 16 bits.
std::vector<uint8_t> encodeBg(const ImageView& image, int coding) {
  uint16_t bitCount, kind = 0;
  uint32_t storedBytes;
  switch (image.mode) {
    case kModeGray: bitCount = 8, storedBytes = 1; break;
    case kModeX1R5G5B5: bitCount = 16, storedBytes = 2; break;
    case kModeX8R8G8B8: bitCount = 24, storedBytes = 3; break;
    case kModeA8R8G8B8: bitCount = 32, storedBytes = 4; break;
    case kModeVectorMap: bitCount = 32, storedBytes = 4, kind = kBgKindVectorMap; break;
    case kModeVectorDistance: bitCount = 48, storedBytes = 6; break;
    default: return {};
  }
  if (coding < 0 || coding > 1 || (coding == 1 && storedBytes > 4)) return {};
  if (image.width < 0 || image.height < 0 || image.width > 0xFFFF || image.height > 0xFFFF)
    return {};
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
  std::vector<uint8_t> out(kBgHeaderSize + w * h * storedBytes);
  const uint16_t header[5] = {static_cast<uint16_t>(w), static_cast<uint16_t>(h), bitCount,
                              static_cast<uint16_t>(coding), kind};
  // The header words are copied in host byte order.
  std::memcpy(out.data(), header, sizeof header);
  uint8_t* o = out.data() + kBgHeaderSize;
  if (coding == 0) {
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* s = image.row(static_cast<int32_t>(y));
      // Raw coding writes the first storedBytes bytes of each pixel, so X8R8G8B8 loses its fourth
      // byte.
      for (size_t x = 0; x < w; ++x, s += image.bpp, o += storedBytes)
        std::memcpy(o, s, storedBytes);
    }
    return out;
  }
  // This mirrors decodePlanes. For example, consecutive values 10, 12, 12 in the walk encode as
  // 10, 2, 0.
  for (uint32_t k = 0; k < storedBytes; ++k) {
    uint8_t previous = 0;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = image.row(static_cast<int32_t>(y)) + k;
      for (size_t i = 0; i < w; ++i) {
        const size_t x = (y & 1) == 0 ? i : w - 1 - i;
        const uint8_t value = row[x * image.bpp];
        *o++ = static_cast<uint8_t>(value - previous);
        previous = value;
      }
    }
  }
  return out;
}

}  // namespace orv
