// The archive directory reader and entry reads through the archive chain, on any bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/archive.h"
#include "files/memory_file.h"
#include "platform/fake/fake_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  std::span<const uint8_t> bytes(data, size);
  MemoryReadableFile file(bytes);
  ArchiveDirectory dir;
  if (readArchiveDirectory(file, dir) == 0) {
    // A directory that was accepted fits inside the file.
    if (dir.dataStart > size || dir.entries.size() != (dir.dataStart - 16) / 32) std::abort();
  }

  auto files = std::make_shared<FakeFileSystem>();
  files->addFile("C:\\f.arc", std::vector<uint8_t>(data, data + size));
  ArchiveChain chain(*files);
  std::vector<uint8_t> dest(4096);
  size_t n = 0;
  for (const ArchiveEntry& e : dir.entries) {
    if (++n > 16) break;
    for (uint32_t skip : {0u, 1u, e.length, 0xFFFFFFFFu}) {
      uint32_t r = chain.readEntry(dest, "C:\\f.arc", e.storedName, skip, 0);
      if (!isArchiveFailure(r) && r > dest.size()) std::abort();
      chain.readEntry(dest, "C:\\f.arc", e.storedName, skip, 16);
    }
    chain.entryLength("c:\\F.ARC", e.storedName);
  }
  chain.hasEntry("C:\\f.arc", "x");
  return 0;
}
