// The global database reader on any bytes: as an "Orv.gdb" file (SDC, then the image checks),
// and, so the directory checks are reached without a valid container, as the directory and
// bit arrays of an otherwise empty image. A database that loads must write back to an image
// that loads to the same groups.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/database.h"
#include "system/save_storage.h"

namespace {

void roundTrip(orv::GlobalDatabase::Image image) {
  using orv::GlobalDatabase;
  const std::vector<uint8_t> global = image.global;
  const std::vector<GlobalDatabase::FlagGroup> groups = image.groups;
  GlobalDatabase db;
  db.adopt(std::move(image));
  const std::vector<uint8_t> again =
      db.buildImage(std::span<const uint8_t, 1024>(global.data(), 1024));
  std::optional<GlobalDatabase::Image> back = GlobalDatabase::parseImage(again, nullptr);
  if (!back || back->global != global || back->groups.size() != groups.size()) std::abort();
  for (size_t i = 0; i < groups.size(); ++i)
    if (back->groups[i].name != groups[i].name || back->groups[i].count != groups[i].count ||
        back->groups[i].bits != groups[i].bits)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orv::GlobalDatabase;
  std::span<const uint8_t> bytes(data, size);
  if (std::optional<GlobalDatabase::Image> image = orv::decodeDatabaseFile(bytes, nullptr))
    roundTrip(std::move(*image));

  std::vector<uint8_t> image(GlobalDatabase::kDirectoryOffset, 0);
  image.insert(image.end(), data, data + size);
  if (image.size() < GlobalDatabase::kFixedImageSize) image.resize(GlobalDatabase::kFixedImageSize);
  if (std::optional<GlobalDatabase::Image> parsed = GlobalDatabase::parseImage(image, nullptr))
    roundTrip(std::move(*parsed));
  return 0;
}
