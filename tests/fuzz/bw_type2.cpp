// The type-2 decoder of `BW file`s on any bytes, and its table walk of the code tree against the
// plain walk: the first 1,024 bytes are taken as a tree, the rest as bits.

#include <memory>

#include "bw_fuzz.h"
#include "sound/lib/bw_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::sound;
  if (size > 1024) {
    auto tree = std::make_unique<CodeTree>();
    parseCodeTree(std::span<const uint8_t>(data, 1024), *tree);
    std::vector<uint8_t> bits(data + 1024, data + size);
    const size_t fillBits = bits.size() * 8;
    bits.push_back(0);
    size_t a = 0, b = 0;
    for (int i = 0; i < 4096; ++i) {
      const int fast = tree->walk(bits.data(), fillBits, a);
      if (fast != tree->walkReference(bits.data(), fillBits, b) || a != b) std::abort();
      if (fast < 0 || tree->root < 256) break;
    }
  }
  return fuzzBwFile(data, size, 2);
}
