// orvtool arc list / extract / pack.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/names.h"
#include "base/text_encoding.h"
#include "files/archive.h"
#include "files/dsc.h"
#include "files/memory_file.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Upper bound on a decoded entry's size that extract passes to dscDecode: 1 << 30 bytes, or 1 GiB.
constexpr size_t kMaxDecoded = size_t{1} << 30;

// Reads the archive and its directory; on failure prints the error and returns false.
bool openArchive(const std::string& path, std::vector<uint8_t>& bytes, ArchiveDirectory& dir,
                 int& status) {
  std::string error;
  if (!readFile(path, bytes, &error)) {
    status = fail(path, error);
    return false;
  }
  MemoryReadableFile file(bytes);
  if (readArchiveDirectory(file, dir) != 0) {
    // A failed directory read is reported in one of two ways. If the file is shorter than the
    // 16-byte header or its first 12 bytes differ from the signature, it is not an archive.
    // Otherwise the directory is taken to have overrun the file.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kArchiveSignature, 12) != 0) {
      status = fail(path, "not an archive (no signature at offset 0)");
    } else {
      // The entry count is the little-endian 32-bit value in bytes 12..15. The top byte is widened
      // to uint32_t first because shifting a promoted int left by 24 would overflow when its high
      // bit is set.
      uint32_t count = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t{bytes[15]} << 24;
      // The size is computed in 64 bits so a count near 2^32 cannot wrap. For example, a count of
      // 3 reports 16 + 32 * 3 = 112 bytes.
      status = fail(path, "directory of " + std::to_string(count) + " entries (" +
                              std::to_string(16 + 32 * uint64_t{count}) +
                              " bytes) runs past the end of the file (" +
                              std::to_string(bytes.size()) + " bytes)");
    }
    return false;
  }
  return true;
}

// The stored bytes of an entry, or false when they lie outside the file.
bool entryBytes(const std::vector<uint8_t>& bytes, const ArchiveDirectory& dir,
                const ArchiveEntry& e, std::span<const uint8_t>& out) {
  uint64_t start = dir.dataStart + e.offset;
  // start is at most bytes.size() by the time the length is tested, so the subtraction cannot
  // underflow, and the test never forms start + length. With 100 bytes and start 90, a length of
  // 20 fails (20 > 10), while a zero-length entry ending exactly at the file's end passes.
  if (start > bytes.size() || e.length > bytes.size() - start) return false;
  out = std::span<const uint8_t>(bytes.data() + start, e.length);
  return true;
}

int runArc(int argc, char** argv) {
  if (argc < 3) return usage("arc");
  const std::string verb = argv[1];
  std::vector<uint8_t> bytes;
  ArchiveDirectory dir;
  int status = 0;

  // Prints one line per entry: name (CP932 shown as UTF-8), offset, length, and " dsc" when the
  // entry's bytes lie inside the file and carry a DSC signature.
  if (verb == "list" && argc == 3) {
    const std::string path = argv[2];
    if (!openArchive(path, bytes, dir, status)) return status;
    int result = 0;
    for (const ArchiveEntry& e : dir.entries) {
      std::span<const uint8_t> data;
      bool inside = entryBytes(bytes, dir, e, data);
      std::printf("%s %u %u%s\n", cp932ToUtf8(e.storedName).c_str(), e.offset, e.length,
                  inside && looksLikeDsc(data) ? " dsc" : "");
      // An out-of-range entry is still listed and the loop goes on, but the command then exits
      // with status 1.
      if (!inside)
        result = fail(path, "entry " + cp932ToUtf8(e.storedName) + " at offset " +
                                std::to_string(dir.dataStart + e.offset) +
                                " runs past the end of the file");
    }
    return result;
  }

  if (verb == "extract" && (argc == 6 || argc == 7)) {
    const std::string path = argv[2];
    const std::string name = argv[3];
    bool decode = false;
    std::string out;
    // Options may come in any order, and a repeated -o keeps the last path. With argc 6, "--decode
    // --decode" passes the loop but leaves out empty, so usage is printed below.
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
        out = argv[++i];
      } else if (std::strcmp(argv[i], "--decode") == 0) {
        decode = true;
      } else {
        return usage("arc");
      }
    }
    if (out.empty()) return usage("arc");
    if (!openArchive(path, bytes, dir, status)) return status;
    // The requested name is converted to CP932 and normalised before lookup.
    const ArchiveEntry* e = dir.find(normaliseName(utf8ToCp932(name)));
    if (!e) return fail(path, "no entry named " + name);
    std::span<const uint8_t> data;
    if (!entryBytes(bytes, dir, *e, data))
      return fail(path, "entry " + name + " runs past the end of the file");
    std::vector<uint8_t> result(data.begin(), data.end());
    std::string error;
    // --decode only changes the output when the entry carries a DSC signature. Other entries are
    // written as stored.
    if (decode && looksLikeDsc(data)) {
      std::optional<std::vector<uint8_t>> decoded = dscDecode(data, kMaxDecoded, &error);
      if (!decoded) return fail(path + ": " + name, error);
      result = std::move(*decoded);
    }
    result.reserve(1);  // an empty entry still hands writeFile a real buffer
    if (!writeFile(out, result, &error)) return fail(out, error);
    return 0;
  }

  if (verb == "pack" && argc >= 3) {
    const std::string out = argv[2];
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    uint64_t total = 0;
    // All inputs are read and checked before anything is written, so a bad input leaves OUT
    // untouched. With no FILE arguments, buildArchive gets an empty list.
    for (int i = 3; i < argc; ++i) {
      std::string error;
      std::vector<uint8_t> data;
      if (!readFile(argv[i], data, &error)) return fail(argv[i], error);
      // The entry name is the file's base name in CP932, which must hold 1 to 15 bytes.
      std::string name = utf8ToCp932(std::filesystem::path(argv[i]).filename().string());
      if (name.empty() || name.size() > 15)
        return fail(argv[i],
                    "entry names hold 1 to 15 bytes; this one has " + std::to_string(name.size()));
      total += data.size();
      // The running sum of data sizes must fit in 32 bits, so 0xFFFFFFFF bytes in total is the
      // largest accepted.
      if (total > 0xFFFFFFFFull) return fail(argv[i], "archive data would pass 4 GiB");
      files.emplace_back(std::move(name), std::move(data));
    }
    std::string error;
    if (!writeFile(out, buildArchive(files), &error)) return fail(out, error);
    return 0;
  }
  return usage("arc");
}

}  // namespace

ORVTOOL_COMMAND(
    "arc", "arc list ARCHIVE\narc extract ARCHIVE NAME -o OUT [--decode]\narc pack OUT FILE...",
    runArc);

}  // namespace orv::tool
