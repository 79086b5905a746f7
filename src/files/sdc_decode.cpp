// SDC reading: header and checksum checks, then the items, every read checked.

#include <cstring>

#include "base/byte_reader.h"
#include "files/random.h"
#include "files/sdc.h"

namespace orv {

namespace {

// The 16 bytes are compared whole, terminator included; the encoder keeps an identical copy of its
// own, so a change to one must be made to both.
constexpr uint8_t kSignature[16] = {'S', 'D', 'C', ' ', 'F', 'O', 'R', 'M',
                                    'A', 'T', ' ', '1', '.', '0', '0', 0};

// Stores the text only when a destination was given, and returns false in either case.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// For example: "damaged data: match cut short at output offset 40".
std::string offsetText(const char* what, size_t value) {
  return std::string("damaged data: ") + what + " at output offset " + std::to_string(value);
}

// Copies exactly n bytes (1 to 32) between places that do not overlap, as two possibly
// overlapping pieces of a fixed size: most items are this short, and a call to memcpy would
// cost more than the copy.
inline void copyShort(uint8_t* out, const uint8_t* from, size_t n) {
  // For n between k and 2k the first k and last k bytes together cover all n. For example, n = 11
  // with k = 8 copies [0, 8) and [3, 11), and bytes 3 to 7 are written twice with the same values.
  // That is why n may not exceed 32.
  auto piece = [&]<size_t k>() {
    uint8_t a[k], b[k];
    std::memcpy(a, from, k);
    std::memcpy(b, from + n - k, k);
    std::memcpy(out, a, k);
    std::memcpy(out + n - k, b, k);
  };
  if (n >= 16)
    piece.template operator()<16>();
  else if (n >= 8)
    piece.template operator()<8>();
  else if (n >= 4)
    piece.template operator()<4>();
  else if (n >= 2)
    piece.template operator()<2>();
  else
    out[0] = from[0];
}

// Runs the items into dest[0, limit); the number of bytes written, or nothing.
std::optional<size_t> runItems(std::span<const uint8_t> items, uint8_t* dest, size_t limit,
                               std::string* error) {
  ByteReader r(items);
  size_t written = 0;
  // Reports the output offset reached when the fault is found, not the input offset.
  auto bad = [&](const char* what) -> std::optional<size_t> {
    if (error) *error = offsetText(what, written);
    return std::nullopt;
  };
  uint8_t first;
  // Running out of items ends the loop without an error, so the count returned may fall short of
  // the limit.
  while (r.u8(first)) {
    if (first < 0x80) {
      std::span<const uint8_t> run;
      // The run length is the item plus one, so 1 to 128 bytes; item 0x05 takes the next 6.
      if (!r.bytes(size_t{first} + 1, run)) return bad("literal run cut short");
      // Written never exceeds limit, so the subtraction cannot wrap.
      if (run.size() > limit - written) return bad("output exceeds the decoded length");
      if (run.size() <= 32)
        copyShort(dest + written, run.data(), run.size());
      else
        std::memcpy(dest + written, run.data(), run.size());
      written += run.size();
      continue;
    }
    uint8_t second;
    if (!r.u8(second)) return bad("match cut short");
    // Worked case: f = 0x9A, s = 0x05 gives length (19 & 15) + 2 = 5 and distance 2 * 256 + 5 + 2
    // = 519.
    const size_t length = ((first >> 3) & 15) + 2;
    const size_t distance = (size_t{first} & 7) * 256 + second + 2;
    // This check is what keeps `from` inside dest.
    if (distance > written) return bad("match reaches before the start of the output");
    if (length > limit - written) return bad("output exceeds the decoded length");
    uint8_t* out = dest + written;
    const uint8_t* from = out - distance;
    // With no overlap the short copy is allowed; lengths of 2 to 17 lie inside its range of 1 to
    // 32.
    if (distance >= length) {
      copyShort(out, from, length);
    } else {
      // Overlap needs the byte-by-byte order so that freshly written bytes are read again:
      // distance 1 and length 5 repeat the last byte five times.
      for (size_t i = 0; i < length; ++i) out[i] = from[i];
    }
    written += length;
  }
  return written;
}

}  // namespace

bool looksLikeSdc(std::span<const uint8_t> data) {
  // A null result means the 16 bytes are not all present.
  const uint8_t* p = ByteReader(data).at(0, sizeof kSignature);
  return p && std::memcmp(p, kSignature, sizeof kSignature) == 0;
}

bool readSdcHeader(std::span<const uint8_t> data, SdcHeader& header) {
  ByteReader r(data);
  // The whole 32-byte header must be present, not just the signature.
  if (!looksLikeSdc(data) || !r.has(0, kSdcHeaderSize)) return false;
  // Fields sit at 0x10 to 0x1F in the header order.
  return r.u32(0x10, header.seed) && r.u32(0x14, header.compressedSize) &&
         r.u32(0x18, header.decodedSize) && r.u16(0x1C, header.sum) && r.u16(0x1E, header.xorValue);
}

std::optional<std::vector<uint8_t>> sdcItems(std::span<const uint8_t> data, std::string* error) {
  SdcHeader h;
  if (!readSdcHeader(data, h)) {
    fail(error, looksLikeSdc(data) ? "SDC header cut short" : "not an SDC file");
    return std::nullopt;
  }
  std::span<const uint8_t> stored;
  // Bytes after the compressed length are ignored, not rejected.
  if (!ByteReader(data).view(kSdcHeaderSize, h.compressedSize, stored)) {
    fail(error, "compressed length " + std::to_string(h.compressedSize) + " runs past the " +
                    std::to_string(data.size() - kSdcHeaderSize) + " bytes after the header");
    return std::nullopt;
  }
  // Holds the generator bytes first, and then the unscrambled items in the same place.
  std::vector<uint8_t> items(stored.size());
  {
    // The block limits the session, and so the lock, to the fill alone.
    GeneratorSession g(h.seed);
    g.fillBytes(items.data(), items.size());
  }
  // Both checks run over the stored bytes, before unscrambling. An empty body gives sum 0 and XOR
  // 0.
  uint32_t sum = 0;
  uint8_t x = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    const uint8_t s = stored[i];
    sum += s;
    x ^= s;
    // Subtracting the generator byte mod 256 undoes the (byte + generator byte) of the writer.
    items[i] = static_cast<uint8_t>(s - items[i]);
  }
  // Only the low byte of the XOR is computed, so a header whose XOR field has a nonzero high byte
  // fails here.
  if (static_cast<uint16_t>(sum) != h.sum || x != h.xorValue) {
    fail(error, static_cast<uint16_t>(sum) != h.sum ? "sum of the data does not match"
                                                    : "XOR of the data does not match");
    return std::nullopt;
  }
  return items;
}

