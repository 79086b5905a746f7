// orvtool sdc info / decode / encode.

#include <cstdio>
#include <cstring>

#include "files/sdc.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Decoded lengths above this are refused rather than allocated.
constexpr size_t kMaxDecoded = size_t{1} << 30;

// The verb and input path are taken before dispatch; each verb checks its own argument count, and
// any other combination falls through to usage.
int runSdc(int argc, char** argv) {
  if (argc < 3) return usage("sdc");
  const std::string verb = argv[1];
  const std::string in = argv[2];
  std::vector<uint8_t> data;
  std::string error;

  if (verb == "info" && argc == 3) {
    if (!readFile(in, data, &error)) return fail(in, error);
    SdcHeader h;
    // The signature and the header length are checked separately, so a short file reports how many
    // header bytes it has.
    if (!looksLikeSdc(data)) return fail(in, "not an SDC file (no signature at offset 0)");
    if (!readSdcHeader(data, h))
      return fail(in, "SDC header cut short: " + std::to_string(data.size()) + " of " +
                          std::to_string(kSdcHeaderSize) + " bytes");
    std::printf("seed %u (0x%08X)\n", h.seed, h.seed);
    std::printf("compressed length %u\n", h.compressedSize);
    std::printf("decoded length %u\n", h.decodedSize);
    std::printf("sum 0x%04X, xor 0x%04X\n", h.sum, h.xorValue);
    // info walks the item stream that sdcItems returns and tallies literals and matches.
    std::optional<std::vector<uint8_t>> items = sdcItems(data, &error);
    if (!items) return fail(in, error);
    size_t runs = 0, literals = 0, matches = 0, matched = 0;
    for (size_t i = 0; i < items->size();) {
      const uint8_t first = (*items)[i];
      // A first byte below 0x80 starts a literal run of first + 1 bytes that follow it, so the
      // item spans first + 2 bytes; for example, 0x05 gives 6 literals in a 7-byte item.
      if (first < 0x80) {
        ++runs;
        literals += first + 1u;
        i += first + 2u;
      } else {
        ++matches;
        matched += ((first >> 3) & 15) + 2u;
        i += 2;
      }
    }
    std::printf("literal runs %zu (%zu bytes), matches %zu (%zu bytes)\n", runs, literals, matches,
                matched);
    return 0;
  }
  if (verb == "decode" && argc == 4) {
    const std::string out = argv[3];
    if (!readFile(in, data, &error)) return fail(in, error);
    std::optional<std::vector<uint8_t>> decoded = sdcDecode(data, kMaxDecoded, &error);
    if (!decoded) return fail(in, error);
    SdcHeader h;
    // A result shorter or longer than the header's decoded length is an error; if the header
    // cannot be read, the check is skipped.
    if (readSdcHeader(data, h) && decoded->size() != h.decodedSize)
      return fail(in, "data ends after " + std::to_string(decoded->size()) + " of " +
                          std::to_string(h.decodedSize) + " decoded bytes");
    decoded->reserve(1);  // an empty result still hands writeFile a real buffer
    if (!writeFile(out, *decoded, &error)) return fail(out, error);
    return 0;
  }
  if (verb == "encode" && (argc == 4 || argc == 6)) {
    const std::string out = argv[3];
    uint32_t seed = 0;
    // Without --seed, encoding uses seed 0.
    if (argc == 6) {
      if (std::strcmp(argv[4], "--seed") != 0) return usage("sdc");
      if (!parseU32(argv[5], seed)) return fail(argv[5], "seed must be a number 0..4294967295");
    }
    if (!readFile(in, data, &error)) return fail(in, error);
    std::optional<std::vector<uint8_t>> encoded = sdcEncode(data, seed, &error);
    if (!encoded) return fail(in, error);
    if (!writeFile(out, *encoded, &error)) return fail(out, error);
    return 0;
  }
  return usage("sdc");
}

}  // namespace

ORVTOOL_COMMAND("sdc", "sdc info IN\nsdc decode IN OUT\nsdc encode IN OUT [--seed N]", runSdc);

}  // namespace orv::tool
