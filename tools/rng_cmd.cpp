// orvtool rng: the outputs of the shared generator for a seed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/random.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Options are read as flag/value pairs starting at argv[1], so a trailing unpaired argument is
// never looked at by the loop, and argc != 5 below rejects it.
int runRng(int argc, char** argv) {
  uint32_t seed = 0, count = 0;
  bool haveSeed = false, haveCount = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seed") == 0) {
      if (!parseU32(argv[i + 1], seed)) return fail(argv[i + 1], "seed must be 0..4294967295");
      haveSeed = true;
    } else if (std::strcmp(argv[i], "--count") == 0) {
      if (!parseU32(argv[i + 1], count)) return fail(argv[i + 1], "count must be a number");
      haveCount = true;
    } else {
      return usage("rng");
    }
  }
  // Exactly two pairs are allowed, so repeating one flag (for example --seed 1 --seed 2) leaves
  // the other unset and prints usage.
  if (!haveSeed || !haveCount || argc != 5) return usage("rng");
  GeneratorSession generator(seed);
  // Each line is one call to next(), so a count of 0 prints nothing and still returns 0.
  for (uint32_t i = 0; i < count; ++i) std::printf("%u\n", generator.next());
  return 0;
}

}  // namespace

ORVTOOL_COMMAND("rng", "rng --seed N --count K", runRng);

}  // namespace orv::tool
