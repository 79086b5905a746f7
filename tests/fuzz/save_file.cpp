// Save files on any bytes. The first byte picks the global-area size (4 KiB << 0..8) and the
// protection switch; the rest is the file, taken as it is and also cut or padded to the size
// the area needs so the sums and the descramble are reached. The file is read back through
// the save folder of an in-memory file system, as the load instruction reads it.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/file_lookup.h"
#include "platform/fake/fake_files.h"
#include "system/save_files.h"
#include "system/save_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size == 0) return 0;
  const size_t areaSize = size_t{4096} << (data[0] % 9);
  const bool protection = (data[0] & 0x80) != 0;
  std::vector<uint8_t> file(data + 1, data + size);

  static auto files = [] {
    auto f = std::make_shared<FakeFileSystem>();
    f->createFolder("C:\\game");
    return f;
  }();
  static FileLookup lookup(files, std::make_shared<FakeDrives>());
  static SaveStorage storage;
  lookup.setProgramFolder("C:\\game");
  lookup.setDataFolder(std::nullopt);

  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) file.resize(kSaveHeaderSize + areaSize, 0);
    files->addFile("C:\\game\\Orv0001.cad", file);
    std::vector<uint8_t> read, out;
    SaveCheck r = storage.readSave(lookup, 1, areaSize, &read);
    if (r == kSaveUsable) {
      if (read != file) std::abort();
      r = checkSaveFile(read, areaSize, protection, &out);
      if (r == kSaveUsable && out.size() != areaSize) std::abort();
    }
    if (r > kSaveBadSums) std::abort();
    // What a usable protected file holds is what a new save of that data writes.
    if (r == kSaveUsable && protection && pass == 1) {
      LocalTime t{};
      t.millisecond = static_cast<uint16_t>(file[14] | file[15] << 8);
      const std::vector<uint8_t> again = buildSaveFile(t, "", out, true);
      if (!std::equal(again.begin() + kSaveHeaderSize, again.end(), file.begin() + kSaveHeaderSize))
        std::abort();
    }
  }
  return 0;
}