std::optional<size_t> sdcDecodeInto(std::span<const uint8_t> data, std::span<uint8_t> dest,
                                    std::string* error) {
  SdcHeader h;
  // The size check needs a readable header; if the header cannot be read, sdcItems reports why.
  if (readSdcHeader(data, h) && h.decodedSize > dest.size()) {
    fail(error, "decoded length " + std::to_string(h.decodedSize) + " exceeds the " +
                    std::to_string(dest.size()) + " bytes of the destination");
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> items = sdcItems(data, error);
  if (!items) return std::nullopt;
  // The limit is the header's decoded length, not the size of dest.
  return runItems(*items, dest.data(), h.decodedSize, error);
}

std::optional<std::vector<uint8_t>> sdcDecode(std::span<const uint8_t> data, size_t capacity,
                                              std::string* error) {
  SdcHeader h;
  // The claimed size is refused here, before the output vector is allocated.
  if (readSdcHeader(data, h) && h.decodedSize > capacity) {
    fail(error, "decoded length " + std::to_string(h.decodedSize) + " exceeds the limit of " +
                    std::to_string(capacity) + " bytes");
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> items = sdcItems(data, error);
  if (!items) return std::nullopt;
  std::vector<uint8_t> out(h.decodedSize);
  std::optional<size_t> n = runItems(*items, out.data(), out.size(), error);
  if (!n) return std::nullopt;
  // Shrinks the output to the bytes actually written when the items end early.
  out.resize(*n);
  return out;
}

bool sdcVerify(std::span<const uint8_t> container, std::span<const uint8_t> source) {
  SdcHeader h;
  // The length comparison rejects a mismatch before any decoding is done.
  if (!readSdcHeader(container, h) || h.decodedSize != source.size()) return false;
  std::vector<uint8_t> back(source.size());
  std::optional<size_t> n = sdcDecodeInto(container, back, nullptr);
  // Empty spans skip memcmp, whose pointers may then be null.
  return n && *n == source.size() &&
         (source.empty() || std::memcmp(back.data(), source.data(), source.size()) == 0);
}

}  // namespace orv
