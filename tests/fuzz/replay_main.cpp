// Replays fuzz inputs without libFuzzer: every file of the folders (or files) named on the
// command line, then --generated=N inputs mutated from them with a fixed seed, so the run is
// the same every time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Defined by whichever fuzz target is linked with this file, so this one main replays any of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  // Stays 0 without --generated=; strtol gives 0 for text that is not a number, and a negative
  // count skips the generated loop.
  long generated = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--generated=", 12) == 0) {
      generated = std::strtol(argv[i] + 12, nullptr, 10);
      continue;
    }
    std::filesystem::path p(argv[i]);
    std::vector<std::filesystem::path> files;
    // A directory adds only its regular files, without recursing; a path that does not exist is
    // skipped silently.
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::exists(p)) {
      files.push_back(p);
    }
    // Sorting each argument's files fixes the seed order independently of directory iteration,
    // which the repeatable mutation sequence relies on.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(12345);
  // With no seeds, mutation starts from one empty input, where only inserts change anything at
  // first.
  if (seeds.empty()) seeds.emplace_back();
  for (long n = 0; n < generated; ++n) {
    std::vector<uint8_t> input = seeds[rng() % seeds.size()];
    // One to eight edits, each an overwrite, an insert, an erase or a single bit flip.
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0:
          if (!input.empty()) input[rng() % input.size()] = static_cast<uint8_t>(rng());
          break;
        case 1:
          // The position is always below input.size(), so bytes are never appended at the end
          // except into an empty input.
          input.insert(input.begin() + (input.empty() ? 0 : rng() % input.size()),
                       static_cast<uint8_t>(rng()));
          break;
        case 2:
          if (!input.empty()) input.erase(input.begin() + rng() % input.size());
          break;
        default:
          if (!input.empty())
            input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  // The seed count includes the empty seed added when none were given.
  std::printf("replayed %zu seeds and %ld generated inputs\n", seeds.size(), generated);
  return 0;
}
