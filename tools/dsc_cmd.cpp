// orvtool dsc info / decode / encode.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/dsc.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Decoded sizes above this are refused rather than allocated.
constexpr size_t kMaxDecoded = size_t{1} << 30;

// Every verb takes the input path from argv[2], so it is copied before the verb is checked. Fewer
// than three arguments always prints usage.
int runDsc(int argc, char** argv) {
  if (argc < 3) return usage("dsc");
  const std::string verb = argv[1];
  const std::string in = argv[2];
  std::vector<uint8_t> data;
  std::string error;

  if (verb == "info" && argc == 3) {
    if (!readFile(in, data, &error)) return fail(in, error);
    DscHeader h;
    // The signature is checked before the header so a non-DSC file gets its own message rather
    // than the short-header one.
    if (!looksLikeDsc(data)) return fail(in, "not a DSC file (no signature at offset 0)");
    if (!readDscHeader(data, h))
      return fail(in, "DSC header cut short: " + std::to_string(data.size()) + " of " +
                          std::to_string(kDscHeaderSize) + " bytes");
    std::array<uint8_t, kDscSymbols> lengths = dscCodeLengths(data);
    unsigned used = 0, longest = 0;
    // used counts symbols with a nonzero code length, and longest is the largest length. For
    // lengths {0, 3, 5, 0}, that gives used 2 and longest 5.
    for (uint8_t l : lengths) {
      used += l != 0;
      longest = std::max<unsigned>(longest, l);
    }
    std::printf("seed %u (0x%08X)\n", h.seed, h.seed);
    std::printf("decoded size %u\n", h.decodedSize);
    std::printf("symbols %u\n", h.symbolCount);
    std::printf("stream bytes %zu\n", data.size() - kDscHeaderSize);
    std::printf("coded symbols %u, longest code %u bits\n", used, longest);
    // The tree is built only to check that the code lengths form a valid code. It is then
    // discarded, and a failure turns the info output into a status-1 exit.
    auto tree = std::make_unique<DscTree>();
    if (!buildDscTree(lengths, *tree, &error)) return fail(in, error);
    return 0;
  }
  if (verb == "decode" && argc == 4) {
    const std::string out = argv[3];
    if (!readFile(in, data, &error)) return fail(in, error);
    std::optional<std::vector<uint8_t>> decoded = dscDecode(data, kMaxDecoded, &error);
    if (!decoded) return fail(in, error);
    decoded->reserve(1);  // an empty result still hands writeFile a real buffer
    if (!writeFile(out, *decoded, &error)) return fail(out, error);
    return 0;
  }
  if (verb == "encode" && (argc == 4 || argc == 6)) {
    const std::string out = argv[3];
    uint32_t seed = 0;
    // The seed defaults to 0. When given, it must follow an exact "--seed" at argv[4].
    if (argc == 6) {
      if (std::strcmp(argv[4], "--seed") != 0) return usage("dsc");
      if (!parseU32(argv[5], seed)) return fail(argv[5], "seed must be a number 0..4294967295");
    }
    if (!readFile(in, data, &error)) return fail(in, error);
    // Inputs whose size does not fit in 32 bits are refused before encoding.
    if (data.size() > 0xFFFFFFFFull) return fail(in, "larger than 4 GiB");
    if (!writeFile(out, dscEncode(data, seed), &error)) return fail(out, error);
    return 0;
  }
  return usage("dsc");
}

}  // namespace

ORVTOOL_COMMAND("dsc", "dsc info IN\ndsc decode IN OUT\ndsc encode IN OUT [--seed N]", runDsc);

}  // namespace orv::tool
